/*
 * Turns the leading words that start with '-' into dictionary entries keyed by the option's name
 * field, so a handler finds an option the same way whichever form was typed. cmd_getopt moves the
 * caller's index past those words and leaves it at the first plain word. An option missing from
 * the command's table is only logged, and parsing goes on.
 */
#include "cmds.h"
#include "printable.h"

#include <dict.h>
#include <logging.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// "--name[=value]": stores the matching option's key with the value text
// (NUL included) or with no value.
void parse_long(const cmd *cmd_entry, const char *word, dictionary *opts)
{
    char *copy = strdup(word);
    if (!copy) {
        LOG_E("%s\n", strerror(errno));
        return;
    }
    char *value = strchr(copy, '=');
    if (value)
        *value++ = '\0';
    // For "--out=x" copy is now "--out", name is "out" and value is "x"; the warning below prints
    // copy, so it shows the dashes but not the value.
    const char *name = copy + 2;
    for (const cmd_opt *o = cmd_entry->options; o && o->name; o++) {
        if (!o->longopt || strcmp(o->longopt, name) != 0)
            continue;
        if (value)
            dict_add_key(opts, o->name, value, strlen(value) + 1);
        else
            dict_add_key(opts, o->name, nullptr, 0);
        free(copy);
        return;
    }
    LOG_W("`%s' doesn not take '%s' option\n", cmd_entry->name, printable(copy).c_str());
    free(copy);
}

// "-abc": each letter is one option without value.
void parse_short(const cmd *cmd_entry, const char *word, dictionary *opts)
{
    for (const char *c = word + 1; *c; c++) {
        const cmd_opt *o = cmd_entry->options;
        while (o && o->name && o->shortopt != *c)
            o++;
        if (o && o->name)
            dict_add_key(opts, o->name, nullptr, 0);
        else
            LOG_W("`%s' doesn not take '-%s' option\n", cmd_entry->name, printable(c, 1).c_str());
    }
}

} // namespace

dictionary *cmd_getopt(const cmd *cmd_entry, int argc, const char **argv, unsigned *carg)
{
    dictionary *opts = new_dict();
    if (!opts)
        return nullptr;
    while (*carg < static_cast<unsigned>(argc) && argv[*carg][0] == '-') {
        const char *word = argv[*carg];
        // A lone "-" is not consumed: it stays as a word for the command, as in `script -'.
        if (word[1] == '\0') {
            LOG_V("single -, stopping\n");
            break;
        }
        LOG_V("opt: %s, carg = %d\n", printable(word).c_str(), *carg);
        if (word[1] == '-')
            parse_long(cmd_entry, word, opts);
        else
            parse_short(cmd_entry, word, opts);
        ++*carg;
    }
    return opts;
}

const char *cmd_opt_value(dictionary *opts, const char *name)
{
    size_t size = 0;
    const char *v = static_cast<const char *>(dict_value_for_key(opts, name, &size));
    // "--name=" is stored with size 1, the NUL alone, so it counts as no value.
    return v && size > 1 && v[0] ? v : nullptr;
}

const char *cmd_first_opt(dictionary *opts, const char *const *names, size_t count)
{
    // The order of names decides, not the order typed.
    for (size_t i = 0; i < count; i++)
        if (dict_has_key(opts, names[i]))
            return names[i];
    return nullptr;
}
