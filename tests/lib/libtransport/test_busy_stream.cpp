// A receiver that sends an IR frame every 20 ms on interface 2, in real
// time: a command without a reply fails after its own wait, and a close
// ends promptly, however long the frames keep coming. Built against both
// transport builds (the library's and the IR tool's).
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include <temp_dir.h>
#include <vyrel/settings.h>

#include "hid.h"
#include "transport.h"
#include "virtual_receiver.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int RECEIVER = 1; // the receiver the configuration plugs
constexpr long REPLY_WAIT_MS = 10000;

class BusyStream : public ::testing::Test {
protected:
    TempDir dir;
    wib::dev_t *dev = nullptr;

    void SetUp() override
    {
        vr::reset_all();
        std::ofstream(dir.file("frames.csv")) << "9045,4456,610\n560,560\n";
        ASSERT_TRUE(vr::configure("hid-fw,version=4.9.8,irgap=20,irloop=1,ir=" + dir.file("frames.csv")));
        libhid_priv priv = {VYREL_USB_VID, 0x0006, 2};
        dev = dev_open(DEV_TYPE_HID, &priv);
        ASSERT_NE(dev, nullptr);
        uint8_t stream_on[32] = {1, 0, 0, 0, 1};
        ASSERT_EQ(dev_send_cmd(dev, "usb_if", stream_on, sizeof stream_on), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    void TearDown() override
    {
        hid_set_wait_stop(nullptr);
        if (dev)
            dev_close(dev);
        vr::reset_all();
    }

    // Runs call on another thread and returns the ms it took. A call still
    // running after limit_ms is ended by pulling the receiver out.
    template <class Call>
    long ms_taken(long limit_ms, Call call)
    {
        const Clock::time_point start = Clock::now();
        std::future<void> done = std::async(std::launch::async, call);
        if (done.wait_for(std::chrono::milliseconds(limit_ms)) == std::future_status::timeout)
            vr::unplug(RECEIVER);
        done.get();
        return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    }
};

TEST_F(BusyStream, CommandWithoutReplyFailsAfterItsWait)
{
    vr::fault(vr::Fault::NoReply, 0, 1);
    int rc = 0;
    const long ms = ms_taken(3 * REPLY_WAIT_MS, [&] {
        uint8_t reply[32] = {0};
        rc = dev_send_cmd(dev, "getversion", reply, sizeof reply);
    });
    EXPECT_EQ(rc, -1);
    EXPECT_GE(ms, REPLY_WAIT_MS - 100);
    EXPECT_LT(ms, REPLY_WAIT_MS + 4000);
}

TEST_F(BusyStream, CloseEndsPromptly)
{
    const long ms = ms_taken(10000, [&] { dev_close(dev); });
    dev = nullptr;
    EXPECT_LT(ms, 3000);
}

// The stop test answers yes from its call number `from` on.
int stop_calls = 0;
int stop_from = 0;
int stop_after_calls(void)
{
    return ++stop_calls >= stop_from;
}

// Once stopped (an interrupted program), a close drains nothing more and
// ends at once, while the stream goes on.
TEST_F(BusyStream, CloseEndsAtTheStopTest)
{
    stop_calls = 0;
    stop_from = 1;
    hid_set_wait_stop(stop_after_calls);
    const long ms = ms_taken(10000, [&] { dev_close(dev); });
    dev = nullptr;
    EXPECT_LT(ms, 400);
}

// A drain that the stop test ends keeps the frames it read before.
TEST_F(BusyStream, StoppedDrainKeepsWhatItRead)
{
    uint8_t report[65];
    while (hid_take_kept(dev, report)) {
    }
    stop_calls = 0;
    stop_from = 4;
    hid_set_wait_stop(stop_after_calls);
    const long ms = ms_taken(10000, [&] { dev_flush(dev); });
    EXPECT_LT(ms, 400);
    int kept = 0;
    while (hid_take_kept(dev, report)) {
        EXPECT_EQ(report[0], 7);
        kept++;
    }
    EXPECT_EQ(kept, 3);
}

} // namespace
