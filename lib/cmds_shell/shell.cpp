// The `shell' command: reads command lines with line editing and history.
#include <cmds.h>
#include <interrupt.h>
#include <line_reader.h>

#include <logging.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
    const ssize_t n = interrupt_read(fileno(stream), &c, 1);
    if (n < 0)
        read_error = errno;
    return n == 1 ? c : EOF;
}

// Marks standard input as the shell's while it lives.
struct stdin_claim {
    stdin_claim() { stdin_shell_reading(true); }
    ~stdin_claim() { stdin_shell_reading(false); }
};

// Line editing reads standard input itself: refused inside a script of
// standard input, whose stream may hold lines read ahead. Readers started
// from the shell (`script -') share nothing it has not read.
int shell_handler(int, const char **, const cmd *self, void *appdata, dictionary *)
{
    if (stdin_lines_open()) {
        LOG_E("%s: not inside a script of standard input: the script may have read lines "
              "ahead of the shell\n",
              self->name);
        return -1;
    }
    const stdin_claim claim;
    // readline leaves the signals to the program.
    rl_catch_signals = 0;
    rl_getc_function = getc_until_interrupt;
    for (;;) {
        // A read error of a shell nested in this one was its own.
        read_error = 0;
        char *line = readline(kPrompt);
        if (interrupt_raised()) {
            free(line);
            return 0;
        }
        if (read_error) {
            // A read error is no end of input; the line it cut is not run.
            free(line);
            printf("\n");
            LOG_E("%s: could not read standard input: %s\n", self->name, strerror(read_error));
            return -1;
        }
        if (!line) {
            printf("\n");
            return 0;
        }
        if (*line) {
            run_cmd_line(line, appdata);
            add_history(line);
        }
        free(line);
        fflush(stdout);
    }
}

const cmd cmd_entry_shell = {
    "shell", shell_handler, "enter into shell mode", "usage: shell", nullptr, nullptr,
};

} // namespace

REGISTER_CMD(shell)
