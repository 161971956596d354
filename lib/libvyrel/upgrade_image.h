// Checks of a firmware image against the open firmware, made before the
// receiver leaves its application for the bootloader.
#pragma once

#include <stddef.h>

// Firmware 4.x (HID) takes application images: checked as the
// generation-3 bootloaders check them, and named as the SKU the firmware
// reports (when it reports one; the second-stage bootloader image goes to
// any; a header whose signature word reads as none is left to the
// bootloader, one with a word that cannot be read, its signature word
// included, refuses the image). Older
// firmware takes raw images of whole 128-byte pages, without the
// application-information signature, that fit the largest flash of their
// generations. Returns 0, -13 for an image its bootloader would refuse,
// -7 when the receiver's header could not be read, or -12 for an image of
// another SKU, after logging why. Sends nothing but the SKU read.
int upgrade_image_check(const unsigned char *buf, size_t len);
