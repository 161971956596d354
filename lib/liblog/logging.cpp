#include "logging.h"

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
    fflush(stdout);
    va_list args;
    va_start(args, format);
    vfprintf(logfds[level], format, args);
    va_end(args);
}

void log_perror(const char *text)
{
    fflush(stdout);
    perror(text);
}
