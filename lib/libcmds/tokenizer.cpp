#include "cmds.h"
#include "printable.h"

#include <logging.h>

#include <cstring>

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// Removes the character before p; p then holds the next character.
void drop_previous(char *p)
{
    memmove(p - 1, p, strlen(p) + 1);
}

} // namespace

int cmd_tokenize(char *line, char **words)
{
    int count = 0;
    bool escaped = false;
    bool at_start = true;
    char *p = line;
    while (*p && count < CMD_MAX_WORDS) {
        char c = *p;
        if (is_blank(c) && !escaped) {
            *p++ = '\0';
            at_start = true;
            continue;
        }
        if (at_start) {
            words[count++] = p;
            at_start = false;
        }
        if (escaped && (is_blank(c) || c == '\\')) {
            drop_previous(p); // the escaped character moves back onto the backslash
            escaped = false;
            continue;
        }
        if (escaped)
            LOG_W("invalid escape character: %s\n", printable(&c, 1).c_str());
        escaped = !escaped && c == '\\';
        p++;
    }
    return count;
}
