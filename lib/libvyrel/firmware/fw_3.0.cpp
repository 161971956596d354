// Firmware 3.0 to 3.7: command table.
#include "firmware.h"

#include "bootloader/bootloader.h"
#include "logging.h"
#include "vendor_requests.h"

vy_iface_t *vy_fw_ver3p0_init(void)
{
    vy_iface_t *t = vy_fw_ver2p1_init();
    if (!t) {
        LOG_E("Could not allocate memory\n");
        return nullptr;
    }
    t->vy_set_sequence_modifiers = vy_ver3p0_set_sequence_modifiers;
    t->vy_get_sequence_modifiers = vy_ver3p0_get_sequence_modifiers;
    t->vy_product_type = vy_ver2_product_type;
    return t;
}
