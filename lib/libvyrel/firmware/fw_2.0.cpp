// Firmware 2.0: command table.
#include "firmware.h"

#include "determine_iface.h"

vy_iface_t *vy_fw_ver2_init(void)
{
    return vy_iface_alloc();
}
