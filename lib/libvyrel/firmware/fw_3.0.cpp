// Firmware 3.0 to 3.7: command table.
#include "firmware.h"

vy_iface_t *vy_fw_ver3p0_init(void)
{
    return vy_fw_ver2p1_init();
}
