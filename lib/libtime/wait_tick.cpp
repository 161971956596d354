/*
 * Cuts a wait into slices of at most 100 ms so that the thread's tick can run between them. Sleeps
 * and helper-thread calls both loop on time_wait_slice_ms, which calls the tick when it is due and
 * says how long to block next. The deadline is applied through time_wait_end_us, when a wait works
 * out its end. All state is thread-local, so it takes no lock, and a helper thread starts without
 * the caller's tick or deadline.
 */
#include "wait_tick.h"

#include <chrono>
#include <future>
#include <system_error>

#include "timelib.h"

namespace {

const uint64_t TICK_EVERY_US = uint64_t(TIME_TICK_EVERY_MS) * 1000u;

// What the waits of one thread go by.
struct thread_waits {
    time_tick_fn tick = nullptr;
    uint64_t last_tick_us = 0; // when the last slice began with a tick due
    uint64_t deadline_us = 0;  // 0: none
    int callbacks = 0;         // callbacks running for a caller
};

thread_local thread_waits waits;

uint64_t ms_up(uint64_t us)
{
    // Rounding up turns a remainder of 1 us into 1 ms, so a wait with time left never gets a slice
    // of zero.
    return (us + 999u) / 1000u;
}

// Calls the tick and restarts its interval.
void tick_now()
{
    // Stamped before the call, so a tick that throws has restarted its interval all the same. The
    // scope below keeps waits made inside the tick from ticking again.
    waits.last_tick_us = time_now_us();
    const time_callback_scope inside;
    waits.tick();
}

} // namespace

void time_set_tick(time_tick_fn tick)
{
    waits.tick = tick;
}

uint32_t time_wait_slice_ms(uint32_t left_ms)
{
    // Inside a callback nothing ticks again.
    if (!waits.tick || waits.callbacks)
        return left_ms < uint32_t(TIME_TICK_EVERY_MS) ? left_ms : uint32_t(TIME_TICK_EVERY_MS);
    uint64_t now = time_now_us();
    // A clock set back (a test's virtual one) makes the tick due too.
    if (now < waits.last_tick_us || now - waits.last_tick_us >= TICK_EVERY_US) {
        tick_now();
        now = waits.last_tick_us;
    }
    // With the last tick at 1000000 us and now at 1030400, 69600 us remain, which gives 70 ms.
    // Rounded down, the wait would wake just before the tick is due.
    const uint64_t due_ms = ms_up(waits.last_tick_us + TICK_EVERY_US - now);
    return due_ms < left_ms ? uint32_t(due_ms) : left_ms;
}

void time_wait_us(uint64_t us)
{
    const uint64_t end = time_wait_end_us(us);
    for (uint64_t now = time_now_us(); now < end; now = time_now_us()) {
        const uint64_t left_us = end - now;
        const uint64_t slice_us = uint64_t(time_wait_slice_ms(uint32_t(ms_up(left_us)))) * 1000u;
        // Slices are whole milliseconds: with 1500 us left the slice is 2000 us, and the smaller
        // value keeps the sleep from overshooting.
        time_sleep_us(slice_us < left_us ? slice_us : left_us);
    }
}

void time_wait_ms(uint32_t ms)
{
    time_wait_us(uint64_t(ms) * 1000u);
}

int time_call_ticking(int (*call)(void *arg), void *arg)
{
    if (!waits.tick || waits.callbacks)
        return call(arg);
    std::future<int> done;
    try {
        done = std::async(std::launch::async, call, arg);
    } catch (const std::system_error &) {
        return call(arg); // no thread to spare: the call blocks this one
    }
    // Wakes as soon as the call ends. If a tick throws, the destructor of a future from std::async
    // still waits for the call, so arg stays in use until then.
    while (done.wait_for(std::chrono::milliseconds(time_wait_slice_ms(TIME_TICK_EVERY_MS))) !=
           std::future_status::ready) {
    }
    return done.get();
}

uint64_t time_set_deadline(uint64_t at_us)
{
    const uint64_t previous = waits.deadline_us;
    waits.deadline_us = at_us;
    return previous;
}

time_deadline_scope::time_deadline_scope(int64_t limit_us) : outer_(waits.deadline_us)
{
    if (limit_us < 0)
        return;
    // This may be the outer deadline when that one is earlier, and passed() then goes by it.
    at_us_ = time_wait_end_us(uint64_t(limit_us));
    waits.deadline_us = at_us_;
}

time_outside_wait_scope::time_outside_wait_scope() : deadline_(waits.deadline_us), tick_(waits.tick)
{
    waits.deadline_us = 0;
    waits.tick = nullptr;
}

time_outside_wait_scope::~time_outside_wait_scope()
{
    waits.deadline_us = deadline_;
    waits.tick = tick_;
}

bool time_deadline_scope::passed() const
{
    return at_us_ && time_now_us() >= at_us_;
}

uint64_t time_wait_end_us(uint64_t timeout_us)
{
    const uint64_t now = time_now_us();
    const uint64_t end = now + timeout_us;
    if (!waits.deadline_us || waits.deadline_us >= end)
        return end;
    // A deadline already behind gives now, so the end never lies before the start and callers see
    // nothing left to wait.
    return waits.deadline_us > now ? waits.deadline_us : now;
}

int time_deadline_left_ms(uint32_t *left_ms)
{
    if (!waits.deadline_us)
        return 0;
    *left_ms = time_ms_until(waits.deadline_us);
    return 1;
}

uint32_t time_ms_until(uint64_t end_us)
{
    const uint64_t now = time_now_us();
    if (now >= end_us)
        return 0;
    const uint64_t ms = ms_up(end_us - now);
    return ms > UINT32_MAX ? UINT32_MAX : uint32_t(ms);
}

void time_callback_enter(void)
{
    // A count rather than a flag, so that leaving a nested callback does not end the outer one's
    // mark.
    waits.callbacks++;
}

void time_callback_leave(void)
{
    waits.callbacks--;
}

int time_in_callback(void)
{
    return waits.callbacks > 0 ? 1 : 0;
}
