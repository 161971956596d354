// The `script' command: runs the command lines of a file or of standard input.
#include <cmds.h>
#include <interrupt.h>
#include <line_reader.h>
#include <logging.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t kLineSize = 1024;
// A script may run scripts, but not without end.
constexpr int kMaxDepth = 16;

int depth = 0;

// Runs the lines; lines of blanks and comments (first character other than
// a blank '#') are skipped. A line too long for the buffer or holding a NUL
// byte is skipped too, the rest runs, and the script then fails. A read
// error ends the script with a failure; the line it cut short is not run.
int run_lines(line_source *source, char *buf, const cmd *self, void *appdata,
              const std::string &name)
{
    line_reader reader = {source, buf, kLineSize, 0};
    bool skipped = false;
    ssize_t n;
    while ((n = read_line(&reader)) != LINE_END && !interrupt_raised()) {
        if (n == LINE_ERROR) {
            LOG_E("%s: %s\n", self->name, read_error_text(&reader, name).c_str());
            return -1;
        }
        if (n == LINE_TOO_LONG) {
            LOG_E("%s: line #%d longer than %zu characters, skipped\n", self->name, reader.number,
                  kLineSize - 1);
            skipped = true;
            continue;
        }
        if (n == LINE_NOT_TEXT) {
            LOG_E("%s: line #%d holds a NUL byte, skipped\n", self->name, reader.number);
            skipped = true;
            continue;
        }
        if (line_is_blank_or_comment(buf))
            continue;
        const int rc = run_cmd_line(buf, appdata);
        // What the line printed shows before the next line runs, which may
        // wait on the receiver.
        fflush(stdout);
        if (rc != 0) {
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
    const bool from_stdin = strcmp(argv[0], "-") == 0;
    line_source *source = open_line_source(argv[0], from_stdin);
    if (!source) {
        log_perror("could not open script file");
        return -1;
    }
    int ret = -1;
    if (char *buf = static_cast<char *>(malloc(kLineSize))) {
        depth++;
        ret = run_lines(source, buf, self, appdata, line_source_name(argv[0], from_stdin));
        depth--;
        free(buf);
    } else {
        log_perror("could not allocate line buffer");
    }
    close_line_source(source);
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
