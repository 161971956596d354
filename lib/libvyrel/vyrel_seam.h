// Test seam of the device library: reach dispatch and the life cycle
// without the per-generation command tables.
#pragma once

#include "vyrel_driver.h"

// Installs a table (allocated with malloc; the library frees it at close)
// as if a receiver in fw_state had been opened on dev.
void vy_seam_install(vy_iface_t *table, wib::dev_t *dev, int fw_state);

// Replaces determine_iface for the open functions; null restores it.
typedef vy_iface_t *(*vy_iface_factory)(int fw_state, int major, int minor);
void vy_seam_set_factory(vy_iface_factory factory);
