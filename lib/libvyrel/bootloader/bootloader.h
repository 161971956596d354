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

// Shared with firmware 3.x: 2 standard, 3 kestle, -1 other, -16.
int vy_ver2_product_type(void);

#ifdef __cplusplus
}
#endif
