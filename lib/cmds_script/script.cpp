// The `script' command: runs the command lines of a file or of standard input.
#include <cmds.h>
#include <fgetline.h>
#include <interrupt.h>
#include <logging.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kLineSize = 1024;
// A script may run scripts, but not without end.
constexpr int kMaxDepth = 16;

int depth = 0;

ssize_t read_script(void *cookie, char *buf, size_t size)
{
    return interrupt_read(static_cast<int>(reinterpret_cast<intptr_t>(cookie)), buf, size);
}

int close_script(void *cookie)
{
    return close(static_cast<int>(reinterpret_cast<intptr_t>(cookie)));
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
    cookie_io_functions_t io = {read_script, nullptr, nullptr, from_stdin ? nullptr : close_script};
    FILE *fp = fopencookie(reinterpret_cast<void *>(static_cast<intptr_t>(fd)), "r", io);
    if (!fp && !from_stdin)
        close(fd);
    return fp;
}

// Runs the lines; empty lines and lines starting with '#' are skipped.
int run_lines(FILE *fp, char *buf, const cmd *self, void *appdata)
{
    int lineno = 0;
    ssize_t n;
    while ((n = fgetline(fp, buf, kLineSize)) >= 0 && !interrupt_raised()) {
        lineno++;
        if (n == 0 || buf[0] == '#')
            continue;
        if (run_cmd_line(buf, appdata) != 0) {
            LOG_E("%s: an error occured with line #%d\n", self->name, lineno);
            return -1;
        }
    }
    // The file word is consumed.
    return 1;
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
