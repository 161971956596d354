/*
 * Prints the list of registered commands or, given a name, that command's help text and option
 * table. It finds commands through the same registry that it enters itself into.
 */
#include "cmds.h"
#include "printable.h"

#include <logging.h>

#include <cstdio>

namespace {

constexpr int kNameColumn = 14;

void print_option(const cmd_opt *o)
{
    printf("  ");
    // Each form fills 19 columns so that the descriptions line up: 4 + 2 + 13 with both names, 2 +
    // 17 with one.
    if (o->shortopt && o->longopt)
        printf("-%c, --%-13s", o->shortopt, o->longopt);
    else if (o->shortopt)
        printf("-%c                 ", o->shortopt);
    else
        printf("--%-17s", o->longopt ? o->longopt : "");
    printf("  %s\n", o->description);
}

void print_command_list(void)
{
    printf("Commands:\n");
    // The list is circular: coming back to its head ends the walk.
    for (const list_head *n = registered_cmds.next; n != &registered_cmds; n = n->next) {
        const cmd *c = cmd_of(n);
        printf("  %-*s %s\n", kNameColumn, c->name, c->summary);
    }
}

} // namespace

int help(int argc, const char **argv, const cmd *self, void *, dictionary *)
{
    if (argc == 0) {
        print_command_list();
        return 0;
    }
    const cmd *c = find_cmd(argv[0]);
    if (!c) {
        LOG_E("%s: command `%s' not found.\n", self->name, printable(argv[0]).c_str());
        return -1;
    }
    printf("Help for `%s' command:\n", c->name);
    printf("%s\n", c->help);
    if (c->options) {
        printf("OPTIONS:\n");
        for (const cmd_opt *o = c->options; o->name; o++)
            print_option(o);
    }
    // Words after the first are ignored but count as consumed, so run_cmds does not take them for
    // further commands.
    return argc;
}

namespace {

const cmd cmd_entry_help = {
    "help",
    help,
    "Show this help. Also try `help <command>`",
    "usage: help [command]\n"
    "  `help' with no arguments will show a list of all commands.\n"
    "  `help <command>' will show a detailed help for `command'",
    nullptr,
    nullptr,
};

} // namespace

REGISTER_CMD(help)
