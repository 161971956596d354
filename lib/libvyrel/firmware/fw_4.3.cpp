// Firmware 4.3: restores in 15-byte chunks.
#include "firmware.h"

#include "config_transfer.h"

// Only the configuration load differs from the 4.2 table; 4.5 replaces it again.
vy_iface_t *vy_fw_ver4p3_init(void)
{
    vy_iface_t *iface = vy_fw_ver4p2_init();
    if (!iface)
        return nullptr;
    iface->vy_load_config = vy_ver4p3_load_config;
    return iface;
}
