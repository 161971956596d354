// Firmware 4.2: command table.
#include "firmware.h"

vy_iface_t *vy_fw_ver4p2_init(void)
{
    return vy_fw_ver4p1_init();
}
