// The `shell' command: reads command lines, with line editing and history
// at a terminal.
#include <cmds.h>
#include <interrupt.h>
#include <line_reader.h>
#include <nesting.h>

#include <logging.h>
#include <std_output.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include <readline/history.h>
#include <readline/readline.h>

namespace {

const char kPrompt[] = "beamlo.exe $ ";

// The errno of a failed read of the input, or 0.
int read_error = 0;

// Reads one character for readline; an interrupt ends the input, and so
// does a read error, which is kept in read_error.
int getc_until_interrupt(FILE *stream)
{
    unsigned char c;
    const ssize_t n = interrupt_read(fileno(stream), &c, 1, nullptr);
    if (n < 0)
        read_error = errno;
    return n == 1 ? c : EOF;
}

// A read error is no end of input: the shell fails, saying so.
int read_failed(const cmd *self, int error)
{
    printf("\n");
    LOG_AS(1, "[E]", "shell_handler", "%s: could not read standard input: %s\n", self->name,
           strerror(error));
    return -1;
}

// A line the line reader's rules skip is named; the shell reads on.
void say_skipped(const cmd *self, const line_reader *reader, ssize_t skipped)
{
    LOG_AS(1, "[E]", "shell_handler", "%s: %s\n", self->name,
           skipped_line_text(reader, skipped).c_str());
}

// At a terminal: line editing, which reads the terminal itself; readers
// started from the shell (`script -') take the lines typed after theirs,
// one line per read. What line editing writes is no result: it goes to
// standard output past the watch, and leaves no line of results open.
int edit_lines(const cmd *self, void *appdata)
{
    // readline leaves the signals to the program.
    rl_catch_signals = 0;
    rl_getc_function = getc_until_interrupt;
    rl_outstream = std_output_unwatched();
    line_reader lines = {nullptr, nullptr, LINE_SIZE, 0};
    for (;;) {
        // A read error of a shell nested in this one was its own.
        read_error = 0;
        char *line = readline(kPrompt);
        if (interrupt_raised()) {
            free(line);
            return 0;
        }
        if (read_error) {
            // The line a read error cut is not run.
            free(line);
            return read_failed(self, read_error);
        }
        if (!line) {
            printf("\n");
            return 0;
        }
        const ssize_t n = check_line(&lines, line);
        if (n == LINE_TOO_LONG) {
            say_skipped(self, &lines, n);
        } else if (n > 0) {
            run_cmd_line(line, appdata);
            add_history(line);
        }
        free(line);
        fflush(stdout);
    }
}

// Elsewhere there is nothing to edit: the shell reads standard input's
// shared stream, in blocks, with the line reader's rules, and the readers
// it starts go on with the same stream. Each line is shown after the
// prompt, as line editing shows it; a line skipped is not.
int read_stream_lines(const cmd *self, void *appdata)
{
    line_source *source = open_line_source(nullptr, true);
    if (!source)
        return read_failed(self, errno);
    char buf[LINE_SIZE];
    line_reader reader = {source, buf, sizeof buf, 0};
    int ret = 0;
    while (!interrupt_raised()) {
        printf("%s", kPrompt);
        const ssize_t n = read_line(&reader);
        if (n == LINE_ERROR) {
            ret = read_failed(self, errno);
            break;
        }
        if (n == LINE_END) {
            if (!interrupt_raised())
                printf("\n");
            break;
        }
        if (n < 0) {
            printf("\n");
            say_skipped(self, &reader, n);
            continue;
        }
        printf("%s\n", buf);
        if (n > 0)
            run_cmd_line(buf, appdata);
        fflush(stdout);
    }
    close_line_source(source);
    return ret;
}

int shell_handler(int, const char **, const cmd *self, void *appdata, dictionary *)
{
    if (!cmd_reader_enter()) {
        LOG_AS(1, "[E]", "shell_handler", "%s: scripts nested too deeply\n", self->name);
        return -1;
    }
    const int ret = isatty(STDIN_FILENO) ? edit_lines(self, appdata) : read_stream_lines(self, appdata);
    cmd_reader_leave();
    return ret;
}

const cmd cmd_entry_shell = {
    "shell", shell_handler, "enter into shell mode", "usage: shell", nullptr, nullptr,
};

} // namespace

REGISTER_CMD(shell)
