// Firmware 4.4: command table.
#include "firmware.h"

vy_iface_t *vy_fw_ver4p4_init(void)
{
    return vy_fw_ver4p3_init();
}
