// Firmware 4.10: command table.
#include "firmware.h"

vy_iface_t *vy_fw_ver4p10_init(void)
{
    return vy_fw_ver4p9_init();
}
