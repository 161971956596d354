// beamlo's device layer against the virtual receiver.
#include "common/device.h"

#include "device_test.h"
#include "virtual_receiver_ir.h"

#include <interrupt.h>
#include <hid.h>
#include <timelib.h>
#include <transport.h>
#include <vyrel/settings.h>

#include <cstring>

namespace {

// Holds the tool's device state for one test. The start helper fills app and id; tests that
// examine start-up itself, or need a bare transport handle, plug and open on their own instead.
class BeamloDevice : public DeviceTest {
protected:
    appdata_priv app = {nullptr};
    int id = 0;

    void release() override { vyrel_deinit(&app); }

    // Plugs a receiver and opens it as the tool does at start-up.
    void start(const char *version)
    {
        vr::Plug p;
        p.version = version;
        id = vr::plug(p);
        vyrel_init(&app);
        // Start-up sends "usb_if" itself; clearing the trace leaves vr::commands() with just what
        // the test sends.
        vr::clear_trace();
    }

    // Consecutive values make a lost, doubled or misplaced duration show up in a comparison:
    // counting(3) is 100, 101, 102. Another start value tells the durations of two frames apart.
    static std::vector<uint16_t> counting(size_t n, uint16_t from = 100)
    {
        std::vector<uint16_t> d(n);
        for (size_t i = 0; i < n; i++)
            d[i] = uint16_t(from + i);
        return d;
    }

    // Polls until a frame completes; the results of every call.
    std::vector<int> poll_frame(ir_packet &p, size_t max_calls = 20)
    {
        // At least one poll is made. The loop ends at a non-zero result, at max_calls or when the
        // receiver has no report queued, since a further poll would then wait out its ten seconds.
        std::vector<int> results;
        do
            results.push_back(vy_ir_packet_poll(app.dev, &p));
        while (results.back() == 0 && results.size() < max_calls && vr::pending_reports(id));
        return results;
    }
};

std::vector<uint16_t> frame_of(const ir_packet &p)
{
    return std::vector<uint16_t>(p.buf, p.buf + p.len);
}

TEST_F(BeamloDevice, StartUpOpensInterfaceTwoAndSwitchesTheStreamOn)
{
    vr::plug();
    capture();
    // Success is told by app.dev, not by the return value: start-up also returns 0 when no
    // receiver is found or the one found is closed again.
    EXPECT_EQ(vyrel_init(&app), 0);
    ASSERT_NE(app.dev, nullptr);
    EXPECT_EQ(vr::commands(), std::vector<std::string>{"usb_if"});
    EXPECT_TRUE(vr::ir_stream(1));
    EXPECT_LOG(log(), "[D]", "opened device");
    EXPECT_EQ(vyrel_deinit(&app), 0);
    EXPECT_EQ(app.dev, nullptr);
}

TEST_F(BeamloDevice, StartUpWithoutReceiverIsNoError)
{
    capture();
    EXPECT_EQ(vyrel_init(&app), 0);
    EXPECT_EQ(app.dev, nullptr);
    EXPECT_NE(log().find("[I] device not found\n"), std::string::npos) << log();
    EXPECT_EQ(vyrel_deinit(&app), 0);
}

TEST_F(BeamloDevice, StartUpClosesAReceiverWithoutTheInterfaceSwitch)
{
    vr::Plug p;
    p.version = "4.5.0"; // "usb_if" came with 4.6
    vr::plug(p);
    capture();
    EXPECT_EQ(vyrel_init(&app), 0);
    EXPECT_EQ(app.dev, nullptr);
    EXPECT_LOG(log(), "[E]", "Command error: 254");
    EXPECT_LOG(log(), "[E]", "could not set iface");
    // No handle may stay open on this path: app.dev is null, so the caller could not close it
    // later.
    EXPECT_EQ(vr::counters().hid_handles, 0);
}

TEST_F(BeamloDevice, VersionCompare)
{
    struct Row {
        const char *version;
        bool passes_4_6, passes_4_7, passes_4_8;
    };
    // The major number decides first: 5.0.0 passes 4.8 although its minor is 0, and 3.9.0 fails
    // 4.6 although its minor is 9. With equal majors the minor must reach the one asked, and the
    // patch number does not count, so 4.5.9 fails 4.6.
    const Row rows[] = {
        {"5.0.0", true, true, true},     {"4.8.0", true, true, true},
        {"4.7.3", true, true, false},    {"4.6.0", true, false, false},
        {"4.5.9", false, false, false},  {"3.9.0", false, false, false},
    };
    for (const Row &r : rows) {
        vr::Plug p;
        p.version = r.version;
        vr::plug(p);
        // The handle comes straight from dev_open because start-up would close receivers older
        // than 4.6, and the two oldest rows would have no device to ask.
        libhid_priv priv = {VYREL_USB_VID, 0x0006, 2};
        wib::dev_t *dev = dev_open(DEV_TYPE_HID, &priv);
        ASSERT_NE(dev, nullptr) << r.version;
        EXPECT_EQ(vy_version_compare(dev, 4, 6) == 0, r.passes_4_6) << r.version;
        EXPECT_EQ(vy_version_compare(dev, 4, 7) == 0, r.passes_4_7) << r.version;
        EXPECT_EQ(vy_version_compare(dev, 4, 8) == 0, r.passes_4_8) << r.version;
        dev_close(dev);
        vr::reset_all();
    }
    EXPECT_EQ(vy_version_compare(nullptr, 4, 6), -1);
}

// A later firmware major has every 4.x command: the start-up switches its
// stream on and it passes every gate.
TEST_F(BeamloDevice, FirmwareFiveStartsUpAndPassesEveryGate)
{
    start("5.0.0");
    ASSERT_NE(app.dev, nullptr);
    EXPECT_TRUE(vr::ir_stream(id));
    for (uint16_t minor : {6, 7, 8})
        EXPECT_EQ(vy_version_compare(app.dev, 4, minor), 0) << minor;
}

TEST_F(BeamloDevice, VersionCompareLogsTheVersionFound)
{
    start("4.9.8");
    capture();
    vy_version_compare(app.dev, 4, 7);
    EXPECT_LOG(log(), "[E]", "Vyrel morvane found version: 4.9.8 0x0 [release]");
}

// The receiver's type text reaches the terminal without its control bytes.
TEST_F(BeamloDevice, VersionTypeIsPrintedWithoutControlBytes)
{
    start("4.9.8");
    // The reply holds 4, 9 and 8 as two-byte numbers with the low byte first, then four bytes for
    // the 0x0, then the text up to its zero. The escape byte 0x1B must come out as the four
    // visible characters \x1B.
    vr::script("getversion", {4, 0, 9, 0, 8, 0, 0, 0, 0, 0, 'r', 'e', 'l', 0x1B, '[', '2', 'J', 0});
    capture();
    vy_version_compare(app.dev, 4, 7);
    EXPECT_LOG(log(), "[E]", "Vyrel morvane found version: 4.9.8 0x0 [rel\\x1B[2J]");
}

TEST_F(BeamloDevice, GetVersionCopiesOnlyWhatTheBufferHolds)
{
    start("4.9.8");
    uint8_t buf[6];
    // The 0xAA filling shows which bytes were written: with a size of 4 the last two must keep it.
    memset(buf, 0xAA, sizeof buf);
    EXPECT_EQ(vy_get_version(app.dev, buf, 4), 0);
    EXPECT_EQ(Bytes(buf, buf + 6), (Bytes{4, 0, 9, 0, 0xAA, 0xAA}));
    EXPECT_EQ(vy_get_version(nullptr, buf, 4), -1);
    EXPECT_EQ(vy_get_version(app.dev, nullptr, 4), -1);
    vr::fault(vr::Fault::Status, 255);
    EXPECT_EQ(vy_get_version(app.dev, buf, 4), 1);
}

struct FrameCase {
    const char *name;
    size_t durations;
    std::vector<int> results;
};

TEST_F(BeamloDevice, FramesAcrossReports)
{
    // A first report takes 30 durations and a continuation 31. The frame's end needs room as well:
    // 30 durations fill the first report, so the end comes in a second one. Each result stands for
    // one report, 0 for more to come and 1 for a whole frame.
    const FrameCase cases[] = {
        {"3 in one report", 3, {1}},
        {"40 = 30 + 10", 40, {0, 1}},
        {"70 = 30 + 31 + 9", 70, {0, 0, 1}},
        {"30, the end in a continuation", 30, {0, 1}},
    };
    start("4.9.0");
    for (const FrameCase &c : cases) {
        const auto d = counting(c.durations);
        ASSERT_TRUE(vr::queue_ir_frame(id, d, 45));
        ir_packet p = {};
        EXPECT_EQ(poll_frame(p), c.results) << c.name;
        EXPECT_EQ(frame_of(p), d) << c.name;
        EXPECT_EQ(p.elapsed, 45) << c.name;
    }
}

TEST_F(BeamloDevice, LeadingZeroIsStored)
{
    start("4.9.0");
    // A zero in front is a duration like the others and must not be taken for the end of the
    // frame.
    ASSERT_TRUE(vr::queue_ir_frame(id, {0, 9000, 4500, 560}));
    ir_packet p = {};
    EXPECT_EQ(poll_frame(p), std::vector<int>{1});
    EXPECT_EQ(frame_of(p), (std::vector<uint16_t>{0, 9000, 4500, 560}));
}

TEST_F(BeamloDevice, FirstReportStartsTheFrameAnew)
{
    start("4.9.0");
    const auto d = counting(40);
    auto reports = vr::ir_frame_reports(d, 1);
    // The first poll stores 30 durations of the cut frame. The next report is again a first one,
    // so it must start from an empty buffer: the result is 3 durations, not 33.
    vr::queue_report(id, reports[0], 2); // a frame cut off after its first report
    ASSERT_TRUE(vr::queue_ir_frame(id, {9000, 4500, 560}, 2));
    ir_packet p = {};
    EXPECT_EQ(poll_frame(p), (std::vector<int>{0, 1}));
    EXPECT_EQ(frame_of(p), (std::vector<uint16_t>{9000, 4500, 560}));
    EXPECT_EQ(p.elapsed, 2);
}

TEST_F(BeamloDevice, OverlongFrameIsCutWithoutWritingPastTheBuffer)
{
    start("4.9.0");
    const auto d = counting(300, 1);
    ASSERT_TRUE(vr::queue_ir_frame(id, d));
    ir_packet p;
    memset(&p, 0, sizeof p);
    // The element after the 255 that may be filled carries a mark, which an overrun by one would
    // destroy. Of 300 durations 255 are kept and 45 counted as dropped, yet the polls go on to the
    // frame's end so that its tail is not taken for the next frame.
    p.buf[255] = 0xBEEF;
    capture();
    const std::vector<int> results = poll_frame(p);
    EXPECT_EQ(results.back(), 1);
    EXPECT_EQ(p.len, 255);
    EXPECT_EQ(frame_of(p), std::vector<uint16_t>(d.begin(), d.begin() + 255));
    EXPECT_EQ(p.buf[255], 0xBEEF);
    EXPECT_EQ(p.dropped, 45);
    EXPECT_LOG(log(), "[W]", "frame cut to 255 durations, 45 dropped");

    // The next frame is whole again.
    ASSERT_TRUE(vr::queue_ir_frame(id, {9000, 4500, 560}));
    EXPECT_EQ(poll_frame(p), std::vector<int>{1});
    EXPECT_EQ(frame_of(p), (std::vector<uint16_t>{9000, 4500, 560}));
    EXPECT_EQ(p.dropped, 0);
}

// The results of `count` polls.
std::vector<int> polls(wib::dev_t *dev, ir_packet &p, size_t count)
{
    std::vector<int> results;
    // Unlike poll_frame this makes exactly count calls and does not stop at a complete frame, so a
    // test can state the result for each queued report.
    while (results.size() < count)
        results.push_back(vy_ir_packet_poll(dev, &p));
    return results;
}

// A command runs after some of a 70-duration frame's three reports came;
// the frame is polled whole after it.
TEST_F(BeamloDevice, FrameAroundACommandIsPolledWhole)
{
    start("4.9.0");
    const auto d = counting(70);
    const auto reports = vr::ir_frame_reports(d, 12);
    // With 1 the frame is split around the command, with 3 it lies wholly before it. Either way
    // the command meets IR reports while it waits for its reply and must keep them, in order, for
    // the polls that follow.
    for (size_t before : {1u, 3u}) {
        for (size_t i = 0; i < before; i++)
            vr::queue_report(id, reports[i], 2);
        uint8_t reply[32] = {0};
        EXPECT_EQ(dev_send_cmd(app.dev, "getversion", reply, sizeof reply), 0) << before;
        for (size_t i = before; i < reports.size(); i++)
            vr::queue_report(id, reports[i], 2);
        ir_packet p = {};
        EXPECT_EQ(polls(app.dev, p, 3), (std::vector<int>{0, 0, 1})) << before;
        EXPECT_EQ(frame_of(p), d) << before;
    }
}

TEST_F(BeamloDevice, ContinuationWithoutItsFirstReportIsDropped)
{
    start("4.9.0");
    ir_packet p = {};
    ASSERT_TRUE(vr::queue_ir_frame(id, {9000, 4500, 560}));
    EXPECT_EQ(polls(app.dev, p, 1), std::vector<int>{1});
    const auto reports = vr::ir_frame_reports(counting(70), 0);
    // p still holds the complete frame from before. The two tails must neither extend it nor begin
    // a frame, so the polls give 0 until a first report comes.
    vr::queue_report(id, reports[1], 2);
    vr::queue_report(id, reports[2], 2);
    ASSERT_TRUE(vr::queue_ir_frame(id, {560, 560}));
    EXPECT_EQ(polls(app.dev, p, 3), (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(frame_of(p), (std::vector<uint16_t>{560, 560}));
}

// A frame begun before the receiver was closed and opened again is not
// continued by another frame's tail.
TEST_F(BeamloDevice, ReopenForgetsTheFrameInProgress)
{
    start("4.9.0");
    ir_packet p = {};
    vr::queue_report(id, vr::ir_frame_reports(counting(70), 0)[0], 2);
    EXPECT_EQ(polls(app.dev, p, 1), std::vector<int>{0});
    vyrel_deinit(&app);
    vyrel_init(&app);
    // These two tails would fill the old frame up to 70 durations if its first 30 survived the
    // closing. p is not cleared by the test in between, so the device layer has to forget them.
    const auto reports = vr::ir_frame_reports(counting(70, 1000), 0);
    vr::queue_report(id, reports[1], 2);
    vr::queue_report(id, reports[2], 2);
    ASSERT_TRUE(vr::queue_ir_frame(id, {560, 560}));
    EXPECT_EQ(polls(app.dev, p, 3), (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(frame_of(p), (std::vector<uint16_t>{560, 560}));
}

TEST_F(BeamloDevice, NothingQueuedTimesOutAfterTenSeconds)
{
    start("4.9.0");
    const uint64_t before = vr::now_us();
    ir_packet p = {};
    EXPECT_EQ(vy_ir_packet_poll(app.dev, &p), 0);
    // The clock is the virtual one, so the exact 10,000,000 us are checked without a real wait. A
    // timeout gives 0, the same as a partial frame.
    EXPECT_EQ(vr::now_us() - before, 10000000u);
}

TEST_F(BeamloDevice, WrongReportIdMeansTheReceiverIsGone)
{
    start("4.9.0");
    ir_packet p = {};
    vr::queue_report(id, vr::ir_frame_reports(counting(40), 0)[0], 2);
    EXPECT_EQ(vy_ir_packet_poll(app.dev, &p), 0);
    // Byte 0 of the 65 is the report id. The partial frame of 30 durations is in p when the stray
    // report arrives, which gives the check of p.len its meaning.
    Bytes stray(65, 0);
    stray[0] = 5;
    vr::queue_report(id, stray, 2);
    capture();
    EXPECT_EQ(vy_ir_packet_poll(app.dev, &p), -1);
    EXPECT_LOG(log(), "[E]", "vy_ir_packet_poll: wrong report id");
    EXPECT_LOG(log(), "[E]", "Device Closed, Watiing...");
    EXPECT_EQ(p.len, 0) << "the partial frame is dropped";
}

TEST_F(BeamloDevice, UnpluggedReceiverIsGone)
{
    start("4.9.0");
    ir_packet p = {};
    vr::unplug(id);
    capture();
    EXPECT_EQ(vy_ir_packet_poll(app.dev, &p), -1);
    EXPECT_LOG(log(), "[E]", "Wrong response length = -1");
    EXPECT_EQ(vy_ir_packet_poll(nullptr, &p), -1);
}

TEST_F(BeamloDevice, WaitForDevicePausesBetweenAttempts)
{
    start("4.9.0");
    vyrel_deinit(&app);
    vr::unplug(id);
    // The receiver comes back 1.5 s (virtual) after a restart.
    vr::replug(id);
    // The reset goes out on a handle of its own, as app is closed by now. From then on the
    // receiver is away, so wait_for_device has to fail several times before it finds it.
    libhid_priv priv = {VYREL_USB_VID, 0x0006, 2};
    wib::dev_t *dev = dev_open(DEV_TYPE_HID, &priv);
    ASSERT_NE(dev, nullptr);
    uint8_t payload[32] = {0};
    dev_send_cmd(dev, "reset", payload, 32);
    dev_close(dev);
    vr::clear_trace();
    const uint64_t before = vr::now_us();
    capture();
    EXPECT_EQ(wait_for_device(&app.dev), 0);
    ASSERT_NE(app.dev, nullptr);
    const std::string text = log();
    size_t misses = 0;
    for (size_t at = 0; (at = text.find("no hid device found", at)) != std::string::npos; at++)
        misses++;
    const uint64_t waited = vr::now_us() - before;
    EXPECT_GE(misses, 4u);
    // A miss must be followed by a pause of at least 250 ms: four misses need 1,000,000 us, which
    // fits into the 1.5 s of absence.
    EXPECT_GE(waited, misses * 250000u);
    EXPECT_EQ(out(), "Vyrel morvane found version: 4.9.0 0x0 [release]\n");
    EXPECT_TRUE(vr::ir_stream(id));
}

TEST_F(BeamloDevice, WaitForDeviceRefusesAnOldReceiver)
{
    vr::Plug p;
    p.version = "4.5.0";
    vr::plug(p);
    capture();
    EXPECT_EQ(wait_for_device(&app.dev), -1);
    EXPECT_EQ(out(), "Vyrel morvane found version: 4.5.0 0x0 [release]\n"
                     "Error: version required to listen >= 4.6.x\n");
    // The handle stays with the caller on this failure; here the fixture's release closes it.
    EXPECT_NE(app.dev, nullptr) << "left open";
}

// A receiver that does not answer the version query, or does not switch
// its stream on, fails the wait with a line that says so.
TEST_F(BeamloDevice, WaitForDeviceFailsOnAnUnansweredExchange)
{
    struct Row {
        const char *name;
        vr::Fault fault;
        int value, skip;
        std::string out;
    };
    // wait_for_device asks the version before it switches the stream on, unlike start-up, where
    // "usb_if" comes first. So skip 0 hits "getversion" and skip 1 hits "usb_if", by when the
    // version line is already out.
    const Row rows[] = {
        {"getversion", vr::Fault::NoReply, 0, 0, "Error: the receiver did not answer\n"},
        {"getversion_refused", vr::Fault::Status, 255, 0,
         "Error: the receiver answered with an error status\n"},
        {"getversion_wrong_name", vr::Fault::WrongName, 0, 0,
         "Error: the receiver answered another request\n"},
        {"usb_if", vr::Fault::Status, 255, 1,
         "Vyrel morvane found version: 4.9.0 0x0 [release]\n"
         "Error: the receiver could not switch its IR stream on\n"},
        {"usb_if_unanswered", vr::Fault::NoReply, 0, 1,
         "Vyrel morvane found version: 4.9.0 0x0 [release]\n"
         "Error: the receiver could not switch its IR stream on\n"},
    };
    for (const Row &r : rows) {
        vr::Plug p;
        p.version = "4.9.0";
        vr::plug(p);
        vr::fault(r.fault, r.value, 1, r.skip);
        capture();
        EXPECT_EQ(wait_for_device(&app.dev), -1) << r.name;
        EXPECT_EQ(out(), r.out) << r.name;
        // A failed wait can leave the device open, so it is closed before the virtual receivers
        // are reset for the next row.
        vyrel_deinit(&app);
        vr::reset_all();
    }
}

TEST_F(BeamloDevice, VersionCompareWithoutAnAnswerSaysSo)
{
    start("4.9.8");
    vr::fault(vr::Fault::NoReply);
    capture();
    EXPECT_EQ(vy_version_compare(app.dev, 4, 6), -1);
    EXPECT_LOG(log(), "[E]", "Error: the receiver did not answer");
    EXPECT_EQ(log().find("found version"), std::string::npos) << log();
}

// Only a receiver that sent nothing is said not to have answered.
TEST_F(BeamloDevice, VersionCompareSaysWhatFailed)
{
    struct Row {
        vr::Fault fault;
        int value;
        const char *line;
    };
    const Row rows[] = {
        {vr::Fault::NoReply, 0, "Error: the receiver did not answer"},
        {vr::Fault::Status, 255, "Error: the receiver answered with an error status"},
        {vr::Fault::Status, 254, "Error: the receiver answered with an error status"},
        {vr::Fault::WrongName, 0, "Error: the receiver answered another request"},
        {vr::Fault::WriteFail, 0, "Error: the request could not be sent"},
    };
    for (const Row &r : rows) {
        start("4.9.8");
        vr::fault(r.fault, r.value);
        capture();
        EXPECT_EQ(vy_version_compare(app.dev, 4, 6), -1) << r.line;
        EXPECT_LOG(log(), "[E]", r.line);
        // The search starts one character into the line found, so it meets a second "Error: " if
        // one follows.
        EXPECT_EQ(log().find("Error: ", log().find(r.line) + 1), std::string::npos) << log();
        vyrel_deinit(&app);
        vr::reset_all();
    }
}

// The receiver that writes went to, by the trace.
int receiver_written_to(const char *command)
{
    // The first matching write decides; 0 means that the trace holds none.
    for (const vr::Exchange &e : vr::trace())
        if (e.kind == vr::Exchange::HidWrite && e.name == command)
            return e.device;
    return 0;
}

// Two receivers on the bus: whether the one in use is gone is told by its
// own path, not by the other one still there.
TEST_F(BeamloDevice, GoneIsTheReceiverOpenedNotAnyOnTheBus)
{
    enum class Pulled { Opened, Other, None };
    const struct {
        const char *name;
        Pulled pulled;
        vr::Fault fault; // armed when none is pulled
        int result;
        const char *line; // null: the version is read
    } rows[] = {
        {"opened_pulled", Pulled::Opened, vr::Fault::NoReply, -1, "Error: the receiver is gone"},
        {"other_pulled", Pulled::Other, vr::Fault::NoReply, 0, nullptr},
        {"none_pulled_write_fails", Pulled::None, vr::Fault::WriteFail, -1,
         "Error: the request could not be sent"},
        {"none_pulled_no_reply", Pulled::None, vr::Fault::NoReply, -1,
         "Error: the receiver did not answer"},
    };
    for (const auto &r : rows) {
        const int first = vr::plug(vr::Plug{});
        const int second = vr::plug(vr::Plug{});
        vr::clear_trace();
        vyrel_init(&app);
        // Which of two equal receivers start-up opens is not taken for granted but read from the
        // trace.
        const int opened = receiver_written_to("usb_if");
        ASSERT_TRUE(opened == first || opened == second) << r.name;
        // The fault is armed after start-up, so it hits the version request. For a pull, the sum
        // of both ids less the opened one is the other: with 1 and 2 plugged and 1 opened, 1 + 2 -
        // 1 = 2.
        if (r.pulled == Pulled::None)
            vr::fault(r.fault);
        else
            vr::unplug(r.pulled == Pulled::Opened ? opened : first + second - opened);
        capture();
        EXPECT_EQ(vy_version_compare(app.dev, 4, 6), r.result) << r.name;
        if (r.line)
            EXPECT_LOG(log(), "[E]", r.line);
        else
            EXPECT_NE(log().find("found version: 4."), std::string::npos) << r.name << "\n" << log();
        vyrel_deinit(&app);
        vr::reset_all();
    }
}

// The same at start-up: the receiver opened is pulled out as its stream is
// switched on, while another stays.
TEST_F(BeamloDevice, StartUpSaysTheOpenedReceiverIsGoneBesideAnother)
{
    vr::plug(vr::Plug{});
    vr::plug(vr::Plug{});
    vr::fault(vr::Fault::Disconnect, 0);
    vyrel_init(&app);
    ASSERT_EQ(app.dev, nullptr);
    // Capturing begins after start-up, so the line checked is the one vy_stream_failure_said
    // gives. It gets a null device, so the reason must have been kept from start-up.
    capture();
    EXPECT_TRUE(vy_stream_failure_said(app.dev, "listen"));
    EXPECT_LOG(log(), "[E]", "Error: the receiver is gone");
}

// With the stop test a reply wait ends within a slice of the interrupt;
// without an interrupt it lasts the whole wait, as one read does.
TEST_F(BeamloDevice, ReplyWaitEndsSoonAfterAnInterrupt)
{
    start("4.9.8");
    // The count of -1 keeps the fault armed beyond the first request, so the one made in the child
    // process goes unanswered too. There the stop test turns true after 2000 ms, and the wait of
    // ten seconds must end before 2500 ms. The time is held in a static because a lambda without
    // captures can still read it.
    vr::fault(vr::Fault::NoReply, 0, -1);
    const uint64_t before = time_now_us();
    uint8_t reply[32] = {0};
    EXPECT_EQ(dev_send_cmd(app.dev, "getversion", reply, sizeof reply), -1);
    const uint64_t waited_ms = (time_now_us() - before) / 1000;
    EXPECT_GE(waited_ms, 10000u);
    EXPECT_LT(waited_ms, 11000u);
    // The interrupt flag cannot be lowered again: run in a child process.
    EXPECT_EXIT(
        {
            // The flag rises two seconds into the wait.
            static uint64_t raised_at;
            hid_set_wait_stop([] { return time_now_us() >= raised_at ? 1 : 0; });
            const uint64_t start = time_now_us();
            raised_at = start + 2000000u;
            uint8_t buf[32] = {0};
            const int rc = dev_send_cmd(app.dev, "getversion", buf, sizeof buf);
            const uint64_t ms = (time_now_us() - start) / 1000;
            exit(rc == -1 && ms >= 2000 && ms < 2000 + 500 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The flag is raised before the call and no receiver is plugged, so a wait that ignored it would
// go on looking. It must return -1 and leave dev null.
TEST_F(BeamloDevice, WaitForDeviceStopsOnInterrupt)
{
    // The interrupt flag cannot be lowered again: run in a child process.
    EXPECT_EXIT(
        {
            wib::dev_t *dev = nullptr;
            interrupt_raise();
            exit(wait_for_device(&dev) == -1 && !dev ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(BeamloDevice, TransmitSendsSetUpThenChunks)
{
    start("4.8.0");
    auto d = counting(60);
    ASSERT_EQ(vy_transmit_raw(app.dev, d.data(), 60, 23000, 3), 0);
    // 60 durations are 120 bytes, sent after the set-up as chunks of 52, 52 and 16.
    const auto cmds = vr::commands();
    EXPECT_EQ(cmds, (std::vector<std::string>{"irtranset", "irtransraw", "irtransraw", "irtransraw"}));
    const auto writes = exchanges(vr::Exchange::HidWrite);
    // The payload starts at byte 13 of the written report. Numbers go low byte first: 60 is 60, 0
    // and 23000, or 0x59D8, is 0xD8, 0x59, followed by the repeat in one byte.
    ASSERT_EQ(writes.size(), 4u);
    // ik and repeat go out as given.
    EXPECT_EQ(Bytes(writes[0].out.begin() + 13, writes[0].out.begin() + 18),
              (Bytes{60, 0, 0xD8, 0x59, 3}));
    // The last chunk carries 16 bytes and zeros after them.
    EXPECT_EQ(writes[3].out[13 + 14], uint8_t(d[59]));
    EXPECT_EQ(writes[3].out[13 + 16], 0);
    const auto t = vr::transmissions(id);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].durations, d);
    EXPECT_EQ(t[0].ik, 23000);
    EXPECT_EQ(t[0].repeat, 3);
    EXPECT_EQ(t[0].chunks, 3);
}

TEST_F(BeamloDevice, TransmitFailures)
{
    start("4.8.0");
    auto d = counting(30);
    // 30 durations need two chunks, 52 and 8 bytes. A refused set-up must stop before the first
    // chunk, and a refused first chunk before the second, so the rest of a failed pattern is not
    // sent.
    vr::fault(vr::Fault::Status, 255);
    EXPECT_EQ(vy_transmit_raw(app.dev, d.data(), 30, 0, 0), -1);
    EXPECT_EQ(vr::commands(), std::vector<std::string>{"irtranset"});
    vr::clear_trace();
    capture();
    vr::script("irtransraw", {}, 255);
    EXPECT_EQ(vy_transmit_raw(app.dev, d.data(), 30, 0, 0), -1);
    EXPECT_EQ(vr::commands(), (std::vector<std::string>{"irtranset", "irtransraw"}));
    EXPECT_LOG(log(), "[E]", "error sending data, ceck device log");
    EXPECT_EQ(vy_transmit_raw(nullptr, d.data(), 30, 0, 0), -1);
}

TEST_F(BeamloDevice, Kill)
{
    start("4.8.0");
    EXPECT_EQ(vy_transmit_kill(app.dev), 0);
    EXPECT_EQ(vr::transmit_kills(id), 1);
    vr::fault(vr::Fault::Status, 254);
    EXPECT_EQ(vy_transmit_kill(app.dev), -1);
}

TEST_F(BeamloDevice, WakeSettings)
{
    start("4.8.0");
    EXPECT_EQ(vy_mo_settings_set(app.dev, 1, 0x12, 0x34), 0);
    uint32_t en = 0;
    uint8_t high = 0, low = 0;
    EXPECT_EQ(vy_mo_settings_get(app.dev, &en, &high, &low), 0);
    EXPECT_EQ(en, 1u);
    EXPECT_EQ(high, 0x12);
    EXPECT_EQ(low, 0x34);

    auto d = counting(127);
    vr::clear_trace();
    EXPECT_EQ(vy_mo_wake_sig(app.dev, d.data(), 127), 0);
    const auto cmds = vr::commands();
    ASSERT_EQ(cmds.size(), 6u); // 254 bytes: four chunks of 52, one of 46
    EXPECT_EQ(cmds[0], "mosetlen");
    EXPECT_EQ(vr::wake_settings(id).signal, d);

    vr::clear_trace();
    capture();
    // One duration more is refused before anything is sent, so the signal already stored is left
    // as it was.
    d.push_back(1);
    EXPECT_EQ(vy_mo_wake_sig(app.dev, d.data(), 128), -1);
    EXPECT_TRUE(vr::commands().empty());
    EXPECT_LOG(log(), "[E]", "wake signal of 128 durations is longer than 127");

    vr::fault(vr::Fault::Status, 255);
    EXPECT_EQ(vy_mo_settings_get(app.dev, &en, &high, &low), -1);
}

TEST(BeamloElapsedFlag, Stored)
{
    EXPECT_EQ(get_elapsed_flag(), 0);
    set_elapsed_flag(1);
    EXPECT_EQ(get_elapsed_flag(), 1);
    // The flag outlives the test, so it is put back to the 0 that the first check expects.
    set_elapsed_flag(0);
}

} // namespace

namespace {

// The tool's build of the transport underneath the device layer.
class ToolTransport : public DeviceTest {};

TEST_F(ToolTransport, InterfaceIsAlwaysMatchedAndThereIsNoRead)
{
    vr::plug();
    // An interface of -1 is no wildcard in this build: opening gives null, so callers have to name
    // the interface they want.
    libhid_priv any = {VYREL_USB_VID, 0x0006, -1};
    EXPECT_EQ(dev_open(DEV_TYPE_HID, &any), nullptr);
    libhid_priv second = {VYREL_USB_VID, 0x0006, 2};
    wib::dev_t *dev = dev_open(DEV_TYPE_HID, &second);
    ASSERT_NE(dev, nullptr);
    // The read entry is null, so dev_read has to return -1 instead of calling through it.
    EXPECT_EQ(dev->read, nullptr);
    uint8_t buf[65] = {7};
    capture();
    EXPECT_EQ(dev_read(dev, buf, sizeof buf), -1);
    finish_capture();
    dev_close(dev);
}

TEST_F(ToolTransport, AnIrFrameBeforeAReplyIsPassedOver)
{
    const int id = vr::plug();
    libhid_priv priv = {VYREL_USB_VID, 0x0006, 2};
    wib::dev_t *dev = dev_open(DEV_TYPE_HID, &priv);
    ASSERT_NE(dev, nullptr);
    // The last 1 skips one exchange, so the stray report comes before the reply to the second of
    // three requests. The third shows that requests and replies are still in step afterwards.
    vr::fault(vr::Fault::StrayReport, 7, 1, 1);
    for (int i = 0; i < 3; i++) {
        uint8_t payload[32] = {0};
        EXPECT_EQ(dev_send_cmd(dev, "getversion", payload, 32), 0) << i;
        EXPECT_EQ(payload[0], 4) << i;
    }
    EXPECT_EQ(vr::pending_reports(id), 0u);
    dev_close(dev);
}

TEST_F(ToolTransport, AnyNonZeroStatusIsOneErrorLineWithoutSourcePath)
{
    vr::plug();
    libhid_priv priv = {VYREL_USB_VID, 0x0006, 2};
    wib::dev_t *dev = dev_open(DEV_TYPE_HID, &priv);
    ASSERT_NE(dev, nullptr);
    // 7 stands beside 254 and 255 to show that a status needs no special meaning to count as an
    // error. The number is logged as it came, and 254 gets no wording of its own.
    for (int status : {254, 255, 7}) {
        vr::fault(vr::Fault::Status, status);
        uint8_t payload[32] = {0};
        capture();
        EXPECT_EQ(dev_send_cmd(dev, "getversion", payload, 32), -1);
        const std::string text = log();
        EXPECT_NE(text.find("[E] _dev_send_cmd("), std::string::npos) << text;
        EXPECT_LOG(text, "[E]", "Command error: " + std::to_string(status));
        EXPECT_EQ(text.find("not found"), std::string::npos) << text;
        EXPECT_EQ(text.find("reported error"), std::string::npos) << text;
    }
    dev_close(dev);
}

} // namespace
