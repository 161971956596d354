// Firmware 2.1 to 2.6: command table.
#include "firmware.h"

vy_iface_t *vy_fw_ver2p1_init(void)
{
    return vy_fw_ver2_init();
}
