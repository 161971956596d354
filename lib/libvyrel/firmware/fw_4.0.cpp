// Firmware 4.0: command table.
#include "firmware.h"

#include "config_transfer.h"
#include "determine_iface.h"
#include "fw4_commands.h"
#include "logging.h"

vy_iface_t *vy_fw_ver4p0_init(void)
{
    vy_iface_t *iface = vy_iface_alloc();
    if (!iface) {
        LOG_E("Could not allocate memory\n");
        return nullptr;
    }
    iface->vy_set_delete = vy_ver4_set_delete;
    iface->vy_set_record = vy_ver4_set_record;
    iface->vy_set_record_api = vy_ver4_set_record_api;
    iface->vy_set_record_api_new = _vy_record_api_new;
    // record_mode_exit calls this slot to leave a record or erase mode; with a null slot it would
    // report the mode ended without sending anything.
    iface->vy_set_normal = vy_ver4_set_normal;
    iface->vy_set_interrupt = vy_ver4_set_interrupt;
    iface->vy_get_state = vy_ver4_get_state;
    // Clearing the state is the same request as returning to normal.
    iface->vy_clear_state = vy_ver4_set_normal;
    iface->vy_display_config = vy_ver4_display_config;
    iface->vy_format_config = vy_ver4_format;
    iface->vy_save_config = vy_ver4_save_config;
    iface->vy_load_config = vy_ver4_load_config;
    iface->vy_device_set_dfu = vy_ver4p0_set_dfu;
    iface->vy_set_boot_flag = vy_ver4_set_boot_flag;
    iface->vy_eeprom_peek = vy_ver4_eeprom_peek;
    iface->vy_eeprom_poke = vy_ver4_eeprom_poke;
    iface->vy_log = vy_ver4_log;
    iface->vy_get_sku = vy_get_sku_gen4;
    iface->vy_enable_rom_table = vy_rom_table_enable;
    iface->vy_get_rom_table = vy_get_rom_table_v4;
    iface->vy_set_debug_pipe = vy_set_debug_pipe_v4;
    iface->vy_get_debug_pipe = vy_get_debug_pipe_v4;
    iface->vy_fw_scm_hash = vy_ver4_scm_hash;
    return iface;
}
