// Command-table builders of the firmware generations. Each returns a new
// table (the caller frees it), or null when it cannot be allocated.
#pragma once

#include "vyrel_driver.h"

vy_iface_t *vy_fw_ver1_init(void);
vy_iface_t *vy_fw_ver2_init(void);
vy_iface_t *vy_fw_ver2p1_init(void);
vy_iface_t *vy_fw_ver3p0_init(void);
vy_iface_t *vy_fw_ver3p9_init(void);
vy_iface_t *vy_fw_ver4p0_init(void);
vy_iface_t *vy_fw_ver4p1_init(void);
vy_iface_t *vy_fw_ver4p2_init(void);
vy_iface_t *vy_fw_ver4p3_init(void);
vy_iface_t *vy_fw_ver4p4_init(void);
vy_iface_t *vy_fw_ver4p5_init(void);
vy_iface_t *vy_fw_ver4p6_init(void);
vy_iface_t *vy_fw_ver4p7_init(void);
vy_iface_t *vy_fw_ver4p8_init(void);
vy_iface_t *vy_fw_ver4p9_init(void);
vy_iface_t *vy_fw_ver4p10_init(void);

// Forgets the frame in progress of the IR frame poll, so that no report
// read after a close or an open continues it.
void vy_ir_frame_forget(void);
