// Time helpers: a microsecond stopwatch, a timestamp and a date text.
//
// Every wait of the library reads the clock and sleeps through one seam,
// time_set_clock(), so tests can run waits on a virtual clock.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/time.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

// Stopwatch start: monotonic time, so a step of the wall clock cannot
// shorten or lengthen a wait.
void time_start(struct timeval *start);
// Microseconds since start; 0 if the clock reads earlier than start.
uint64_t time_elapsed_us(struct timeval start);
// 1 when at least us microseconds have passed since start, else 0.
int time_has_elapsed_us(struct timeval start, uint64_t us);
// Pause the calling thread.
void time_sleep_us(uint64_t us);
void time_sleep_ms(uint32_t ms);

// Local minutes * 100 + seconds + microseconds / 1e6 (12:34:56.25 -> 3456.25).
float get_tstamp(void);
// Local time of seconds as "%b %d %H:%M %Y"; date_size must be at least 30.
void epoch_to_date(uint32_t seconds, char *date, size_t date_size);

// strptime for runtimes that lack one; compiled everywhere under this name.
char *vy_strptime(const char *s, const char *format, struct tm *tm);

// The clock seam. now_us returns monotonic microseconds, sleep_us pauses.
// Passing null for either restores the system's function.
typedef uint64_t (*time_now_fn)(void);
typedef void (*time_sleep_fn)(uint64_t us);
void time_set_clock(time_now_fn now_us, time_sleep_fn sleep_us);
uint64_t time_now_us(void);

#ifdef _WIN32
#define strptime vy_strptime
#endif

#ifdef __cplusplus
}
#endif
