/*
 * Swaps stdout for a stream whose writes go through write_out, which keeps the first errno and
 * whether the last block ended in a newline. The other functions flush that stream or read this
 * shared state. Before std_output_watch the state keeps its initial values, so no error and no
 * open line are reported.
 */
#include "std_output.h"

#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FILE *unwatched = stdout;
bool watched = false;
bool line_open = false; // the last byte written was no line end
int first_error = 0;
bool reader_left = false; // first_error is the reader found gone, no write

// Writes the whole block to descriptor 1; a failure is kept and fails the
// stream's write.
ssize_t write_out(void *, const char *buf, size_t size)
{
    // write may take only part of the block, so the loop goes on from done.
    for (size_t done = 0; done < size;) {
        const ssize_t n = write(STDOUT_FILENO, buf + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (!first_error)
                first_error = n < 0 ? errno : EIO;
            return -1;
        }
        done += size_t(n);
    }
    if (size)
        line_open = buf[size - 1] != '\n';
    return ssize_t(size);
}

bool same_object(int a, int b)
{
    struct stat sa, sb;
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

} // namespace

int std_output_watch(void)
{
    FILE *fp = fopencookie(nullptr, "w", {nullptr, write_out, nullptr, nullptr});
    if (!fp)
        return -1;
    setvbuf(fp, nullptr, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, BUFSIZ);
    // Text still buffered in the old stream goes out ahead of the new one's.
    fflush(stdout);
    unwatched = stdout;
    stdout = fp;
    watched = true;
    return 0;
}

void std_output_end_line(void)
{
    if (!watched || !line_open || !same_object(STDOUT_FILENO, STDERR_FILENO))
        return;
    putc('\n', stdout);
    fflush(stdout);
}

int std_output_error(void)
{
    fflush(stdout);
    return first_error;
}

int std_output_lost(void)
{
    return first_error;
}

int std_output_reader_gone(void)
{
    // With no events asked for, poll still reports POLLERR and POLLHUP; the zero timeout makes it
    // return at once.
    pollfd p = {STDOUT_FILENO, 0, 0};
    if (watched && !first_error && poll(&p, 1, 0) == 1 && (p.revents & (POLLERR | POLLHUP))) {
        first_error = EPIPE;
        reader_left = true;
    }
    return first_error;
}

int std_output_reader_left(void)
{
    return reader_left;
}

FILE *std_output_unwatched(void)
{
    return unwatched;
}
