#include "line_reader.h"

#include "interrupt.h"

#include <printable.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

ssize_t read_next(line_reader *reader)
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

} // namespace

ssize_t read_line(line_reader *reader)
{
    // After an interrupt no line is taken, nor one that it cut short.
    if (interrupt_raised())
        return LINE_END;
    const ssize_t n = read_next(reader);
    return interrupt_raised() ? LINE_END : n;
}

ssize_t check_line(line_reader *reader, const char *line)
{
    reader->number++;
    const size_t length = strlen(line);
    return length < reader->size ? ssize_t(length) : LINE_TOO_LONG;
}

std::string skipped_line_text(const line_reader *reader, ssize_t skipped)
{
    const std::string line = "line #" + std::to_string(reader->number);
    if (skipped == LINE_NOT_TEXT)
        return line + " holds a NUL byte, skipped";
    return line + " longer than " + std::to_string(reader->size - 1) + " characters, skipped";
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
    bool owned;   // closed with the stream; standard input stays open
    bool regular; // a regular file, whose reads never wait
};

descriptor stdin_descriptor = {STDIN_FILENO, false, false};
line_source stdin_source = {nullptr, {}};
int stdin_readers = 0;

void flush_results(void)
{
    fflush(stdout);
}

// Reads a block for the stream: a pipe or a file as much as it holds, a
// terminal the line typed. Only when a read would wait is what was printed
// flushed first, so that a live reader sees each result at once while input
// that is there reads without a write per line; a file never waits.
ssize_t read_descriptor(void *cookie, char *buf, size_t size)
{
    const auto *d = static_cast<descriptor *>(cookie);
    if (!d->regular)
        return interrupt_read(d->fd, buf, size, flush_results);
    while (!interrupt_raised()) {
        const ssize_t n = read(d->fd, buf, size);
        if (n >= 0 || errno != EINTR)
            return n;
    }
    return 0;
}

// Lets the stream give a file back what it read ahead (fflush).
int seek_descriptor(void *cookie, off64_t *offset, int whence)
{
    const auto *d = static_cast<descriptor *>(cookie);
    const off_t at = lseek(d->fd, *offset, whence);
    if (at < 0)
        return -1;
    *offset = at;
    return 0;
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

bool is_regular(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

FILE *open_stream(descriptor *d)
{
    d->regular = is_regular(d->fd);
    FILE *fp = fopencookie(d, "r", {read_descriptor, nullptr, seek_descriptor, close_descriptor});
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

// Whether folder is this process's folder of descriptors, or its thread's.
bool is_descriptor_folder(const std::filesystem::path &folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path at = fs::canonical(folder, error);
    const fs::path process = "/proc/" + std::to_string(getpid());
    return !error && (at == process / "fd" ||
                      at == process / "task" / std::to_string(gettid()) / "fd");
}

// Whether path, through its links, names descriptor 0 of this process
// (/dev/stdin, /dev/fd/0, /proc/self/fd/0, /proc/thread-self/fd/0 and the
// like).
bool names_standard_input(const char *path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path at = path;
    for (int links = 0; links < 40; links++) {
        const fs::path folder = at.has_parent_path() ? at.parent_path() : ".";
        if (at.filename() == "0" && is_descriptor_folder(folder))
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

// Gives a file what was read ahead of the last line taken, so that whoever
// reads standard input next starts there; the second character of a line
// end pair counts as taken. Elsewhere nothing can be given back.
void give_back_unread(line_source *source)
{
    FILE *fp = source->fp;
    if (!stdin_descriptor.regular || ferror(fp))
        return;
    if (const int pending = source->state.pending) {
        const int c = getc(fp);
        if (c != EOF && c != (pending == '\n' ? '\r' : '\n'))
            ungetc(c, fp);
        source->state.pending = 0;
    }
    fflush(fp);
}

} // namespace

line_source *open_line_source(const char *path, bool from_stdin)
{
    if (from_stdin || names_standard_input(path))
        return open_stdin_source();
    // Compared before opening: opening a FIFO waits for a writer, and
    // standard input's writer may be gone.
    struct stat st;
    if (stat(path, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return nullptr;
        }
        if (one_stream_with_stdin(st))
            return open_stdin_source();
    }
    // Opened without waiting, as a FIFO without a writer would in open,
    // where no interrupt is looked at; its reads wait for the writer.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    auto *d = new (std::nothrow) descriptor{fd, true, false};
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
        // was nested in reads on; so does a read error, which was the
        // reader's own. Elsewhere the end is final until the last reader is
        // done.
        const bool last = --stdin_readers == 0;
        if (last)
            give_back_unread(source);
        if (last || ferror(source->fp) || isatty(STDIN_FILENO))
            clearerr(source->fp);
        return;
    }
    fclose(source->fp);
    delete source;
}

std::string line_source_name(const char *path, bool from_stdin)
{
    return from_stdin ? "standard input" : printable(path);
}
