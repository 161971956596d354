// The `version' command: the tool's build identity and, with a receiver,
// its firmware version.
#include "build_info.h"
#include "common/device.h"

#include <cmds.h>
#include <dict.h>
#include <interrupt.h>
#include <logging.h>
#include <printable.h>

#include <wib/version.h>

#include <cstdio>

namespace {

// Build details go out before the receiver is used, so they appear even when the firmware query
// then fails; the options shape only those build lines, and the exit result depends only on the
// receiver part.
const cmd_opt version_options[] = {
    {"pretty", "print version with context", 'p', "pretty"},
    {"date", "print build date", 'd', "date"},
    {"branch", "show the SCM branch", 'b', "branch"},
    {},
};

int version(int, const char **, const cmd *, void *appdata, dictionary *opts)
{
    // With both options given, date wins and pretty has no effect. Neither label ends its line,
    // because the version printed next completes it.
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
    wib::dev_t *dev = static_cast<appdata_priv *>(appdata)->dev;
    // Must precede the null test: start-up leaves dev null after a stream failure, which would
    // otherwise return 0 as if no receiver had been found.
    if (vy_stream_failure_said(dev, __func__))
        return -1;
    if (!dev)
        return 0;
    uint8_t reply[VERSION_SIZE] = {0};
    // An interrupted request still returns -1, but without an error line.
    if (vy_get_version(dev, reply, sizeof reply) != 0) {
        if (!interrupt_raised())
            LOG_E("Error: %s\n", vy_failure_text());
        return -1;
    }
    version_t v;
    version_read(reply, &v);
    printf(" FW Version: v%d.%d.%d\n", v.major_version, v.minor_version, v.patch_version);
    printf("    Git Hash: 0x%08X\n", v.scm_hash);
    printf("    Config:   %s\n", printable(v.type).c_str());
    return 0;
}

const cmd cmd_entry_version = {
    "version", version, "print the version", "usage: version", nullptr, version_options,
};

} // namespace

REGISTER_CMD(version)
