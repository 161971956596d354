/*
 * One process-wide counter tracks the readers now open; a refused enter leaves it unchanged, so
 * leave belongs only after a successful enter.
 */
#include "nesting.h"

namespace {

constexpr int kMaxDepth = 16;

int depth = 0;

} // namespace

bool cmd_reader_enter(void)
{
    if (depth >= kMaxDepth)
        return false;
    depth++;
    return true;
}

void cmd_reader_leave(void)
{
    depth--;
}
