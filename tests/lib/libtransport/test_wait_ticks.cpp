// Every wait of the transport ticks at least every 250 ms and ends by the
// wait deadline: HID reply waits, drains and IR reads on the virtual clock,
// a libusb transfer in real time.
#include <libusb.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include <vyrel/settings.h>

#include "device_test.h"
#include "tick_gaps.h"
#include "transport.h"
#include "wait_tick.h"

namespace {

const uint16_t PID_HID_APP = 0x0006;
const uint16_t PID_USB_APP = 0x0001;
const uint64_t TICK_US = 250000;

// Virtual times of the ticks.
std::vector<uint64_t> ticks;

void record_tick()
{
    ticks.push_back(vr::now_us());
}

uint64_t longest_gap(uint64_t from, uint64_t to)
{
    return longest_tick_gap(ticks, from, to);
}

libusb_priv usb_app_priv()
{
    libusb_priv p = {VYREL_USB_VID, PID_USB_APP, 1, 0, {}, 0};
    strcpy(p.mfr, VYREL_MFR_APP);
    return p;
}

class TransportWaits : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        ticks.clear();
    }

    void release() override
    {
        time_set_tick(nullptr);
        time_set_deadline(0);
        if (dev)
            dev_close(dev);
        dev = nullptr;
    }

    void open_hid(int iface)
    {
        vr::plug();
        libhid_priv priv = {VYREL_USB_VID, PID_HID_APP, iface};
        dev = dev_open(DEV_TYPE_HID, &priv);
        ASSERT_NE(dev, nullptr);
    }

    // Runs the wait with the tick set; returns its virtual length.
    uint64_t ticking(const std::function<void()> &wait)
    {
        time_set_tick(record_tick);
        const uint64_t start = vr::now_us();
        wait();
        const uint64_t end = vr::now_us();
        time_set_tick(nullptr);
        EXPECT_LE(longest_gap(start, end), TICK_US);
        return end - start;
    }

    wib::dev_t *dev = nullptr;
};

uint8_t cmd_buf[32];

// Each HID wait, as long as before, with a tick at least every 250 ms.
TEST_F(TransportWaits, HidWaitsTick)
{
    struct Row {
        const char *name;
        int iface;
        std::function<void(wib::dev_t *&)> wait;
        uint64_t lasts_us;
    };
    const Row rows[] = {
        {"reply wait", 0,
         [](wib::dev_t *&d) {
             vr::fault(vr::Fault::NoReply);
             EXPECT_EQ(dev_send_cmd(d, "getversion", cmd_buf, sizeof cmd_buf), -1);
         },
         10000000 + 300000}, // the wait and the drain after it
        {"drain after a cut reply", 0,
         [](wib::dev_t *&d) {
             vr::fault(vr::Fault::ShortReport);
             EXPECT_EQ(dev_send_cmd(d, "getversion", cmd_buf, sizeof cmd_buf), -1);
         },
         300000},
        {"drain at close", 0,
         [](wib::dev_t *&d) {
             EXPECT_EQ(dev_close(d), 1);
             d = nullptr;
         },
         300000},
        {"IR frame read", 2,
         [](wib::dev_t *&d) {
             uint8_t report[65] = {7};
             EXPECT_EQ(dev_read(d, report, sizeof report), -ETIMEDOUT);
         },
         10000000},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        vr::reset_all();
        vr::install_virtual_clock();
        ticks.clear();
        open_hid(row.iface);
        EXPECT_EQ(ticking([&] { row.wait(dev); }), row.lasts_us);
        EXPECT_GE(ticks.size(), size_t(row.lasts_us / TICK_US));
        release();
    }
}

// A reply wait and the drains end by the deadline.
TEST_F(TransportWaits, HidReplyWaitEndsByTheDeadline)
{
    open_hid(0);
    const uint64_t start = vr::now_us();
    time_set_deadline(start + 3000000);
    vr::fault(vr::Fault::NoReply);
    EXPECT_EQ(dev_send_cmd(dev, "getversion", cmd_buf, sizeof cmd_buf), -1);
    EXPECT_EQ(vr::now_us() - start, 3000000u);
    // Past it a reply already there is still taken.
    EXPECT_EQ(dev_send_cmd(dev, "getversion", cmd_buf, sizeof cmd_buf), 0);
}

// A libusb transfer's time-out is brought forward to the deadline, 1 ms at
// least (libusb takes 0 as no limit).
TEST_F(TransportWaits, LibusbTimeOutEndsByTheDeadline)
{
    vr::Plug usb;
    usb.persona = "usb-fw";
    vr::plug(usb);
    libusb_priv p = usb_app_priv();
    dev = dev_open(DEV_TYPE_LIBUSB, &p);
    ASSERT_NE(dev, nullptr);
    libusb_msg msg = {};
    msg.bmRequestType = 0xC2;
    msg.bRequest = 1;
    msg.wLength = 2;
    msg.timeout = 5000;
    const uint64_t start = vr::now_us();
    time_set_deadline(start + 2000000);
    for (uint64_t expected : {2000000u, 2001000u}) {
        vr::fault(vr::Fault::NoReply);
        EXPECT_EQ(dev_send_cmd(dev, "NULL", reinterpret_cast<uint8_t *>(&msg), sizeof msg),
                  LIBUSB_ERROR_TIMEOUT);
        EXPECT_EQ(vr::now_us() - start, expected);
    }
    EXPECT_EQ(msg.timeout, 5000u) << "the caller's record is left as it was";
}

// A libusb interrupt transfer blocks the caller's thread; with a tick set
// it runs beside the ticks, in real time. Its result is the same.
TEST(TransportWaitsRealTime, LibusbTransferTicks)
{
    vr::reset_all();
    ASSERT_TRUE(vr::configure("usb-fw,version=1.2.0"));
    libusb_priv p = usb_app_priv();
    wib::dev_t *dev = dev_open(DEV_TYPE_LIBUSB, &p);
    ASSERT_NE(dev, nullptr);
    uint8_t result = 0;
    int transferred = -1;
    libusb_interrupt irq = {0x83, &result, 1, &transferred, 1500};
    int rc = 0;
    RealTimeTicks::Clock::time_point start, end;
    {
        const RealTimeTicks beats;
        start = RealTimeTicks::Clock::now();
        rc = dev_send_cmd(dev, "libusb_interrupt", reinterpret_cast<uint8_t *>(&irq), sizeof irq);
        end = RealTimeTicks::Clock::now();
    }
    dev_close(dev);
    EXPECT_EQ(rc, LIBUSB_ERROR_TIMEOUT);
    EXPECT_GE(end - start, std::chrono::milliseconds(1500));
    EXPECT_GE(RealTimeTicks::count(), 3u);
    // 250 ms, with room for a loaded machine; the transfer alone is 1500 ms.
    EXPECT_LT(RealTimeTicks::longest_gap_ms(start, end), 700);
    EXPECT_TRUE(vr::counters().all_zero()) << vr::counters_text(vr::counters());
    vr::reset_all();
}

} // namespace
