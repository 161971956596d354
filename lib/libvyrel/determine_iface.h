// Choice of the command table for a receiver's state and version.
#pragma once

#include "vyrel_driver.h"

// A new zero-based table for fw_state (1 bootloader, else firmware) and
// the version, or null when no table exists. The caller owns it (free).
vy_iface_t *determine_iface(int fw_state, int major, int minor);

// The table the open functions install: determine_iface, unless a test
// replaced the factory.
vy_iface_t *vy_build_iface(int fw_state, int major, int minor);

// A zero-filled table, or null.
vy_iface_t *vy_iface_alloc(void);
