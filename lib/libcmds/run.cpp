/*
 * Runs commands by name: look up the name, parse options into a dictionary, call the handler,
 * delete the dictionary. run_cmds repeats this along one word array, using each handler's result
 * to find the next name. run_cmd_line splits a line into words and hands them to run_cmd, which
 * runs a single command.
 */
#include "cmds.h"
#include "interrupt.h"
#include "printable.h"

#include <dict.h>
#include <logging.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kNoCommand = -40;
constexpr int kNoMemory = -12;
constexpr int kEmptyLine = -22;
constexpr int kInterrupted = -4;

const cmd *lookup(const char *func, const char *name)
{
    const cmd *c = find_cmd(name);
    if (!c)
        LOG_AS(1, "[E]", func, "could not find command '%s'\n", printable(name).c_str());
    else
        LOG_AS(5, "[V]", func, "running command: %s\n", name);
    return c;
}

dictionary *parse_options(const char *func, const cmd *c, int argc, const char **argv, unsigned *carg)
{
    dictionary *opts = cmd_getopt(c, argc, argv, carg);
    if (!opts)
        LOG_AS(1, "[E]", func, "could not create option dictionary\n");
    return opts;
}

} // namespace

int run_cmds(int argc, const char **argv, void *appdata)
{
    unsigned pos = 0;
    while (pos < static_cast<unsigned>(argc)) {
        // Checked between commands only; a handler already running is not stopped from here.
        if (interrupt_raised())
            return kInterrupted;
        const cmd *c = lookup(__func__, argv[pos]);
        if (!c)
            return kNoCommand;
        unsigned carg = pos + 1;
        dictionary *opts = parse_options(__func__, c, argc, argv, &carg);
        if (!opts)
            return kNoMemory;
        // A result of 0 or more counts the words the handler used: with carg 3 and ret 2, the next
        // name is argv[5]. The handler may be offered words that belong to later commands.
        int ret = c->handler(argc - static_cast<int>(carg), argv + carg, c, appdata, opts);
        delete_dict(opts);
        if (ret < 0)
            return static_cast<int>(carg);
        pos = carg + static_cast<unsigned>(ret);
    }
    return 0;
}

int run_cmd(const char *name, int argc, const char **argv, void *appdata)
{
    const cmd *c = lookup(__func__, name);
    if (!c)
        return kNoCommand;
    unsigned carg = 0;
    dictionary *opts = parse_options(__func__, c, argc, argv, &carg);
    if (!opts)
        return kNoMemory;
    int ret = c->handler(argc - static_cast<int>(carg), argv + carg, c, appdata, opts);
    delete_dict(opts);
    // The word count is dropped here, so a negative return means the handler never ran.
    return ret < 0 ? 1 : 0;
}

int run_cmd_line(const char *cmd_line, void *appdata)
{
    // The tokenizer writes NULs into the line and removes backslashes, so it works on a copy.
    char *line = strdup(cmd_line);
    if (!line) {
        LOG_E("could not allocate command line buffer");
        return kNoMemory;
    }
    // The extra zeroed slot keeps a null after the last word even when all CMD_MAX_WORDS are used.
    char **words = static_cast<char **>(calloc(CMD_MAX_WORDS + 1, sizeof(char *)));
    if (!words) {
        LOG_E("could not allocate argv");
        free(line);
        return kNoMemory;
    }
    int count = cmd_tokenize(line, words);
    int ret;
    if (count == 0) {
        LOG_E("command line empty\n");
        ret = kEmptyLine;
    } else {
        ret = run_cmd(words[0], count - 1, const_cast<const char **>(words + 1), appdata);
    }
    // The words point into line, so both stay allocated until the command has returned.
    free(words);
    free(line);
    return ret;
}
