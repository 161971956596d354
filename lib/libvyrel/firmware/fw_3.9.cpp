// Firmware 3.9 and later 3.x: command table.
#include "firmware.h"

#include "logging.h"
#include "vendor_requests.h"

vy_iface_t *vy_fw_ver3p9_init(void)
{
    vy_iface_t *t = vy_fw_ver3p0_init();
    if (!t) {
        LOG_E("Could not allocate memory\n");
        return nullptr;
    }
    t->vy_get_sku = vy_get_sku_3p9;
    return t;
}
