/*
 * Turns a receiver's state and version into a newly built command table. determine_iface sends
 * fw_state 1 to the bootloader choice and other states to the firmware choice; each picks a
 * builder by major, then minor, and hands back what the builder returns. Null therefore means
 * either an unsupported version or a failed builder, and callers must test for it. vy_build_iface
 * asks the replaceable factory first, the one piece of changeable state kept here.
 */
#include "determine_iface.h"

#include <stdlib.h>

#include "bootloader/bootloader.h"
#include "firmware/firmware.h"
#include "logging.h"
#include "vyrel_seam.h"

typedef vy_iface_t *(*builder_fn)(void);

vy_iface_t *vy_iface_alloc(void)
{
    // Zero filling matters: the dispatch code takes a null member as an operation the device
    // lacks, so a builder need set only what it supports.
    return static_cast<vy_iface_t *>(calloc(1, sizeof(vy_iface_t)));
}

static vy_iface_t *bootloader_table(int major, int minor)
{
    switch (major) {
    case 1:
        LOG_D("initializing btldr ver1\n");
        return vy_bl_ver1_init();
    case 2:
        // The minor changes only the message: 2.0, 2.1 and 2.7 get the same table.
        if (minor == 0 || minor == 1)
            LOG_D("initializing btldr ver2.%d\n", minor);
        else
            LOG_D("unknown minor, initializing v2.0\n");
        return vy_bl_ver2_init();
    case 3: {
        static const builder_fn builders[] = {vy_bl_ver3_init, vy_bl_ver3p1_init, vy_bl_ver3p2_init,
                                              vy_bl_ver3p3_init};
        // Checked before minor becomes the index: 3.3 takes the last builder, while 3.4 or a
        // negative minor gets null.
        if (minor < 0 || minor > 3) {
            LOG_D("unknown version\n");
            return nullptr;
        }
        if (minor == 2)
            LOG_D("found stage 2 bootloader\n");
        else
            LOG_D("initializing btldr ver3.%d\n", minor);
        return builders[minor]();
    }
    case -1:
        LOG_E("can not read version, unplug/plug device\n");
        return nullptr;
    default:
        LOG_E("version: %d not supported\n", major);
        return nullptr;
    }
}

static vy_iface_t *firmware3_table(int minor)
{
    switch (minor) {
    case 0:
    case 1:
    case 2:
    case 6:
    case 7:
        // 3.1 and 3.2 announce themselves alike.
        LOG_D("initializing fw ver3.%d\n", minor == 2 ? 1 : minor);
        return vy_fw_ver3p0_init();
    case 9:
    case 11:
    case 12:
        LOG_D("initializing fw ver3.%d\n", minor);
        return vy_fw_ver3p9_init();
    default:
        // Unlisted minors, such as 3.8 or 3.10, get the 3.9 table rather than null, without a log
        // line.
        return vy_fw_ver3p9_init();
    }
}

static vy_iface_t *firmware_table(int major, int minor)
{
    // Indexed by minor, so the order is the version map; a builder appended here widens the
    // accepted range through fw4_count.
    static const builder_fn fw4[] = {
        vy_fw_ver4p0_init, vy_fw_ver4p1_init, vy_fw_ver4p2_init, vy_fw_ver4p3_init,
        vy_fw_ver4p4_init, vy_fw_ver4p5_init, vy_fw_ver4p6_init, vy_fw_ver4p7_init,
        vy_fw_ver4p8_init, vy_fw_ver4p9_init, vy_fw_ver4p10_init,
    };
    static const int fw4_count = sizeof fw4 / sizeof fw4[0];
    switch (major) {
    case 0:
        LOG_D("major version 0, initializing fw ver1");
        return vy_fw_ver1_init();
    case 1:
        LOG_D("initializing fw ver1\n");
        return vy_fw_ver1_init();
    case 2:
        if (minor == 0) {
            LOG_D("initializing fw ver2.0\n");
            return vy_fw_ver2_init();
        }
        if (minor >= 1 && minor <= 6) {
            LOG_D("initializing fw ver2.%d\n", minor);
            return vy_fw_ver2p1_init();
        }
        LOG_D("unknown minor version, using 2.0\n");
        return vy_fw_ver2_init();
    case 3:
        return firmware3_table(minor);
    case 4:
        // No fallback here, unlike 2.x and 3.x: 4.10 is the last of eleven entries, and 4.11 gives
        // null.
        if (minor >= 0 && minor < fw4_count) {
            LOG_D("initializing fw ver4.%d\n", minor);
            return fw4[minor]();
        }
        LOG_E("unsupported fw v:%d.%d\n", major, minor);
        return nullptr;
    case 255:
        LOG_D("beta firmware, initializing fw ver2\n");
        return vy_fw_ver2_init();
    case -1:
        LOG_E("can not read version, unplug/plug device\n");
        return nullptr;
    default:
        LOG_D("firmware version: v%d.%d not supported\n", major, minor);
        return nullptr;
    }
}

vy_iface_t *determine_iface(int fw_state, int major, int minor)
{
    LOG_D("fw_state: %s\n", fw_state == 2 ? "firmware" : "bootloader");
    LOG_D("version: %d.%d\n", major, minor);
    return fw_state == 1 ? bootloader_table(major, minor) : firmware_table(major, minor);
}

static vy_iface_factory factory;

void vy_seam_set_factory(vy_iface_factory f)
{
    // Null brings determine_iface back for later builds.
    factory = f;
}

vy_iface_t *vy_build_iface(int fw_state, int major, int minor)
{
    return factory ? factory(fw_state, major, minor) : determine_iface(fw_state, major, minor);
}
