// Bootloader 2: command table.
#include "bootloader.h"

#include "determine_iface.h"

vy_iface_t *vy_bl_ver2_init(void)
{
    return vy_iface_alloc();
}
