// The `script' command: runs the command lines of a file or of standard input.
#include <cmds.h>
#include <fgetline.h>
#include <interrupt.h>
#include <logging.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kLineSize = 1024;
// A script may run scripts, but not without end.
constexpr int kMaxDepth = 16;

int depth = 0;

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
    bool from_stdin = strcmp(argv[0], "-") == 0;
    FILE *fp = from_stdin ? stdin : fopen(argv[0], "r");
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
    if (!from_stdin)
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
