// Firmware 2.0 (other 2.x minors, beta 255): command table. The members of
// 1.x, with the state read, the polling wait, the consumer-key rewrite, and
// deleting a button by index.
#include "firmware.h"

#include "config_memory.h"
#include "vendor_requests.h"

vy_iface_t *vy_fw_ver2_init(void)
{
    vy_iface_t *t = vy_fw_ver1_init();
    if (!t)
        return nullptr;
    t->vy_set_record_api = vy_ver2_set_record_api;
    t->vy_set_interrupt = vy_ver2_set_interrupt;
    t->vy_get_state = vy_ver2_get_state;
    t->vy_save_config = vy_ver2_save_config;
    t->vy_device_set_dfu = vy_ver2_device_set_dfu;
    t->vy_delete_index = vy_ver2_delete_index;
    return t;
}
