// The waits' tick and deadline on a fake clock, and a blocking call kept
// ticking in real time.
#include "timelib.h"
#include "wait_tick.h"

#include <gtest/gtest.h>

#include "tick_gaps.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

uint64_t fake_now = 0;
uint64_t fake_now_us() { return fake_now; }
void fake_sleep_us(uint64_t us) { fake_now += us; }

// Clock readings at each tick, and whether the tick saw itself as a callback.
std::vector<uint64_t> ticks;
bool tick_in_callback = false;

void record_tick()
{
    ticks.push_back(time_now_us());
    tick_in_callback = time_in_callback() == 1;
}

uint64_t longest_gap(uint64_t from, uint64_t to)
{
    return longest_tick_gap(ticks, from, to);
}

class WaitTick : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_now = 5000000;
        time_set_clock(fake_now_us, fake_sleep_us);
        ticks.clear();
        tick_in_callback = false;
        time_set_tick(record_tick);
    }
    void TearDown() override
    {
        time_set_tick(nullptr);
        time_set_deadline(0);
        time_set_clock(nullptr, nullptr);
    }
};

// A sleep of any length ticks at least every 250 ms and lasts its length.
TEST_F(WaitTick, SleepTicksAtLeastEvery250Ms)
{
    for (uint32_t ms : {1u, 249u, 250u, 251u, 1000u, 10000u}) {
        SCOPED_TRACE(ms);
        ticks.clear();
        const uint64_t start = time_now_us();
        time_wait_ms(ms);
        const uint64_t end = time_now_us();
        EXPECT_EQ(end - start, uint64_t(ms) * 1000u);
        EXPECT_LE(longest_gap(start, end), 250000u);
        EXPECT_GE(ticks.size(), size_t(ms / 250));
    }
    EXPECT_TRUE(tick_in_callback);
    EXPECT_EQ(time_in_callback(), 0);
}

// Waits that follow one another share the 250 ms: no tick is skipped at
// the seam between two short ones.
TEST_F(WaitTick, ShortWaitsInARowStillTick)
{
    const uint64_t start = time_now_us();
    for (int i = 0; i < 40; i++)
        time_wait_ms(70);
    const uint64_t end = time_now_us();
    EXPECT_LE(longest_gap(start, end), 250000u);
    EXPECT_LE(ticks.size(), size_t(2800 / TIME_TICK_EVERY_MS + 1)) << "ticks come when due, not at every wait";
}

// A wait inside the tick (a caller's own pause) calls no tick again.
int nested_ticks = 0;
void tick_that_waits()
{
    nested_ticks++;
    time_wait_ms(600);
}

TEST_F(WaitTick, WaitInsideTheTickDoesNotTick)
{
    nested_ticks = 0;
    time_set_tick(tick_that_waits);
    time_wait_ms(300);
    EXPECT_GE(nested_ticks, 1);
    EXPECT_LE(nested_ticks, 2);
}

// A deadline ends a sleep that would pass it; a wait starting after it
// does not wait at all.
TEST_F(WaitTick, DeadlineEndsTheSleep)
{
    const uint64_t start = time_now_us();
    time_set_deadline(start + 600000);
    time_wait_ms(1000);
    EXPECT_EQ(time_now_us() - start, 600000u);
    time_wait_ms(1000);
    EXPECT_EQ(time_now_us() - start, 600000u);
    EXPECT_EQ(time_wait_end_us(5000000), start + 600000);
    uint32_t left = 99;
    EXPECT_EQ(time_deadline_left_ms(&left), 1);
    EXPECT_EQ(left, 0u);
    time_set_deadline(0);
    EXPECT_EQ(time_deadline_left_ms(&left), 0);
    EXPECT_EQ(time_wait_end_us(5000000), time_now_us() + 5000000);
}

// A clean-up outside the caller's wait: a deadline that has passed does not
// shorten it and no tick breaks into it; both are back afterwards, on every
// way out.
TEST_F(WaitTick, OutsideTheWaitNeitherDeadlineNorTick)
{
    const uint64_t start = time_now_us();
    time_set_deadline(start);
    for (bool throws : {false, true}) {
        SCOPED_TRACE(throws);
        ticks.clear();
        const uint64_t begin = time_now_us();
        try {
            const time_outside_wait_scope outside;
            uint32_t left = 0;
            EXPECT_EQ(time_deadline_left_ms(&left), 0);
            time_wait_ms(1000);
            if (throws)
                throw 1;
        } catch (int) {
        }
        EXPECT_EQ(time_now_us() - begin, 1000000u);
        EXPECT_TRUE(ticks.empty());
        uint32_t left = 99;
        EXPECT_EQ(time_deadline_left_ms(&left), 1);
        EXPECT_EQ(left, 0u);
        time_wait_ms(500);
        EXPECT_EQ(time_now_us() - begin, 1000000u) << "the deadline is back";
    }
    time_set_deadline(0);
    time_wait_ms(300);
    EXPECT_FALSE(ticks.empty()) << "the tick is back";
}

// The tick belongs to the thread that set it: a wait on another thread
// calls nothing and sees no callback running.
TEST_F(WaitTick, OtherThreadsDoNotTick)
{
    std::thread([] { time_wait_ms(1000); }).join();
    EXPECT_TRUE(ticks.empty());
}

// A call that blocks in real time runs beside the ticks of its caller.
TEST(WaitTickRealTime, BlockingCallKeepsTicking)
{
    int answer = 42;
    int rc = 0;
    RealTimeTicks::Clock::time_point start, end;
    {
        const RealTimeTicks beats;
        start = RealTimeTicks::Clock::now();
        rc = time_call_ticking(
            [](void *arg) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                return *static_cast<int *>(arg);
            },
            &answer);
        end = RealTimeTicks::Clock::now();
    }
    EXPECT_EQ(rc, 42);
    EXPECT_GE(RealTimeTicks::count(), 3u);
    // 250 ms, with room for a loaded machine; the call alone is 1500 ms.
    EXPECT_LT(RealTimeTicks::longest_gap_ms(start, end), 700);
}

} // namespace
