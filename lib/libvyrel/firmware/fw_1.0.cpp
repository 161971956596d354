// Firmware 0.x and 1.x: command table.
#include "firmware.h"

#include "determine_iface.h"

vy_iface_t *vy_fw_ver1_init(void)
{
    return vy_iface_alloc();
}
