// The `shell' command: reads command lines, with line editing and history
// at a terminal.
#include <cmds.h>
#include <interrupt.h>
#include <line_reader.h>

#include <logging.h>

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
    const ssize_t n = interrupt_read(fileno(stream), &c, 1);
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

// At a terminal: line editing, which reads the terminal itself; readers
// started from the shell (`script -') take the lines typed after theirs,
// one line per read.
int edit_lines(const cmd *self, void *appdata)
{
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
            // The line a read error cut is not run.
            free(line);
            return read_failed(self, read_error);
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

// Reads one whole line, however long, into line: its length, LINE_END or
// LINE_ERROR (errno says why; the line it cut is dropped).
ssize_t read_whole_line(line_source *source, std::string *line)
{
    char piece[1024];
    line->clear();
    for (;;) {
        const ssize_t n = fgetline_live(source->fp, piece, sizeof piece, &source->state);
        if (n == FGETLINE_ERROR)
            return LINE_ERROR;
        if (n < 0)
            return line->empty() ? LINE_END : ssize_t(line->size());
        line->append(piece, size_t(n));
        if (!source->state.cut)
            return ssize_t(line->size());
    }
}

// Elsewhere there is nothing to edit: the shell reads standard input's
// shared stream, in blocks, and the readers it starts go on with the same
// stream. Each line is shown after the prompt, as line editing shows it.
int read_stream_lines(const cmd *self, void *appdata)
{
    line_source *source = open_line_source(nullptr, true);
    if (!source)
        return read_failed(self, errno);
    int ret = 0;
    std::string line;
    for (;;) {
        printf("%s", kPrompt);
        const ssize_t n = read_whole_line(source, &line);
        if (interrupt_raised())
            break;
        if (n == LINE_ERROR) {
            ret = read_failed(self, errno);
            break;
        }
        if (n == LINE_END) {
            printf("\n");
            break;
        }
        printf("%s\n", line.c_str());
        if (n > 0)
            run_cmd_line(line.c_str(), appdata);
        fflush(stdout);
    }
    close_line_source(source);
    return ret;
}

int shell_handler(int, const char **, const cmd *self, void *appdata, dictionary *)
{
    return isatty(STDIN_FILENO) ? edit_lines(self, appdata) : read_stream_lines(self, appdata);
}

const cmd cmd_entry_shell = {
    "shell", shell_handler, "enter into shell mode", "usage: shell", nullptr, nullptr,
};

} // namespace

REGISTER_CMD(shell)
