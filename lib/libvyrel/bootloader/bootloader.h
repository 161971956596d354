// Command-table builders of the bootloader generations. Each returns a new
// table (the caller frees it), or null when it cannot be allocated.
#pragma once

#include "vyrel_driver.h"

vy_iface_t *vy_bl_ver1_init(void);
vy_iface_t *vy_bl_ver2_init(void);
vy_iface_t *vy_bl_ver3_init(void);
vy_iface_t *vy_bl_ver3p1_init(void);
vy_iface_t *vy_bl_ver3p2_init(void);
vy_iface_t *vy_bl_ver3p3_init(void);

#ifdef __cplusplus
extern "C" {
#endif

// Bootloader 1. Upload: 0 or -13. Leave: always -12 (only an upload leaves).
int vy_ver1_upload_fw(unsigned char *buf, size_t len, void *priv, p_bar bar);
int vy_ver1_leave_bootloader(void);
// Always 1.
int vy_ver1_last_upgrade_attempt(void);

// Bootloader 2. Upload: 0 or -13. Leave: 0, or -13 when byte 4 cannot be
// written.
int vy_ver2_upload_fw(unsigned char *buf, size_t len, void *priv, p_bar bar);
int vy_ver2_leave_bootloader(void);
// Bit 7 of byte 2, or -1.
int vy_ver2_last_upgrade_attempt(void);
// Shared with firmware 3.x: 2 standard, 3 kestle, -1 other, -16.
int vy_ver2_product_type(void);

#ifdef __cplusplus
}
#endif
