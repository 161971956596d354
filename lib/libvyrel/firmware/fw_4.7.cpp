// Firmware 4.7: command table.
#include "firmware.h"

vy_iface_t *vy_fw_ver4p7_init(void)
{
    return vy_fw_ver4p6_init();
}
