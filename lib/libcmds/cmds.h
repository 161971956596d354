// Command registry, option parser, command runners and the help command.
//
// Every command is one static cmd record, entered into the registry before
// main runs by a constructor made with REGISTER_CMD. Commands receive the
// words after their options and return how many of them they consumed, or a
// negative value on failure.
#pragma once

#include "list.h"

#include <stddef.h>

struct dictionary;
struct cmd;

typedef int (*cmd_handler_fn)(int argc, const char **argv, const cmd *cmd, void *appdata,
                              dictionary *opts);

// One option; a table of them ends with an all-zero record.
struct cmd_opt {
    const char *name;        // dictionary key when the option is given
    const char *description; // shown by `help <command>'
    char shortopt;           // one-letter form, or 0
    const char *longopt;     // long form without "--", or null
};

struct cmd {
    const char *name;
    cmd_handler_fn handler;
    const char *summary;
    const char *help;
    void *priv;
    const cmd_opt *options; // null when the command takes none
};

struct cmd_mgr {
    list_head node; // first member: a node is its record
    const struct cmd *cmd;
};

// The command of a registry node.
inline const cmd *cmd_of(const list_head *n)
{
    return reinterpret_cast<const cmd_mgr *>(n)->cmd;
}

// The registry, in ascending name order.
extern ll_t registered_cmds;

void _register_cmd(cmd_mgr *rcmd);
const cmd *find_cmd(const char *name);

// Runs commands one after another, each followed by its options and words.
// Returns 0, -40 for an unknown command, -12 when no option dictionary could
// be made, or the position after the failing command's options.
int run_cmds(int argc, const char **argv, void *appdata);
// Runs one command with its options and words: 0, 1 when it failed, or -40/-12.
int run_cmd(const char *name, int argc, const char **argv, void *appdata);
// Tokenizes a line and runs it as one command: as run_cmd, or -22 for an
// empty line, -12 when memory runs out.
int run_cmd_line(const char *cmd_line, void *appdata);

// Parses the option words from *carg on and advances *carg past them.
dictionary *cmd_getopt(const cmd *cmd_entry, int argc, const char **argv, unsigned *carg);
// The text of an option given with a non-empty value ("--name=text"); null
// when it is missing or was given without a value.
const char *cmd_opt_value(dictionary *opts, const char *name);
// The first of count option names that was given, or null.
const char *cmd_first_opt(dictionary *opts, const char *const *names, size_t count);

enum { CMD_MAX_WORDS = 63 };
// Splits line in place into at most CMD_MAX_WORDS words ("\ " is a blank,
// "\\" a backslash); the last one keeps the rest of the line.
int cmd_tokenize(char *line, char **words);

int help(int argc, const char **argv, const cmd *cmd, void *appdata, dictionary *opts);

// Defines the constructor REGFUNC__<word> that registers cmd_entry_<word>.
// It has C linkage so that a static library can force it into the link
// (-Wl,-u,REGFUNC__<word>).
#define REGISTER_CMD(word)                                        \
    extern "C" void REGFUNC__##word(void) __attribute__((constructor)); \
    extern "C" void REGFUNC__##word(void)                         \
    {                                                             \
        static cmd_mgr mgr;                                       \
        mgr.cmd = &cmd_entry_##word;                              \
        _register_cmd(&mgr);                                      \
    }
