// The `script' command: runs the command lines of a file or of standard input.
#include <cmds.h>
#include <interrupt.h>
#include <line_reader.h>
#include <logging.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kLineSize = 1024;
// A script may run scripts, but not without end.
constexpr int kMaxDepth = 16;

int depth = 0;

// The script's descriptor.
struct script_source {
    int fd;
    bool owned; // closed with the stream; standard input stays open
};

ssize_t read_script(void *cookie, char *buf, size_t size)
{
    return interrupt_read(static_cast<script_source *>(cookie)->fd, buf, size);
}

int close_script(void *cookie)
{
    auto *source = static_cast<script_source *>(cookie);
    const int rc = source->owned ? close(source->fd) : 0;
    delete source;
    return rc;
}

// A stream over the script whose reads stop at an interrupt; standard input
// is read the same way but stays open.
FILE *open_script(const char *word)
{
    bool from_stdin = strcmp(word, "-") == 0;
    int fd = from_stdin ? STDIN_FILENO : open(word, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (!from_stdin && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        errno = EISDIR;
        return nullptr;
    }
    auto *source = new (std::nothrow) script_source{fd, !from_stdin};
    if (!source) {
        if (!from_stdin)
            close(fd);
        errno = ENOMEM;
        return nullptr;
    }
    FILE *fp = fopencookie(source, "r", {read_script, nullptr, nullptr, close_script});
    if (!fp) {
        const int error = errno;
        close_script(source);
        errno = error;
    }
    return fp;
}

// Runs the lines; empty lines and lines starting with '#' are skipped. A
// line too long for the buffer is skipped too, the rest runs, and the script
// then fails.
int run_lines(FILE *fp, char *buf, const cmd *self, void *appdata)
{
    line_reader reader = {fp, buf, kLineSize, 0};
    bool skipped = false;
    ssize_t n;
    while ((n = read_line(&reader)) != LINE_END && !interrupt_raised()) {
        if (n == LINE_TOO_LONG) {
            LOG_E("%s: line #%d longer than %zu characters, skipped\n", self->name, reader.number,
                  kLineSize - 1);
            skipped = true;
            continue;
        }
        if (n == 0 || buf[0] == '#')
            continue;
        if (run_cmd_line(buf, appdata) != 0) {
            LOG_E("%s: an error occured with line #%d\n", self->name, reader.number);
            return -1;
        }
    }
    // On success the file word is consumed.
    return skipped ? -1 : 1;
}

int script_handler(int argc, const char **argv, const cmd *self, void *appdata, dictionary *)
{
    if (argc < 1) {
        LOG_E("%s: no file specified\n", self->name);
        return -1;
    }
    if (depth >= kMaxDepth) {
        LOG_E("%s: scripts nested too deeply\n", self->name);
        return -1;
    }
    FILE *fp = open_script(argv[0]);
    if (!fp) {
        perror("could not open script file");
        return -1;
    }
    int ret = -1;
    if (char *buf = static_cast<char *>(malloc(kLineSize))) {
        depth++;
        ret = run_lines(fp, buf, self, appdata);
        depth--;
        free(buf);
    } else {
        perror("could not allocate line buffer");
    }
    fclose(fp);
    return ret;
}

const cmd cmd_entry_script = {
    "script",
    script_handler,
    "run a command script",
    "usage: script <file>\n  a - for <file> will read from stdin",
    nullptr,
    nullptr,
};

} // namespace

REGISTER_CMD(script)
