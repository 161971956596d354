// The `shell' command: reads command lines with line editing and history.
#include <cmds.h>
#include <interrupt.h>

#include <cstdio>
#include <cstdlib>

#include <readline/history.h>
#include <readline/readline.h>

namespace {

const char kPrompt[] = "beamlo.exe $ ";

// Reads one character for readline; an interrupt ends the input.
int getc_until_interrupt(FILE *stream)
{
    unsigned char c;
    return interrupt_read(fileno(stream), &c, 1) == 1 ? c : EOF;
}

int shell_handler(int, const char **, const cmd *, void *appdata, dictionary *)
{
    // readline leaves the signals to the program.
    rl_catch_signals = 0;
    rl_getc_function = getc_until_interrupt;
    for (;;) {
        char *line = readline(kPrompt);
        if (interrupt_raised()) {
            free(line);
            return 0;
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
