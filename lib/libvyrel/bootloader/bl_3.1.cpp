// Bootloader 3.1: command table.
#include "bootloader.h"

#include "determine_iface.h"
#include "logging.h"

vy_iface_t *vy_bl_ver3p1_init(void)
{
    vy_iface_t *iface = vy_iface_alloc();
    if (!iface)
        LOG_E("Could not allocate memory\n");
    return iface;
}
