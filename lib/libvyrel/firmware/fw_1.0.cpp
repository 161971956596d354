// Firmware 0.x and 1.x: command table.
#include "firmware.h"

#include "config_memory.h"
#include "determine_iface.h"
#include "vendor_requests.h"

// Builds the base table that the 2.x and 3.x tables grow from: vy_fw_ver2_init calls it, and the
// 2.1, 3.0 and 3.9 builders stack on that result. A slot changed here therefore reaches those
// tables unless a later builder assigns it again. 2.0 does so for the five slots that hold vy_ver1
// functions, while the vy_ver2 functions set here serve both generations unchanged.
vy_iface_t *vy_fw_ver1_init(void)
{
    // On failure null travels up through the stacked builders, each of which checks it before
    // touching a slot.
    vy_iface_t *t = vy_iface_alloc();
    if (!t)
        return nullptr;
    t->vy_reboot = vy_fw_ver2_reboot;
    t->vy_set_delete = vy_ver2_set_delete;
    t->vy_set_record = vy_ver2_set_record;
    t->vy_set_record_api = vy_ver1_set_record_api;
    t->vy_set_normal = vy_ver2_set_normal;
    t->vy_set_interrupt = vy_ver1_set_interrupt;
    t->vy_delete_buttons = vy_ver2_delete_buttons;
    t->vy_set_noise_cancel = vy_ver2_set_noise_cancel;
    t->vy_get_noise_cancel = vy_ver2_get_noise_cancel;
    t->vy_set_sensitivity = vy_ver2_set_sensitivity;
    t->vy_get_sensitivity = vy_ver2_get_sensitivity;
    t->vy_set_interkey_delay = vy_ver2_set_interkey_delay;
    t->vy_get_interkey_delay = vy_ver2_get_interkey_delay;
    t->vy_get_sleep_detect = vy_ver2_get_sleep_detect;
    t->vy_set_sleep_detect = vy_ver2_set_sleep_detect;
    t->vy_get_state = vy_ver1_get_state;
    t->vy_clear_state = vy_ver2_clear_state;
    t->vy_display_config = vy_ver2_display_config;
    t->vy_format_config = vy_ver2_format_config;
    t->vy_save_config = vy_ver1_save_config;
    t->vy_load_config = vy_ver2_load_config;
    t->vy_keys_recorded = vy_ver2_keys_recorded;
    t->vy_keys_remaining = vy_ver2_keys_remaining;
    t->vy_device_set_dfu = vy_ver1_device_set_dfu;
    t->vy_eeprom_peek = vy_ver2_eeprom_peek;
    t->vy_eeprom_poke = vy_ver2_eeprom_poke;
    t->vy_fw_scm_hash = vy_ver2_fw_scm_hash;
    return t;
}
