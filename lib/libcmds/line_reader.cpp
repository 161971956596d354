#include "line_reader.h"

#include "interrupt.h"

#include <printable.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

ssize_t read_line(line_reader *reader)
{
    bool too_long = false;
    for (;;) {
        const ssize_t n = fgetline_live(reader->fp, reader->buf, reader->size, &reader->state);
        if (n == FGETLINE_ERROR)
            return LINE_ERROR;
        if (n < 0)
            return too_long ? LINE_TOO_LONG : LINE_END;
        if (!too_long)
            reader->number++;
        if (!reader->state.cut)
            return too_long ? LINE_TOO_LONG : n;
        too_long = true;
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

struct line_source {
    int fd;
    bool owned; // closed with the stream; standard input stays open
};

ssize_t read_source(void *cookie, char *buf, size_t size)
{
    return interrupt_read(static_cast<line_source *>(cookie)->fd, buf, size);
}

int close_source(void *cookie)
{
    auto *source = static_cast<line_source *>(cookie);
    const int rc = source->owned ? close(source->fd) : 0;
    delete source;
    return rc;
}

} // namespace

FILE *open_line_source(const char *path, bool from_stdin)
{
    int fd = from_stdin ? STDIN_FILENO : open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (!from_stdin && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        errno = EISDIR;
        return nullptr;
    }
    auto *source = new (std::nothrow) line_source{fd, !from_stdin};
    if (!source) {
        if (!from_stdin)
            close(fd);
        errno = ENOMEM;
        return nullptr;
    }
    FILE *fp = fopencookie(source, "r", {read_source, nullptr, nullptr, close_source});
    if (!fp) {
        const int error = errno;
        close_source(source);
        errno = error;
    }
    return fp;
}

std::string line_source_name(const char *path, bool from_stdin)
{
    return from_stdin ? "standard input" : printable(path);
}
