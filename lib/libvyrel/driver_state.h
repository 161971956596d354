// File-level state of the device library, shared by its source files.
#pragma once

#include "vyrel_driver.h"

typedef float (*vy_version_fn)(wib::dev_t *dev);
typedef int (*vy_version_part_fn)(wib::dev_t *dev);

struct vy_driver_state {
    vy_iface_t *iface;        // table of the open receiver, or null
    wib::dev_t *dev;          // its transport
    int fw_state;             // result of the last open; kept at close
    vy_version_fn version;    // readers installed at open
    vy_version_part_fn major;
    vy_version_part_fn minor;
    vy_version_part_fn patch;
    bool app_entered;         // a bootloader sent "enterapp" since the upgrade cleared it
};

extern vy_driver_state vy_driver;
