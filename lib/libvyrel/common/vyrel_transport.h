// Discovery of a receiver over HID, and its version readers.
#pragma once

#include "vyrel_driver.h"

// Opens the HID bootloader (any interface), else the HID application on
// interface, reads its version and builds its table into *iface; *dev
// receives the transport. Returns 1 bootloader, 2 application, -4 an
// application without version or table (its transport stays in *dev),
// -1 nothing found. VID and manufacturer are not consulted: the settings
// decide.
int vy_open_hid(vy_iface_t **iface, wib::dev_t **dev, uint32_t VID, const char *manufacturer,
                int interface);

// Version readers; each sends its own "getversion". -1 for a null
// transport or a failed read.
float transport_get_version(wib::dev_t *dev);
int transport_major_version(wib::dev_t *dev);
int transport_minor_version(wib::dev_t *dev);
int transport_patch_version(wib::dev_t *dev);
