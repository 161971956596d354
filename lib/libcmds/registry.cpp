/*
 * Keeps commands in one circular list sorted by name; the head holds no command and marks where
 * both walks end.
 */
#include "cmds.h"

#include <cstring>

// Constant-initialised, so constructors may register in any order.
ll_t registered_cmds = {&registered_cmds, &registered_cmds};

// An equal name also stops the walk, so a later duplicate goes in front and is the one find_cmd
// returns.
void _register_cmd(cmd_mgr *rcmd)
{
    list_head *pos = registered_cmds.next;
    while (pos != &registered_cmds && strcmp(rcmd->cmd->name, cmd_of(pos)->name) > 0)
        pos = pos->next;
    list_add_before(&rcmd->node, pos);
}

const cmd *find_cmd(const char *name)
{
    for (const list_head *n = registered_cmds.next; n != &registered_cmds; n = n->next)
        if (strcmp(cmd_of(n)->name, name) == 0)
            return cmd_of(n);
    return nullptr;
}
