// The library's waits on the receiver (reply waits, drains, sleeps): each
// is cut into slices and calls the calling thread's tick whenever
// TIME_TICK_EVERY_MS have passed since its last one, and none lasts past
// the thread's wait deadline. Ticks and deadlines belong to the thread
// that set them.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Often enough for a window to stay fluid while it waits.
enum { TIME_TICK_EVERY_MS = 100 };

typedef void (*time_tick_fn)(void);

// Sets the tick of the calling thread's waits; null for none.
void time_set_tick(time_tick_fn tick);
// For a wait with left_ms to go: calls the tick when one is due
// (TIME_TICK_EVERY_MS after the last) and returns how long to wait before
// the next is due, at most left_ms. Without a tick, or inside a callback,
// slices are of TIME_TICK_EVERY_MS and nothing is called.
uint32_t time_wait_slice_ms(uint32_t left_ms);

// Sleeps, ticking as above; ends early at the deadline.
void time_wait_ms(uint32_t ms);
void time_wait_us(uint64_t us);

// Runs call(arg) and returns its result. With a tick on the calling thread
// (outside a callback) the call runs on a helper thread while this one
// ticks, so a call that blocks (a USB transfer) keeps the ticks coming.
int time_call_ticking(int (*call)(void *arg), void *arg);

// The wait deadline of the calling thread, in time_now_us() microseconds;
// 0 for none. Returns the one it replaces.
uint64_t time_set_deadline(uint64_t at_us);
// End of a wait of timeout_us from now, brought forward to the deadline.
uint64_t time_wait_end_us(uint64_t timeout_us);
// 1 with *left_ms set to the milliseconds left to the deadline (0 once it
// has passed) when there is one, else 0.
int time_deadline_left_ms(uint32_t *left_ms);
// Milliseconds from now to end_us, rounded up; 0 once it has passed.
uint32_t time_ms_until(uint64_t end_us);

// Callbacks run for a caller (the tick, progress): while one runs on the
// calling thread, time_in_callback() is 1. The tick is marked by itself.
void time_callback_enter(void);
void time_callback_leave(void);
int time_in_callback(void);

#ifdef __cplusplus
}

// Marks a callback running on the calling thread for as long as it lives,
// however the callback ends (a throw included).
class time_callback_scope {
public:
    time_callback_scope() { time_callback_enter(); }
    ~time_callback_scope() { time_callback_leave(); }
    time_callback_scope(const time_callback_scope &) = delete;
    time_callback_scope &operator=(const time_callback_scope &) = delete;
};

// The calling thread's wait deadline limit_us from now (an earlier one in
// force is kept) for as long as it lives; the one before it is restored on
// every way out. A negative limit sets none.
class time_deadline_scope {
public:
    explicit time_deadline_scope(int64_t limit_us);
    ~time_deadline_scope() { time_set_deadline(outer_); }
    time_deadline_scope(const time_deadline_scope &) = delete;
    time_deadline_scope &operator=(const time_deadline_scope &) = delete;
    // Whether the deadline set here has passed.
    bool passed() const;

private:
    uint64_t outer_;
    uint64_t at_us_ = 0; // 0: none set here
};

// A stretch that runs outside the caller's wait (a clean-up after a limit
// or a throw): no wait deadline and no tick while it lives, so its own
// time-outs apply and no callback can break into it; both are restored on
// every way out.
class time_outside_wait_scope {
public:
    time_outside_wait_scope();
    ~time_outside_wait_scope();
    time_outside_wait_scope(const time_outside_wait_scope &) = delete;
    time_outside_wait_scope &operator=(const time_outside_wait_scope &) = delete;

private:
    uint64_t deadline_;
    time_tick_fn tick_;
};
#endif
