// Open, close, wait, DFU and the firmware upgrade, on the virtual clock.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>

#include "driver_test.h"
#include "firmware_images.h"
#include "progress.h"
#include "temp_dir.h"
#include "tick_gaps.h"

namespace {

// Members of the hand-made tables: the firmware switches to its bootloader
// with "bflag_stay" and "reset"; the bootloader takes pages and starts the
// application with "enterapp".
bool dfu_switches = true;
// A negative value makes upload_member return it before any page is sent; zero or more lets the
// upload run and end with 0.
int upload_result = 0;
// When false, the pages are sent but "enterapp" is not, so the receiver stays in its bootloader
// after an upload that reported success.
bool upload_starts_app = true;
// Serves twice: it collects the percentages, and its address is the priv pointer that
// record_percent expects to get back.
std::vector<int> percents;
// Raised before upload_result is looked at, so a failing upload counts too, and 0 proves that the
// upload member was not reached.
int uploads = 0;

// With dfu_switches false it reports success without sending anything, so an upgrade learns just
// from the receiver it finds next that no switch took place.
int dfu_member()
{
    return dfu_switches ? send_boot_switch() : 0;
}

// Stands in for the bootloader's upload: it sends the image in pages of 64 bytes, reports progress
// before each page and once at the end, then starts the application if the test wants that.
int upload_member(unsigned char *buf, size_t len, void *priv, p_bar bar)
{
    uploads++;
    if (upload_result < 0)
        return upload_result;
    // Rounds up so that a short last page is still sent: 200 bytes give 263 / 64 = 4 pages, 130
    // bytes give 193 / 64 = 3.
    const size_t pages = (len + 63) / 64;
    for (size_t i = 0; i < pages; i++) {
        // Cleared anew for each page, so a short last page is padded with zeros and not with bytes
        // of the page before: with 200 bytes, page 3 holds 8 image bytes and 56 zeros.
        uint8_t page[64] = {0};
        memcpy(page, buf + i * 64, std::min<size_t>(64, len - i * 64));
        _vy_send_data(page, sizeof page);
        // Reports the pages already sent, so four pages give 0, 25, 50 and 75 here; the 100 comes
        // from the call after the loop.
        vy_progress(bar, priv, i, pages);
    }
    vy_progress(bar, priv, pages, pages);
    if (upload_starts_app) {
        uint8_t b[32] = {0};
        _vy_send_msg("enterapp", b, sizeof b);
    }
    return 0;
}

// Builds the table for the state just opened: 2 gets the switch and boot flag members, any other
// state the upload. The table comes zeroed from calloc, so a member not set here is null.
vy_iface_t *factory(int state, int, int)
{
    vy_iface_t *t = static_cast<vy_iface_t *>(calloc(1, sizeof(vy_iface_t)));
    if (state == 2) {
        t->vy_device_set_dfu = dfu_member;
        t->vy_set_boot_flag = send_boot_flag;
    } else {
        t->vy_upload_fw = upload_member;
    }
    return t;
}

void record_percent(int percent, void *priv)
{
    EXPECT_EQ(priv, &percents);
    percents.push_back(percent);
}

// The distinct percentages in order: the waits repeat the last one.
std::vector<int> distinct(std::vector<int> v)
{
    // std::unique drops only neighbouring repeats, so 0, 0, 25, 25 becomes 0, 25, while a
    // percentage that came back later would stay and fail the comparison. It merely moves the kept
    // values forward, hence the erase.
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

// Runs each test with the hand-made tables in place of the library's own and with a small image
// ready to upload.
class Lifecycle : public DriverTest {
protected:
    // The switches and records above are globals that outlive a test, so they are set back here.
    // ticks and wait_ticks are not: a test that reads them has to clear them itself first.
    void SetUp() override
    {
        DriverTest::SetUp();
        vy_seam_set_factory(factory);
        dfu_switches = true;
        upload_result = 0;
        upload_starts_app = true;
        percents.clear();
        uploads = 0;
        // An application image of four data pages, which firmware 4.x takes.
        fixtures::AppImage spec;
        spec.size = 200;
        image = fixtures::make_app_image(spec);
    }

    // Upgrades with the fixture's image and records into percents. The time-out is in seconds.
    int upgrade(int timeout = 30)
    {
        return vy_upgrade_fw_ext_timeout(image.data(), image.size(), VYREL_USB_VID, VYREL_MFR_APP,
                                         &percents, record_percent, timeout);
    }

    static size_t count(const std::vector<std::string> &names, const std::string &name)
    {
        return std::count(names.begin(), names.end(), name);
    }

    // Expects the texts in this order in the output.
    static void expect_in_order(const std::string &text, const std::vector<std::string> &parts)
    {
        // The search goes on behind the last match, so a text listed twice must also occur twice.
        // A failed ASSERT leaves just this helper; the calling test runs on.
        size_t at = 0;
        for (const std::string &p : parts) {
            size_t next = text.find(p, at);
            ASSERT_NE(next, std::string::npos) << "missing in order: " << p << "\nin:\n" << text;
            at = next + p.size();
        }
    }

    Bytes image;
};

TEST_F(Lifecycle, CloseSwitchesTheSecondaryInterfaceOffMuted)
{
    plug("hid-fw");
    ASSERT_EQ(open(), 2);
    // Drops what open() sent, so that the list compared below holds the commands of the close
    // alone.
    vr::clear_trace();
    capture();
    vy_close_device();
    EXPECT_EQ(vr::commands(), std::vector<std::string>{"usb_if"});
    auto writes = exchanges(vr::Exchange::HidWrite);
    EXPECT_EQ(vr::hex(Bytes(writes[0].out.begin() + 13, writes[0].out.begin() + 18)), vr::hex(Bytes{1, 0, 0, 0, 0}));
    const std::string &text = log();
    EXPECT_LOG(text, "[D]", "closing device");
    EXPECT_LOG(text, "[D]", "freeing iface");
    EXPECT_EQ(text.find("Report ID"), std::string::npos) << "the exchange is not logged";
    EXPECT_EQ(get_loglevel(), 0) << "restored (capture ended at 0)";
}

TEST_F(Lifecycle, NoSecondaryInterfaceOverLibusbOrAfterDfu)
{
    plug("usb-fw");
    ASSERT_EQ(open(), 2);
    vy_close_device();
    // The trace was not cleared after open(), so this covers the open as well as the close.
    EXPECT_EQ(count(vr::commands(), "usb_if"), 0u);

    vr::reset_all();
    plug("hid-fw");
    ASSERT_EQ(open(), 2);
    vr::clear_trace();
    // Once the receiver was told to restart, the close must add nothing: the exact list below
    // would show a "usb_if" sent after "reset".
    EXPECT_EQ(vy_device_set_dfu(), 0);
    vy_close_device();
    EXPECT_EQ(vr::commands(), (std::vector<std::string>{"bflag_stay", "reset"}));
}

TEST_F(Lifecycle, AlternativeOpenOfABootloaderSendsNoSwitch)
{
    plug("hid-bl");
    EXPECT_EQ(vy_open_device_alt(VYREL_USB_VID, VYREL_MFR_APP), 1);
    EXPECT_EQ(count(vr::commands(), "usb_if"), 0u);
}

TEST_F(Lifecycle, CloseWithNothingOpenOnlyLogs)
{
    capture();
    vy_close_device();
    const std::string &text = log();
    EXPECT_LOG(text, "[D]", "closing device");
    EXPECT_LOG(text, "[D]", "pointer to handle is invalid");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    // Without a handle the close must not reach the USB layers at all.
    EXPECT_TRUE(vr::calls().empty());
}

TEST_F(Lifecycle, ReceiverWithoutTableIsStillReleased)
{
    vy_seam_set_factory([](int, int, int) -> vy_iface_t * { return nullptr; });
    plug("usb-fw");
    // Opens again and again without a close between, so anything that one open failed to release
    // would add up and show in the counters at the end.
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(open(), 2) << "libusb keeps its state without a table";
    EXPECT_EQ(vy_get_noise_cancel(), -19);
    vy_close_device();
    EXPECT_TRUE(vr::counters().all_zero()) << vr::counters_text(vr::counters());
}

TEST_F(Lifecycle, WaitTimeOutZeroFailsAfterOneOpen)
{
    capture();
    // A limit of 0 still allows one try but no second one, so the line "Waiting" ends without a
    // dot.
    EXPECT_EQ(vy_wait_for_device_timeout(VYREL_USB_VID, VYREL_MFR_APP, 0), -17);
    EXPECT_EQ(out(), "[DEVICE]        Waiting");
    EXPECT_NE(log().find("[E] "), std::string::npos);
    EXPECT_NE(log().find("): \n[DEVICE] Wait timed out\n"), std::string::npos);
}

TEST_F(Lifecycle, WaitPrintsADotPerFailedPoll)
{
    plug("hid-fw");
    ASSERT_EQ(open(), 2);
    // With polls a second apart, an absence of 2500 ms makes three of them fail, hence the three
    // dots expected below; the next poll finds the bootloader.
    vr::set_reenumerate_delay_ms(2500);
    ASSERT_EQ(vy_device_set_dfu(), 0);
    vy_close_device();
    capture();
    EXPECT_EQ(vy_wait_for_device(VYREL_USB_VID, VYREL_MFR_APP), 1);
    EXPECT_EQ(out(), "[DEVICE]        Waiting...\n[DEVICE]        Bootloader Detected\n");
}

TEST_F(Lifecycle, SetDfuCases)
{
    EXPECT_EQ(vy_device_set_dfu(), -19);
    plug("hid-bl");
    ASSERT_EQ(open(), 1);
    vr::clear_trace();
    // 1 means that the bootloader is already running; nothing is sent to it.
    EXPECT_EQ(vy_device_set_dfu(), 1);
    EXPECT_TRUE(vr::commands().empty());

    // A zeroed table with state 2 looks like firmware that has no switch member, which is another
    // failure (-12) than having nothing open (-19).
    vy_seam_install(static_cast<vy_iface_t *>(calloc(1, sizeof(vy_iface_t))), nullptr, 2);
    EXPECT_EQ(vy_device_set_dfu(), -12);
    vy_iface_t *failing = static_cast<vy_iface_t *>(calloc(1, sizeof(vy_iface_t)));
    // The member's own negative result must come through unchanged, along with a logged error.
    failing->vy_device_set_dfu = [] { return -1; };
    vy_seam_install(failing, nullptr, 2);
    capture();
    EXPECT_EQ(vy_device_set_dfu(), -1);
    EXPECT_LOG(log(), "[E]", "unable to set DFU");
}

TEST_F(Lifecycle, UpgradeFromFirmware)
{
    plug("hid-fw");
    ASSERT_EQ(open(), 2);
    capture();
    EXPECT_EQ(upgrade(), 0);
    // "Waiting" is listed twice because the receiver restarts twice: into the bootloader, and
    // after the upload into the new firmware.
    expect_in_order(out(), {"[DEVICE]        Setting DFU\n", "[DEVICE]        Waiting", "\n[DEVICE]        Bootloader Detected\n",
                            "\r\r", "100", "[DEVICE]        Waiting", "\n[DEVICE]        FW Detected\n",
                            "[DEVICE]        EOK\n"});
    auto names = vr::commands();
    // The boot flag is sent once and as the last command, so only after the new firmware was found
    // and opened.
    EXPECT_EQ(count(names, "bflag"), 1u);
    EXPECT_EQ(names.back(), "bflag");
    EXPECT_EQ(distinct(percents), (std::vector<int>{0, 25, 50, 75, 100}));
    EXPECT_EQ(vy_fw_state(), 2);
}

// Virtual times of the progress callback, with the percentage.
std::vector<std::pair<uint64_t, int>> ticks;

void record_tick(int percent, void *priv)
{
    EXPECT_EQ(priv, &ticks);
    ticks.emplace_back(vr::now_us(), percent);
}

// Longest stretch of virtual time without a callback, from `from` to `to`.
uint64_t longest_gap(uint64_t from, uint64_t to)
{
    // Counts the stretches before the first and after the last callback too. From 0 to 1000000
    // with callbacks at 300000 and 700000, the stretches are 300000, 400000 and 300000, so the
    // result is 400000; without callbacks it is the whole span. The times are unsigned, so ticks
    // must hold none earlier than from, or the difference wraps round: clear it before taking the
    // start time.
    uint64_t gap = 0;
    uint64_t last = from;
    for (const auto &t : ticks) {
        gap = std::max(gap, t.first - last);
        last = t.first;
    }
    return std::max(gap, to - last);
}

// The waits and pauses of an upgrade go in short slices, each followed by
// the callback at the unchanged percentage; the total time stays.
TEST_F(Lifecycle, WaitsCallBackAtLeastTwiceASecond)
{
    struct Row {
        const char *persona;
        uint32_t reenumerate_ms;
        bool unplug_at_switch; // gone for good after the switch
        int result;
    };
    // The 4000 ms row restarts twice, 8 s in all, and still succeeds with a time-out of 5 s: the
    // limit holds for each wait, not for the whole upgrade.
    const Row rows[] = {
        {"hid-fw", 1500, false, 0},
        {"hid-fw", 4000, false, 0},
        {"hid-bl", 1500, false, 0},
        {"hid-fw", 1500, true, -13},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.persona) + " " + std::to_string(row.reenumerate_ms) +
                     (row.unplug_at_switch ? " unplugged" : ""));
        vr::reset_all();
        vr::install_virtual_clock();
        vr::set_reenumerate_delay_ms(row.reenumerate_ms);
        const int id = plug(row.persona);
        ASSERT_GE(open(), 1);
        // The receiver is pulled while open, so the switch member must report success without
        // sending; the upgrade then waits its full time-out for a bootloader that does not come.
        dfu_switches = !row.unplug_at_switch;
        if (row.unplug_at_switch)
            vr::unplug(id);
        ticks.clear();
        const uint64_t start = vr::now_us();
        EXPECT_EQ(vy_upgrade_fw_ext_timeout(image.data(), image.size(), VYREL_USB_VID, VYREL_MFR_APP, &ticks,
                                            record_tick, 5),
                  row.result);
        const uint64_t end = vr::now_us();
        EXPECT_LE(longest_gap(start, end), 500000u);
        // Each restart's pause and wait last at least its re-enumeration:
        // nothing got shorter.
        if (row.result == 0) {
            // Firmware restarts into the bootloader and again into the application; a bootloader
            // restarts only once. For the first row this asks for at least 2 * 1500 * 1000 =
            // 3000000 microseconds.
            const uint64_t restarts = std::string(row.persona) == "hid-fw" ? 2 : 1;
            EXPECT_GE(end - start, restarts * row.reenumerate_ms * 1000u);
        } else {
            EXPECT_GE(end - start, 5000000u) << "the whole time-out";
        }
        ASSERT_FALSE(ticks.empty());
        // In the unplugged row the upload never began, so the percentage is still 0 at the end.
        EXPECT_EQ(ticks.back().second, row.result == 0 ? 100 : 0);
        for (size_t i = 1; i < ticks.size(); i++)
            EXPECT_GE(ticks[i].second, ticks[i - 1].second);
        vy_close_device();
    }
}

// After an upgrade the wait calls nothing back and still polls once a
// second.
TEST_F(Lifecycle, WaitAfterAnUpgradeCallsNothingBack)
{
    const int id = plug("hid-bl");
    ASSERT_EQ(open(), 1);
    ASSERT_EQ(vy_upgrade_fw_ext_timeout(image.data(), image.size(), VYREL_USB_VID, VYREL_MFR_APP, &ticks,
                                        record_tick, 5),
              0);
    vy_close_device();
    // With the receiver gone the wait has to run to its time-out, which gives a callback left over
    // from the upgrade three seconds to show itself.
    vr::unplug(id);
    ticks.clear();
    capture();
    const uint64_t start = vr::now_us();
    EXPECT_EQ(vy_wait_for_device_timeout(VYREL_USB_VID, VYREL_MFR_APP, 3), -17);
    EXPECT_GE(vr::now_us() - start, 3000000u);
    EXPECT_EQ(std::count(out().begin(), out().end(), '.'), 3);
    EXPECT_TRUE(ticks.empty());
}

// A wait with progress calls back at 0 % at least twice a second, still
// opens once a second and ends at its time-out; the plain wait after it
// calls nothing back.
TEST_F(Lifecycle, WaitWithProgressCallsBackAtLeastTwiceASecond)
{
    capture();
    ticks.clear();
    const uint64_t start = vr::now_us();
    EXPECT_EQ(vy_wait_for_device_progress(VYREL_USB_VID, VYREL_MFR_APP, 3, &ticks, record_tick), -17);
    const uint64_t end = vr::now_us();
    EXPECT_GE(end - start, 3000000u);
    EXPECT_LE(longest_gap(start, end), 500000u);
    EXPECT_EQ(std::count(out().begin(), out().end(), '.'), 3);
    ASSERT_FALSE(ticks.empty());
    // Nothing is uploaded in a plain wait, so the percentage has no reason to leave 0.
    for (const auto &tick : ticks)
        EXPECT_EQ(tick.second, 0);
    ticks.clear();
    EXPECT_EQ(vy_wait_for_device_timeout(VYREL_USB_VID, VYREL_MFR_APP, 1), -17);
    EXPECT_TRUE(ticks.empty());
}

// A wait with a limit ends within it, also when the receiver it finds
// does not answer (the open's reply waits end by the limit), with and
// without progress. Over HID such a receiver is not taken; over libusb it
// is, with its version unread, and the requests past the limit cost 1 ms
// each (libusb has no time-out of 0).
TEST_F(Lifecycle, WaitEndsWithinItsLimit)
{
    // late_us is how far past the limit the wait may end: 3000 allows three requests of 1 ms each
    // over libusb.
    const struct Row {
        const char *persona;
        int limit;
        int result;
        uint64_t late_us;
    } rows[] = {
        {"hid-fw", 5, -ETIMEOUT, 0},   {"hid-fw", 30, -ETIMEOUT, 0},
        {"hid-fw", 60, -ETIMEOUT, 0},  {"usb-fw", 5, 2, 3000},
    };
    for (const Row &row : rows) {
        for (bool progress : {false, true}) {
            SCOPED_TRACE(std::string(row.persona) + " " + std::to_string(row.limit) + " s" +
                         (progress ? " with progress" : ""));
            vr::reset_all();
            vr::install_virtual_clock();
            plug(row.persona);
            // Over HID an unanswered version request is enough to have the receiver turned down.
            // Over libusb every exchange goes unanswered; the -1 sets no limit on how many.
            if (std::string(row.persona) == "hid-fw")
                vr::silence("getversion");
            else
                vr::fault(vr::Fault::NoReply, 0, -1);
            ticks.clear();
            capture();
            const uint64_t start = vr::now_us();
            const int rc = progress ? vy_wait_for_device_progress(VYREL_USB_VID, VYREL_MFR_APP, row.limit,
                                                                  &ticks, record_tick)
                                    : vy_wait_for_device_timeout(VYREL_USB_VID, VYREL_MFR_APP, row.limit);
            const uint64_t took = vr::now_us() - start;
            finish_capture();
            EXPECT_EQ(rc, row.result);
            // For the 5 s HID row the time must lie between 4999000 and 5000000 microseconds; the
            // libusb row may take up to 5003000 and has no lower bound, since it succeeds.
            EXPECT_LE(took, uint64_t(row.limit) * 1000000u + row.late_us);
            if (row.result < 0) {
                EXPECT_GE(took, uint64_t(row.limit) * 1000000u - 1000u) << "the whole limit";
            }
            // The libusb row leaves its receiver open, so it is closed before the next pass resets
            // everything.
            vy_close_device();
        }
    }
}

// The upgrade's waits call both the wait tick and the progress callback
// (at the unchanged percentage) at least every 250 ms.
std::vector<uint64_t> wait_ticks;
void record_wait_tick(void *priv)
{
    EXPECT_EQ(priv, &wait_ticks);
    wait_ticks.push_back(vr::now_us());
}

TEST_F(Lifecycle, UpgradeWaitsCallTheTickAndTheProgress)
{
    plug("hid-fw");
    ASSERT_EQ(open(), 2);
    ticks.clear();
    wait_ticks.clear();
    vy_set_wait_tick(record_wait_tick, &wait_ticks);
    const uint64_t start = vr::now_us();
    EXPECT_EQ(vy_upgrade_fw_ext_timeout(image.data(), image.size(), VYREL_USB_VID, VYREL_MFR_APP, &ticks,
                                        record_tick, 5),
              0);
    const uint64_t end = vr::now_us();
    // Removed before the checks, so that waits outside this upgrade do not record here. The
    // upgrade is checked with EXPECT and not ASSERT, so this line is reached even if it fails.
    vy_set_wait_tick(nullptr, nullptr);
    EXPECT_LE(longest_gap(start, end), 250000u);
    EXPECT_LE(longest_tick_gap(wait_ticks, start, end), 250000u);
}

// A progress callback that closes the receiver is refused each time; the
// upgrade goes on and ends with the new firmware open.
void close_from_progress(int, void *)
{
    vy_close_device();
}

TEST_F(Lifecycle, CloseFromTheProgressCallbackIsRefused)
{
    plug("hid-fw");
    ASSERT_EQ(open(), 2);
    capture();
    EXPECT_EQ(vy_upgrade_fw_ext_timeout(image.data(), image.size(), VYREL_USB_VID, VYREL_MFR_APP, nullptr,
                                        close_from_progress, 5),
              0);
    EXPECT_EQ(vy_fw_state(), 2);
    // One upload shows that the refused closes neither broke off the upgrade nor made it start
    // again.
    EXPECT_EQ(uploads, 1);
    EXPECT_LOG(log(), "[E]", "called from inside a wait or progress callback: refused");
}

// A receiver that answers nothing while the wait opens it: the callback
// still comes through each unanswered request, at least once a second.
TEST_F(Lifecycle, WaitWithProgressTicksThroughAnUnansweredOpen)
{
    plug("hid-fw");
    // Silenced before the wait starts, so that its very first open already runs into the missing
    // answers.
    for (const char *command : {"getversion", "usb_if"})
        vr::silence(command);
    ticks.clear();
    const uint64_t start = vr::now_us();
    vy_wait_for_device_progress(VYREL_USB_VID, VYREL_MFR_APP, 3, &ticks, record_tick);
    const uint64_t end = vr::now_us();
    // The bound is a second here, not the half second of the other waits, because the time is
    // spent inside unanswered requests.
    EXPECT_LT(longest_gap(start, end), 1000000u) << ::testing::PrintToString(vr::commands());
    vy_close_device();
}

TEST_F(Lifecycle, UpgradeFromBootloaderSkipsTheSwitch)
{
    plug("hid-bl");
    ASSERT_EQ(open(), 1);
    capture();
    EXPECT_EQ(upgrade(), 0);
    // rfind with position 0 matches only at the very start, so no switch or wait was printed
    // before the upload.
    EXPECT_EQ(out().rfind("[DEVICE]        Uploading\n", 0), 0u) << out();
    EXPECT_EQ(out().find("Setting DFU"), std::string::npos);
}

TEST_F(Lifecycle, UploadFailureKeepsItsResultAndTheBootloader)
{
    const int id = plug("hid-bl");
    ASSERT_EQ(open(), 1);
    upload_result = -12;
    capture();
    EXPECT_EQ(upgrade(), -12);
    EXPECT_LOG(log(), "[E]", "upload firmware failed");
    // A failed upload leaves the library closed, while the receiver itself remains in its
    // bootloader because "enterapp" was never sent.
    EXPECT_EQ(vy_get_state(), -19) << "closed";
    EXPECT_EQ(vr::persona(id), "hid-bl");
}

TEST_F(Lifecycle, BackAsBootloaderFails)
{
    plug("hid-bl");
    ASSERT_EQ(open(), 1);
    upload_starts_app = false;
    capture();
    // The upload itself returned 0; what fails the upgrade is the state in which the receiver
    // comes back.
    EXPECT_EQ(upgrade(), -13);
    EXPECT_NE(out().find("[DEVICE]        Bootloader Detected\n[DEVICE]        Failed\n"), std::string::npos)
        << out();
}

TEST_F(Lifecycle, BackAsFirmwareAfterTheSwitchFailsWithoutUploading)
{
    plug("hid-fw");
    ASSERT_EQ(open(), 2);
    dfu_switches = false;
    capture();
    EXPECT_EQ(upgrade(), -13);
    EXPECT_NE(out().find("[DEVICE]        FW Detected\n[DEVICE]        Failed\n"), std::string::npos) << out();
    // The image must not be sent to a receiver that is still running its firmware.
    EXPECT_EQ(uploads, 0);
}

TEST_F(Lifecycle, BootloaderThatNeverComesTimesOut)
{
    plug("hid-fw");
    ASSERT_EQ(open(), 2);
    // The absence of 100 s far outlasts the time-out of 5 s. Ending in under 10 s shows that the
    // upgrade gave up after one wait and did not go on to a second.
    vr::set_reenumerate_delay_ms(100000);
    capture();
    const uint64_t before = vr::now_us();
    EXPECT_EQ(upgrade(5), -13);
    EXPECT_LT(vr::now_us() - before, 10000000u);
    EXPECT_EQ(uploads, 0);
}

TEST_F(Lifecycle, NothingOpen)
{
    capture();
    EXPECT_EQ(upgrade(0), -13);
    // Even with a limit of 0 the upgrade looks for a receiver before it gives up.
    EXPECT_TRUE(vr::calls().size() > 0);

    plug("hid-bl");
    EXPECT_EQ(upgrade(3), 0) << "a receiver found by the wait is upgraded";
    EXPECT_EQ(uploads, 1);
}

TEST_F(Lifecycle, NothingOpenAndUploadFailingGivesMinusThirteen)
{
    plug("hid-bl");
    upload_result = -12;
    // The same upload failure gives -12 when the receiver was open beforehand; here the upgrade
    // had to find it first, and the result is -13.
    EXPECT_EQ(upgrade(3), -13);
    EXPECT_EQ(vy_get_state(), -19);
}

TEST_F(Lifecycle, ReceiverFoundWithoutTableFailsOnce)
{
    // The receiver can be opened but has no table, so there is no upload member to call; the
    // upgrade must end there and leave nothing open.
    vy_seam_set_factory([](int, int, int) -> vy_iface_t * { return nullptr; });
    plug("usb-bl2");
    capture();
    EXPECT_EQ(upgrade(3), -13);
    EXPECT_EQ(uploads, 0);
    EXPECT_EQ(vy_get_state(), -19);
}

TEST_F(Lifecycle, EmptyImageIsRefusedBeforeTheReceiver)
{
    plug("hid-fw");
    ASSERT_EQ(open(), 2);
    vr::clear_trace();
    // Either half of an empty image is enough to refuse it: a null pointer with a length, or a
    // valid pointer with length 0. The trace must stay empty although a receiver is open.
    EXPECT_EQ(vy_upgrade_fw_ext(nullptr, 10, VYREL_USB_VID, VYREL_MFR_APP, nullptr, nullptr), -13);
    EXPECT_EQ(vy_upgrade_fw_ext(image.data(), 0, VYREL_USB_VID, VYREL_MFR_APP, nullptr, nullptr), -13);
    EXPECT_TRUE(vr::trace().empty());
}

TEST_F(Lifecycle, UpgradeFromFile)
{
    TempDir dir;
    capture();
    // No receiver is plugged in yet, so -9 comes from the file alone.
    EXPECT_EQ(vy_upgrade_fw(dir.file("missing.bin").c_str(), VYREL_USB_VID, VYREL_MFR_APP, nullptr, nullptr), -9);
    EXPECT_LOG(log(), "[E]", "could not open file");

    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the upgrade reads it. Its 130 bytes make three pages, and the percentages are cut to whole
    // numbers: 33 and 66.
    std::ofstream(dir.file("fw.bin"), std::ios::binary) << std::string(130, 'x');
    plug("hid-bl");
    ASSERT_EQ(open(), 1);
    EXPECT_EQ(vy_upgrade_fw_timeout(dir.file("fw.bin").c_str(), VYREL_USB_VID, VYREL_MFR_APP, &percents,
                                    record_percent, 5),
              0);
    EXPECT_EQ(distinct(percents), (std::vector<int>{0, 33, 66, 100}));
}

TEST_F(Lifecycle, BarAndCallbackShowTheSamePercent)
{
    // Tries every whole percentage, because a float fraction such as 29 / 100 is not exact, and
    // the bar and the callback could round it differently.
    for (int position = 0; position <= 100; position++) {
        percents.clear();
        capture();
        vy_progress(record_percent, &percents, float(position), 100);
        EXPECT_EQ(percents, std::vector<int>{position});
        EXPECT_NE(out().find("] " + std::to_string(position) + "%"), std::string::npos) << out();
    }
}

TEST_F(Lifecycle, ProgressWithoutPagesReportsHundred)
{
    capture();
    // 0 of 0 pages must count as done and not divide by zero.
    vy_progress(record_percent, &percents, 0, 0);
    // Without a callback only the bar is drawn, so 25 appears in the output but not in percents.
    vy_progress(nullptr, nullptr, 1, 4);
    EXPECT_EQ(percents, std::vector<int>{100});
    EXPECT_EQ(out().rfind("\r\r", 0), 0u);
    EXPECT_NE(out().find("100"), std::string::npos);
    EXPECT_NE(out().find("25"), std::string::npos);
}

}  // namespace
