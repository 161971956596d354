/*
 * Measures and waits through two function pointers, clock_now and clock_sleep, which
 * time_set_clock replaces. time_start stores a reading as a timeval that time_elapsed_us later
 * subtracts from a new one, so both must come from the same clock. get_tstamp and epoch_to_date
 * work on wall-clock time and bypass the pointers.
 */
#include "timelib.h"

#include "logging.h"

#include <cerrno>

namespace {

uint64_t system_now_us()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

void system_sleep_us(uint64_t us)
{
    struct timespec ts;
    ts.tv_sec = time_t(us / 1000000u);
    ts.tv_nsec = long(us % 1000000u) * 1000;
    // An interrupted nanosleep writes the time left into ts, so the next round sleeps only the
    // rest.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

time_now_fn clock_now = system_now_us;
time_sleep_fn clock_sleep = system_sleep_us;

} // namespace

void time_set_clock(time_now_fn now_us, time_sleep_fn sleep_us)
{
    clock_now = now_us ? now_us : system_now_us;
    clock_sleep = sleep_us ? sleep_us : system_sleep_us;
}

uint64_t time_now_us(void)
{
    return clock_now();
}

void time_start(struct timeval *start)
{
    const uint64_t now = clock_now();
    start->tv_sec = time_t(now / 1000000u);
    start->tv_usec = suseconds_t(now % 1000000u);
}

uint64_t time_elapsed_us(struct timeval start)
{
    const uint64_t begin = uint64_t(start.tv_sec) * 1000000u + uint64_t(start.tv_usec);
    const uint64_t now = clock_now();
    // Unsigned subtraction would wrap to a huge value and end a wait at once.
    return now > begin ? now - begin : 0;
}

int time_has_elapsed_us(struct timeval start, uint64_t us)
{
    return time_elapsed_us(start) >= us ? 1 : 0;
}

void time_sleep_us(uint64_t us)
{
    clock_sleep(us);
}

void time_sleep_ms(uint32_t ms)
{
    // Widened before multiplying: more than 4294967 ms would overflow 32 bits.
    clock_sleep(uint64_t(ms) * 1000u);
}

float get_tstamp(void)
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm local;
    time_t secs = tv.tv_sec;
    localtime_r(&secs, &local);
    return float(local.tm_min * 100 + local.tm_sec) + float(tv.tv_usec) / 1000000.0f;
}

void epoch_to_date(uint32_t seconds, char *date, size_t date_size)
{
    if (!date) {
        LOG_E("pointer to string invalid\n");
        return;
    }
    if (date_size < 30) {
        LOG_E("date string not large enough\n");
        return;
    }
    const time_t t = time_t(seconds);
    struct tm local;
    localtime_r(&t, &local);
    strftime(date, date_size, "%b %d %H:%M %Y", &local);
}
