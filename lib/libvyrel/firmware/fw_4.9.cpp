// Firmware 4.9: command table.
#include "firmware.h"

vy_iface_t *vy_fw_ver4p9_init(void)
{
    return vy_fw_ver4p8_init();
}
