#include "logging.h"

#include "std_output.h"

#include <cerrno>

#include <cstdarg>
#include <cstdio>

namespace {

constexpr int kMaxLevel = 5;

int loglevel = 2;
FILE *logfds[kMaxLevel + 1];

__attribute__((constructor)) void _init_logging()
{
    for (FILE *&fd : logfds)
        fd = stderr;
}

} // namespace

void set_loglevel(int level)
{
    loglevel = level > kMaxLevel ? kMaxLevel : level;
}

int get_loglevel(void)
{
    return loglevel;
}

void _log(int level, const char *format, ...)
{
    // Only the five defined levels have a stream.
    if (level < 1 || level > kMaxLevel || level > loglevel)
        return;
    // The flush may fail and set errno: the caller's stays.
    const int error = errno;
    fflush(stdout);
    std_output_end_line();
    va_list args;
    va_start(args, format);
    vfprintf(logfds[level], format, args);
    va_end(args);
    errno = error;
}

void log_perror(const char *text)
{
    // The error named is the caller's, not the flush's.
    const int error = errno;
    fflush(stdout);
    std_output_end_line();
    errno = error;
    perror(text);
    errno = error;
}
