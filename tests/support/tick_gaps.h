// Stretches between the ticks of the library's waits (wait_tick.h).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "wait_tick.h"

// Longest stretch without a tick from `from` to `to`, ticks in order.
template <typename Time>
auto longest_tick_gap(const std::vector<Time> &ticks, Time from, Time to) -> decltype(to - from)
{
    auto gap = decltype(to - from){};
    Time last = from;
    for (const Time &t : ticks) {
        gap = std::max(gap, t - last);
        last = t;
    }
    return std::max(gap, to - last);
}

// Real-time ticks of the test's thread: while recording, libtime's tick of
// this thread notes the time, and fails the test when called on another.
class RealTimeTicks {
public:
    using Clock = std::chrono::steady_clock;

    RealTimeTicks()
    {
        beats().clear();
        caller() = std::this_thread::get_id();
        time_set_tick(beat);
    }
    ~RealTimeTicks() { time_set_tick(nullptr); }
    RealTimeTicks(const RealTimeTicks &) = delete;
    RealTimeTicks &operator=(const RealTimeTicks &) = delete;

    // Longest stretch without a tick, in ms, from `from` to `to`.
    static long long longest_gap_ms(Clock::time_point from, Clock::time_point to)
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(longest_tick_gap(beats(), from, to))
            .count();
    }
    static size_t count() { return beats().size(); }

private:
    static std::vector<Clock::time_point> &beats()
    {
        static std::vector<Clock::time_point> b;
        return b;
    }
    static std::thread::id &caller()
    {
        static std::thread::id id;
        return id;
    }
    static void beat()
    {
        EXPECT_EQ(std::this_thread::get_id(), caller());
        beats().push_back(Clock::now());
    }
};
