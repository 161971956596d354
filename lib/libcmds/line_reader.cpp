#include "line_reader.h"

#include "interrupt.h"

#include <printable.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

ssize_t read_line(line_reader *reader)
{
    line_source *source = reader->source;
    ssize_t skipped = 0; // LINE_TOO_LONG or LINE_NOT_TEXT once a piece says so
    for (;;) {
        const ssize_t n = fgetline_live(source->fp, reader->buf, reader->size, &source->state);
        if (n == FGETLINE_ERROR)
            return LINE_ERROR;
        if (n < 0 && !skipped)
            return LINE_END;
        if (n > 0 && !skipped && memchr(reader->buf, '\0', size_t(n)))
            skipped = LINE_NOT_TEXT;
        if (n < 0 || !source->state.cut) {
            reader->number++;
            return skipped ? skipped : n;
        }
        skipped = LINE_TOO_LONG;
    }
}

std::string read_error_text(const line_reader *reader, const std::string &name)
{
    const std::string error = strerror(errno);
    std::string text = "could not read " + name;
    if (reader->number > 0)
        text += " after line #" + std::to_string(reader->number);
    return text + ": " + error;
}

bool line_is_blank_or_comment(const char *line)
{
    const char *p = line + strspn(line, " \t");
    return *p == '\0' || *p == '#';
}

namespace {

struct descriptor {
    int fd;
    bool owned; // closed with the stream; standard input stays open
};

// Reads for the stream. When nothing is ready yet, what was printed is
// flushed before the wait, so that a live reader sees each result at once
// while a file reads without a write per line.
ssize_t read_descriptor(void *cookie, char *buf, size_t size)
{
    const int fd = static_cast<descriptor *>(cookie)->fd;
    pollfd ready = {fd, POLLIN, 0};
    if (poll(&ready, 1, 0) == 0)
        fflush(stdout);
    return interrupt_read(fd, buf, size);
}

// An owned descriptor is closed and freed with its stream.
int close_descriptor(void *cookie)
{
    auto *d = static_cast<descriptor *>(cookie);
    if (!d->owned)
        return 0;
    const int rc = close(d->fd);
    delete d;
    return rc;
}

FILE *open_stream(descriptor *d)
{
    FILE *fp = fopencookie(d, "r", {read_descriptor, nullptr, nullptr, close_descriptor});
    if (!fp) {
        const int error = errno;
        close_descriptor(d);
        errno = error;
    }
    return fp;
}

descriptor stdin_descriptor = {STDIN_FILENO, false};
line_source stdin_source = {nullptr, {}};
int stdin_readers = 0;
int shell_reads_stdin = 0; // shells reading it, nested ones included

// The one source of standard input, made at its first use.
line_source *open_stdin_source(void)
{
    if (shell_reads_stdin) {
        errno = EBUSY;
        return nullptr;
    }
    if (!stdin_source.fp && !(stdin_source.fp = open_stream(&stdin_descriptor)))
        return nullptr;
    stdin_readers++;
    return &stdin_source;
}

bool same_file(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

line_source *open_line_source(const char *path, bool from_stdin)
{
    if (from_stdin)
        return open_stdin_source();
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st, input;
    const bool known = fstat(fd, &st) == 0;
    if (known && S_ISDIR(st.st_mode)) {
        close(fd);
        errno = EISDIR;
        return nullptr;
    }
    // /dev/stdin and the like: a second stream would read ahead of the first.
    if (known && fd != STDIN_FILENO && fstat(STDIN_FILENO, &input) == 0 && same_file(st, input)) {
        close(fd);
        return open_stdin_source();
    }
    auto *d = new (std::nothrow) descriptor{fd, true};
    auto *source = new (std::nothrow) line_source{nullptr, {}};
    if (!d || !source) {
        close(fd);
        delete d;
        delete source;
        errno = ENOMEM;
        return nullptr;
    }
    if (!(source->fp = open_stream(d))) {
        delete source;
        return nullptr;
    }
    return source;
}

void close_line_source(line_source *source)
{
    if (source == &stdin_source) {
        // A terminal may give more input after an end of input.
        if (--stdin_readers == 0)
            clearerr(source->fp);
        return;
    }
    fclose(source->fp);
    delete source;
}

bool stdin_lines_open(void)
{
    return stdin_readers > 0;
}

void stdin_shell_reading(bool reading)
{
    shell_reads_stdin += reading ? 1 : -1;
}

std::string line_source_name(const char *path, bool from_stdin)
{
    return from_stdin ? "standard input" : printable(path);
}
