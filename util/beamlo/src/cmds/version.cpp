// The `version' command: the tool's build identity.
#include "build_info.h"

#include <cmds.h>
#include <dict.h>

#include <cstdio>

namespace {

const cmd_opt version_options[] = {
    {"pretty", "print version with context", 'p', "pretty"},
    {"date", "print build date", 'd', "date"},
    {"branch", "show the SCM branch", 'b', "branch"},
    {},
};

int version(int, const char **, const cmd *, void *, dictionary *opts)
{
    if (dict_has_key(opts, "date")) {
        printf("Build Date: %s\n", BEAMLO_BUILD_DATE);
        printf("Version:    ");
    } else if (dict_has_key(opts, "pretty")) {
        printf("Version: ");
    }
    if (dict_has_key(opts, "branch"))
        printf("%s (%s)\n", BEAMLO_VERSION, BEAMLO_BRANCH);
    else
        printf("%s\n", BEAMLO_VERSION);
    return 0;
}

const cmd cmd_entry_version = {
    "version", version, "print the version", "usage: version", nullptr, version_options,
};

} // namespace

REGISTER_CMD(version)
