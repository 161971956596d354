// The `script' command: runs the command lines of a file or of standard input.
#include <cmds.h>
#include <line_reader.h>
#include <logging.h>
#include <nesting.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Runs the lines; lines of blanks and comments (first character other than
// a blank '#') are skipped. A line too long for the buffer or holding a NUL
// byte is skipped too, the rest runs, and the script then fails. A read
// error ends the script with a failure; the line it cut short is not run.
int run_lines(line_source *source, char *buf, const cmd *self, void *appdata,
              const std::string &name)
{
    line_reader reader = {source, buf, LINE_SIZE, 0};
    bool skipped = false;
    ssize_t n;
    while ((n = read_line(&reader)) != LINE_END) {
        if (n == LINE_ERROR) {
            LOG_E("%s: %s\n", self->name, read_error_text(&reader, name).c_str());
            return -1;
        }
        if (n < 0) {
            LOG_E("%s: %s\n", self->name, skipped_line_text(&reader, n).c_str());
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
    if (!cmd_reader_enter()) {
        LOG_E("%s: scripts nested too deeply\n", self->name);
        return -1;
    }
    int ret = -1;
    const bool from_stdin = strcmp(argv[0], "-") == 0;
    if (line_source *source = open_line_source(argv[0], from_stdin)) {
        if (char *buf = static_cast<char *>(malloc(LINE_SIZE))) {
            ret = run_lines(source, buf, self, appdata, line_source_name(argv[0], from_stdin));
            free(buf);
        } else {
            log_perror("could not allocate line buffer");
        }
        close_line_source(source);
    } else {
        log_perror("could not open script file");
    }
    cmd_reader_leave();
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
