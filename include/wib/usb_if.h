// Payload of "usb_if": switches the receiver's secondary report interface.
//
// [0] u32 iface  [4] u8 set
#pragma once

#include <stdint.h>

#include "le.h"

enum { VYREL_USB_SIZE = 5, VYREL_USB_SECONDARY = 1 };

typedef struct __attribute__((packed)) {
    uint32_t iface;
    uint8_t set;
} vyrel_usb_t;

#ifdef __cplusplus
static_assert(sizeof(vyrel_usb_t) == VYREL_USB_SIZE, "vyrel_usb_t is 5 bytes");
#endif

static inline void vyrel_usb_write(const vyrel_usb_t *u, uint8_t *p)
{
    wib::put_le32(p, u->iface);
    p[4] = u->set;
}

static inline void vyrel_usb_read(const uint8_t *p, vyrel_usb_t *u)
{
    u->iface = wib::get_le32(p);
    u->set = p[4];
}
