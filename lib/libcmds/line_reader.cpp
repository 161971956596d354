#include "line_reader.h"

#include "interrupt.h"

#include <printable.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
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

descriptor stdin_descriptor = {STDIN_FILENO, false};
line_source stdin_source = {nullptr, {}};
int stdin_readers = 0;
int shell_reads_stdin = 0; // shells reading it, nested ones included

// Reads for the stream. When nothing is ready yet, what was printed is
// flushed before the wait, so that a live reader sees each result at once
// while a file reads without a write per line. Under a shell, which reads
// standard input byte by byte itself, standard input's stream reads no
// further ahead either: the shell goes on after the last line taken.
ssize_t read_descriptor(void *cookie, char *buf, size_t size)
{
    const auto *d = static_cast<descriptor *>(cookie);
    pollfd ready = {d->fd, POLLIN, 0};
    if (poll(&ready, 1, 0) == 0)
        fflush(stdout);
    if (d == &stdin_descriptor && shell_reads_stdin)
        size = 1;
    return interrupt_read(d->fd, buf, size);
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

// The one source of standard input, made at its first use.
line_source *open_stdin_source(void)
{
    if (!stdin_source.fp && !(stdin_source.fp = open_stream(&stdin_descriptor)))
        return nullptr;
    stdin_readers++;
    return &stdin_source;
}

// Whether path, through its links, names descriptor 0 of this process
// (/dev/stdin, /dev/fd/0, /proc/self/fd/0 and the like).
bool names_standard_input(const char *path)
{
    namespace fs = std::filesystem;
    const fs::path descriptors = "/proc/" + std::to_string(getpid()) + "/fd";
    std::error_code error;
    fs::path at = path;
    for (int links = 0; links < 40; links++) {
        const fs::path folder = at.has_parent_path() ? at.parent_path() : ".";
        if (at.filename() == "0" && fs::canonical(folder, error) == descriptors)
            return true;
        const fs::path target = fs::read_symlink(at, error);
        if (error)
            return false;
        at = target.is_absolute() ? target : folder / target;
    }
    return false;
}

// Whether an object standard input is open on has one stream of bytes for
// all who open it (a pipe, a FIFO, a terminal, a socket): a second reader
// would take lines from the first. A file or a disk opened anew has an
// offset of its own.
bool one_stream_with_stdin(const struct stat &st)
{
    struct stat input;
    return !S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode) && fstat(STDIN_FILENO, &input) == 0 &&
           st.st_dev == input.st_dev && st.st_ino == input.st_ino;
}

} // namespace

line_source *open_line_source(const char *path, bool from_stdin)
{
    if (from_stdin || names_standard_input(path))
        return open_stdin_source();
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    const bool known = fstat(fd, &st) == 0;
    if (known && S_ISDIR(st.st_mode)) {
        close(fd);
        errno = EISDIR;
        return nullptr;
    }
    if (known && fd != STDIN_FILENO && one_stream_with_stdin(st)) {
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
        // At a terminal an end of input (^D) ends one reader: the reader it
        // was nested in reads on. Elsewhere it is final until the last
        // reader is done.
        if (--stdin_readers == 0 || isatty(STDIN_FILENO))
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
