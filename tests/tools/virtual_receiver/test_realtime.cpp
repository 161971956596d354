// A bus configured from the environment's text runs in real time: reads
// wait for their time-out, frames of an ir= file play while the stream is
// on, and plug events follow their schedule.
#include "virtual_receiver_ir.h"
#include "vr_fixture.h"

#include <temp_dir.h>

#include <chrono>
#include <fstream>
#include <sys/resource.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using Frame = std::vector<uint16_t>;

constexpr int FRAME_REPORT = 65;

long elapsed_ms(Clock::time_point since)
{
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// CPU time of the calling thread.
long thread_cpu_ms()
{
    rusage r{};
    getrusage(RUSAGE_THREAD, &r);
    return r.ru_utime.tv_sec * 1000 + r.ru_utime.tv_usec / 1000 + r.ru_stime.tv_sec * 1000 +
           r.ru_stime.tv_usec / 1000;
}

class RealTime : public VrTest {
protected:
    TempDir dir;
    hid_device *h = nullptr;

    void TearDown() override
    {
        if (h)
            hid_close(h);
        hid_exit();
        VrTest::TearDown();
    }
    // Applies a VYREL_VIRTUAL_RECEIVER text; "{frames}" names a file of `frames`.
    void configure(std::string text, const std::string &frames = "")
    {
        const size_t at = text.find("{frames}");
        if (at != std::string::npos) {
            std::ofstream(dir.file("frames.csv")) << frames;
            text.replace(at, 8, dir.file("frames.csv"));
        }
        ASSERT_TRUE(vr::configure(text)) << text;
    }
    // Opens interface 2 and switches the report stream on.
    void listen()
    {
        h = open_hid(0x0006, 2);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(exchange(h, "usb_if", Bytes{1, 0, 0, 0, 1}).at(12), 0);
    }
    int read(Bytes &report, int ms)
    {
        report.assign(FRAME_REPORT, 0);
        return hid_read_timeout(h, report.data(), report.size(), ms);
    }
    // The next frame's first report, or an empty one after `ms`.
    Bytes next_frame(int ms = 5000)
    {
        Bytes report;
        return read(report, ms) == FRAME_REPORT ? report : Bytes{};
    }
};

Bytes first_report(const Frame &durations, uint16_t elapsed)
{
    return vr::ir_frame_reports(durations, elapsed).front();
}

TEST_F(RealTime, EmptyReadWaitsItsTimeOutWithoutSpinning)
{
    configure("hid-fw");
    h = open_hid(0x0006, 0);
    ASSERT_NE(h, nullptr);
    const Clock::time_point start = Clock::now();
    const long cpu = thread_cpu_ms();
    Bytes report;
    EXPECT_EQ(read(report, 400), 0);
    EXPECT_GE(elapsed_ms(start), 390);
    EXPECT_LT(thread_cpu_ms() - cpu, 40);
}

TEST_F(RealTime, ReadReturnsAsSoonAsAFrameArrives)
{
    configure("hid-fw,ir={frames},irgap=200", "9000,4500,560\n");
    const Clock::time_point start = Clock::now(); // before the stream is on
    listen();
    EXPECT_EQ(next_frame(8000), first_report({9000, 4500, 560}, 200));
    EXPECT_GE(elapsed_ms(start), 190);
    EXPECT_LT(elapsed_ms(start), 4000);
}

// The file's frames in order, each with its elapsed line or else the gap;
// once through the file unless it loops.
TEST_F(RealTime, FilePlaysOnceOrLoops)
{
    for (const bool loop : {false, true}) {
        vr::reset_all();
        configure(std::string("hid-fw,ir={frames},irgap=60") + (loop ? ",irloop=1" : ""),
                  "9045,4456,610\n45 ms\n560,560\n");
        listen();
        EXPECT_EQ(next_frame(), first_report({9045, 4456, 610}, 60)) << loop;
        EXPECT_EQ(next_frame(), first_report({560, 560}, 45)) << loop;
        EXPECT_EQ(next_frame(600), loop ? first_report({9045, 4456, 610}, 60) : Bytes{}) << loop;
        hid_close(h);
        h = nullptr;
    }
}

TEST_F(RealTime, FramesFlowOnlyWhileTheStreamIsOn)
{
    configure("hid-fw,ir={frames},irgap=50,irloop=1", "9000,4500,560\n");
    h = open_hid(0x0006, 2);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(next_frame(300), Bytes{});
    listen();
    EXPECT_EQ(next_frame(), first_report({9000, 4500, 560}, 50));
    ASSERT_EQ(exchange(h, "usb_if", Bytes{1, 0, 0, 0, 0}).at(12), 0);
    // A frame sent before the switch may still wait in the queue.
    int frames_after = 0;
    Bytes report;
    while (frames_after < 5 && read(report, 300) == FRAME_REPORT)
        frames_after++;
    EXPECT_LE(frames_after, 1);
}

// Plugged after a delay, then unplugged and plugged again relative to the
// plug; an open handle's read ends when the receiver goes.
// A program's trace keeps its newest entries only; a test's keeps them all.
TEST_F(RealTime, OnlyAProgramsTraceIsBounded)
{
    const size_t enumerations = vr::PROGRAM_TRACE_ENTRIES + 10;
    for (const bool program : {true, false}) {
        vr::reset_all();
        if (program)
            configure("hid-fw");
        for (size_t i = 0; i < enumerations; i++)
            hid_free_enumeration(hid_enumerate(0, 0));
        const std::vector<vr::Exchange> trace = vr::trace();
        EXPECT_EQ(trace.size(), program ? vr::PROGRAM_TRACE_ENTRIES : enumerations) << program;
        EXPECT_EQ(trace.front().name, "hid_enumerate") << program;
        EXPECT_EQ(trace.back().name, "hid_enumerate") << program;
    }
}

TEST_F(RealTime, PlugEventsFollowTheirSchedule)
{
    // Each state lasts 2 s, which a loaded machine does not sleep through.
    const Clock::time_point start = Clock::now();
    configure("hid-fw,plug=1000,unplug=2000,replug=4000");
    EXPECT_FALSE(vr::present(1));
    while (!vr::present(1) && elapsed_ms(start) < 20000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(elapsed_ms(start), 990);
    h = open_hid(0x0006, 0);
    ASSERT_NE(h, nullptr);
    Bytes report;
    EXPECT_EQ(read(report, 20000), -1);
    EXPECT_GE(elapsed_ms(start), 2990);
    EXPECT_FALSE(vr::present(1));
    while (!vr::present(1) && elapsed_ms(start) < 20000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(elapsed_ms(start), 4990);
    EXPECT_TRUE(vr::present(1));
}

// With pressrepeat, a recording's auto-press is the last stored button
// again, which the receiver answers with "exists" (5).
TEST_F(RealTime, PressRepeatRecordsTheLastButtonAgain)
{
    configure("hid-fw,autopress=100,pressrepeat=1");
    h = open_hid(0x0006, 0);
    ASSERT_NE(h, nullptr);
    auto state_after_record = [this] {
        EXPECT_EQ(exchange(h, "record", Bytes{1, 0, 4}).at(12), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        const uint8_t state = exchange(h, "ir_state").at(13);
        exchange(h, "clearstate");
        return state;
    };
    EXPECT_EQ(state_after_record(), 3);
    EXPECT_EQ(state_after_record(), 5);
}

} // namespace
