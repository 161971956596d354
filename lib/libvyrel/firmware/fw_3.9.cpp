// Firmware 3.9 and later 3.x: command table.
#include "firmware.h"

vy_iface_t *vy_fw_ver3p9_init(void)
{
    return vy_fw_ver3p0_init();
}
