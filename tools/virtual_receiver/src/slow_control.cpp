/*
 * Keeps one delay and a count of the control transfers it still applies to, both guarded by the
 * bus mutex, and spends it as a transfer starts, on the virtual clock or as a real sleep.
 */
#include "slow_control.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

#include "bus.h"
#include "virtual_receiver.h"

namespace vr {

using namespace detail;

namespace {

uint32_t delay_ms = 0;
int delays_left = 0;

} // namespace

void slow_controls(uint32_t ms, int count)
{
    std::lock_guard<std::mutex> lock(bus().mutex);
    delay_ms = ms;
    delays_left = count;
}

void forget_slow_controls()
{
    delay_ms = 0;
    delays_left = 0;
}

bool delay_control_transfer(unsigned int timeout_ms)
{
    Bus &b = bus();
    uint32_t ms = 0;
    bool timed_out = false;
    {
        std::lock_guard<std::mutex> lock(b.mutex);
        if (delays_left == 0)
            return false;
        // A negative count is left alone, so that delay lasts until it is set again or cleared.
        if (delays_left > 0)
            --delays_left;
        // libusb takes a time-out of 0 as none.
        timed_out = timeout_ms != 0 && timeout_ms < delay_ms;
        // With a delay of 500, a time-out of 200 waits 200 ms and returns true.
        ms = timed_out ? timeout_ms : delay_ms;
        if (!b.follow_real_time) {
            b.advance(uint64_t(ms) * 1000u);
            return timed_out;
        }
    }
    // Outside the lock: the rest of the bus goes on meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return timed_out;
}

} // namespace vr
