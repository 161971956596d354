// Firmware 4.0: command table.
#include "firmware.h"

#include "determine_iface.h"
#include "logging.h"

vy_iface_t *vy_fw_ver4p0_init(void)
{
    vy_iface_t *iface = vy_iface_alloc();
    if (!iface)
        LOG_E("Could not allocate memory\n");
    return iface;
}
