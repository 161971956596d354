// Discovery of a receiver over libusb, and its version readers.
#pragma once

#include "vyrel_driver.h"

// Opens a libusb bootloader (PIDs 0x0002, 0x0000), else an application
// (0x0001, 0x0004), and builds its table into *iface (which may stay null
// for an unknown version); *dev must be the library's transport. Returns 1
// bootloader, 2 application, -1 nothing found.
int vy_open_libusb(vy_iface_t **iface, wib::dev_t **dev, uint32_t VID, const char *manufacturer);

// Version readers over vendor requests. Major and minor: -16 on a failed
// request, -1 outside an open; libusb_vy_version: -16.0 on failure;
// the patch is always 0.
float libusb_vy_version(wib::dev_t *dev);
int libusb_major_version(wib::dev_t *dev);
int libusb_minor_version(wib::dev_t *dev);
int libusb_patch_version(wib::dev_t *dev);
