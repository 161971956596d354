// The library's wait tick (vy_set_wait_tick): every wait of a library call
// ticks at least every 250 ms of virtual time, and a library call made
// from inside the tick is refused without touching the receiver.
#include <functional>
#include <thread>

#include "driver_test.h"
#include "tick_gaps.h"

namespace {

// Virtual times of the ticks.
std::vector<uint64_t> ticks;

void record_tick(void *priv)
{
    EXPECT_EQ(priv, &ticks);
    ticks.push_back(vr::now_us());
}

uint64_t longest_gap(uint64_t from, uint64_t to)
{
    return longest_tick_gap(ticks, from, to);
}

class WaitCallbacks : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        ticks.clear();
    }

    void release() override
    {
        vy_set_wait_tick(nullptr, nullptr);
        DriverTest::release();
    }
};

// Each kind of wait, as long as before, with a tick at least every 250 ms.
TEST_F(WaitCallbacks, EveryWaitOfALibraryCallTicks)
{
    struct Row {
        const char *name;
        const char *persona; // null: nothing plugged
        std::function<void()> call;
        uint64_t lasts_at_least_us;
    };
    const Row rows[] = {
        {"reply wait over HID", "hid-fw",
         [] {
             vr::fault_on("ir_state", vr::Fault::NoReply);
             EXPECT_LT(vy_get_state(), 0);
         },
         10000000},
        {"record wait over HID (polls and pauses)", "hid-fw",
         [] {
             ASSERT_EQ(vy_set_delete(DONT_WAIT), 0);
             EXPECT_EQ(vy_set_interrupt(2), -ETIMEOUT);
         },
         2000000},
        {"record wait over libusb (polls and pauses)", "usb-fw",
         [] {
             ASSERT_EQ(vy_set_delete(DONT_WAIT), 0);
             EXPECT_EQ(vy_set_interrupt(2), -ETIMEOUT);
         },
         2000000},
        {"pause after the switch over libusb", "usb-fw", [] { EXPECT_EQ(vy_device_set_dfu(), 0); },
         1000000},
        {"gaps of a Pronto code", "hid-fw",
         [] {
             uint16_t pronto[] = {0x0000, 0x006D, 1, 1, 0x0156, 0x0E4A, 0x0156, 0x0E4A}; // 95 ms gaps
             EXPECT_EQ(vyrel_send_pronto(pronto, 8, 5), 0);
         },
         6 * 95000},
        {"wait for a receiver", nullptr,
         [] { EXPECT_EQ(vy_wait_for_device_timeout(VYREL_USB_VID, VYREL_MFR_APP, 3), -ETIMEOUT); },
         3000000},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        vr::reset_all();
        vr::install_virtual_clock();
        if (row.persona) {
            plug(row.persona);
            ASSERT_EQ(open(), 2);
        }
        ticks.clear();
        vy_set_wait_tick(record_tick, &ticks);
        const uint64_t start = vr::now_us();
        row.call();
        const uint64_t end = vr::now_us();
        vy_set_wait_tick(nullptr, nullptr);
        EXPECT_GE(end - start, row.lasts_at_least_us);
        EXPECT_LE(longest_gap(start, end), 250000u);
        vy_close_device();
    }
}

// The tick belongs to the thread that set it: a wait on another thread
// (the window's worker) calls nothing.
TEST_F(WaitCallbacks, OtherThreadsDoNotTick)
{
    vy_set_wait_tick(record_tick, &ticks);
    std::thread([] { EXPECT_EQ(vy_wait_for_device_timeout(VYREL_USB_VID, VYREL_MFR_APP, 2), -ETIMEOUT); })
        .join();
    EXPECT_TRUE(ticks.empty());
}

// A close from inside a reply wait's tick (the first tick only) is refused:
// the wait goes on with the receiver it began with, reads no freed handle
// and ends as a failure; the receiver still answers and closes afterwards.
int closes = 0;
void close_inside(void *)
{
    if (closes++ == 0)
        vy_close_device();
}

TEST_F(WaitCallbacks, CloseInsideAReplyWaitIsRefused)
{
    plug("hid-fw");
    ASSERT_EQ(open(), 2);
    closes = 0;
    vy_set_wait_tick(close_inside, nullptr);
    vr::fault_on("ir_state", vr::Fault::NoReply);
    capture();
    EXPECT_LT(vy_get_state(), 0);
    EXPECT_GT(closes, 10);
    EXPECT_EQ(vy_fw_state(), 2);
    EXPECT_LOG(log(), "[E]", "called from inside a wait or progress callback: refused");
    vy_set_wait_tick(nullptr, nullptr);
    EXPECT_EQ(vy_get_state(), 0);
    vy_close_device();
    EXPECT_EQ(vy_fw_state(), 0);
    EXPECT_EQ(vr::counters().hid_handles, 0);
}

// What a library call made from inside the tick answers; it writes nothing.
std::function<long long()> inside;
long long inside_result = 0;
size_t writes_inside = 0;
bool called_inside = false;

size_t hid_writes()
{
    size_t n = 0;
    for (const vr::Exchange &e : vr::trace())
        n += e.kind == vr::Exchange::HidWrite;
    return n;
}

void call_inside(void *)
{
    if (called_inside)
        return;
    called_inside = true;
    const size_t before = hid_writes();
    inside_result = inside();
    writes_inside = hid_writes() - before;
}

uint8_t buf[64];
uint16_t timings[] = {9000, 4500, 560};
Bytes image(256, 0xAB);

long long P(const void *p)
{
    return (long long)(intptr_t)p;
}

TEST_F(WaitCallbacks, LibraryCallsInsideTheTickAreRefused)
{
    const uint32_t vid = VYREL_USB_VID;
    const char *mfr = VYREL_MFR_APP;
    const struct Row {
        const char *name;
        std::function<long long()> call;
        long long refused;
    } rows[] = {
        {"vy_open_device", [=] { return vy_open_device(vid, mfr); }, -1},
        {"vy_open_device_alt", [=] { return vy_open_device_alt(vid, mfr); }, -1},
        {"vy_wait_for_device_timeout", [=] { return vy_wait_for_device_timeout(vid, mfr, 5); }, -17},
        {"vy_wait_for_device_progress",
         [=] { return vy_wait_for_device_progress(vid, mfr, 5, nullptr, nullptr); }, -17},
        {"vy_upgrade_fw_ext_timeout",
         [=] { return vy_upgrade_fw_ext_timeout(image.data(), image.size(), vid, mfr, nullptr, nullptr, 5); },
         -13},
        {"vy_device_set_dfu", [] { return vy_device_set_dfu(); }, -19},
        {"vy_get_state", [] { return vy_get_state(); }, -19},
        {"vy_get_sku", [] { return P(vy_get_sku()); }, 0},
        {"vy_transmit_raw", [] { return vy_transmit_raw(timings, 3, 0, 1); }, -19},
        {"vyrel_send_pronto",
         [] {
             uint16_t pronto[] = {0x0000, 0x006D, 1, 0, 0x0156, 0x0E4A};
             return vyrel_send_pronto(pronto, 6, 3);
         },
         -19},
        {"vy_version", [] { return (long long)vy_version(); }, -1},
        {"vy_major_version", [] { return vy_major_version(); }, -1},
        {"vy_version_str", [] { return P(vy_version_str()); }, 0},
        {"vy_get_ver_hist", [] { return P(vy_get_ver_hist("4.10.0")); }, 0},
        {"vy_print_ver_diff", [] { return vy_print_ver_diff("4.10.0"); }, -19},
        {"_vy_send_msg", [] { return _vy_send_msg("getversion", buf, 32); }, -6},
        {"_vy_send_data", [] { return _vy_send_data(buf, 64); }, -6},
        {"vy_send_msg", [] { return vy_send_msg(0xC2, 1, 0, 0, buf, 2, 100); }, -19},
        {"vy_set_interrupt_ep",
         [] {
             int n = 0;
             return vy_set_interrupt_ep(0x83, buf, 1, &n, 100);
         },
         -19},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        vr::reset_all();
        vr::install_virtual_clock();
        plug("hid-fw");
        ASSERT_EQ(open(), 2);
        inside = row.call;
        called_inside = false;
        vy_set_wait_tick(call_inside, nullptr);
        vr::fault_on("ir_state", vr::Fault::NoReply);
        capture();
        EXPECT_LT(vy_get_state(), 0);
        vy_set_wait_tick(nullptr, nullptr);
        ASSERT_TRUE(called_inside);
        EXPECT_EQ(inside_result, row.refused);
        EXPECT_EQ(writes_inside, 0u);
        EXPECT_LOG(log(), "[E]", "called from inside a wait or progress callback: refused");
        EXPECT_EQ(vy_fw_state(), 2);
        EXPECT_EQ(vy_get_state(), 0) << "the receiver still answers";
        vy_close_device();
    }
}

} // namespace
