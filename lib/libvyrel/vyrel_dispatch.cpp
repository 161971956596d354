// One dispatch function per table member: check that a receiver is open
// and has the operation, then call it.
#include "app_info.h"
#include "dispatch_rule.h"
#include "vyrel_driver.h"

// Each wrapper passes a rule, a table member and the arguments. Member and wrapper have the same
// name except in vy_record_toggle and vy_ir_transmit_kill.
int vy_leave_bootloader(void) { return DISPATCH(RULE, vy_leave_bootloader); }
int vy_reboot(void) { return DISPATCH(RULE, vy_reboot); }
// DISPATCH_IN_MODE is for the calls that record, erase or wait for such a result. They are the
// ones the header promises will leave the receiver out of its mode on failure, so a new record
// variant belongs in this group, not under plain DISPATCH.
int vy_set_delete(int wait) { return DISPATCH_IN_MODE(RULE, vy_set_delete, wait); }
int vy_set_record(const char *key, int wait) { return DISPATCH_IN_MODE(RULE, vy_set_record, key, wait); }

// All four arguments are int, as in vy_set_record_api_new, so the compiler cannot catch a mix-up
// of the two: the first one is a mode here and a report there.
int vy_set_record_api(int mode, int modifier, int key, int wait)
{
    return DISPATCH_IN_MODE(RULE, vy_set_record_api, mode, modifier, key, wait);
}

int vy_set_record_api_new(int report, int modifier, int key, int wait)
{
    return DISPATCH_IN_MODE(RULE, vy_set_record_api_new, report, modifier, key, wait);
}

int vy_set_normal(void) { return DISPATCH(RULE, vy_set_normal); }
int vy_set_interrupt(int timeout) { return DISPATCH_IN_MODE(RULE, vy_set_interrupt, timeout); }
int vy_delete_buttons(const char *key) { return DISPATCH(RULE, vy_delete_buttons, key); }
int vy_set_noise_cancel(int value) { return DISPATCH(RULE, vy_set_noise_cancel, value); }
int vy_get_noise_cancel(void) { return DISPATCH(RULE, vy_get_noise_cancel); }
int vy_set_sensitivity(int value) { return DISPATCH(RULE, vy_set_sensitivity, value); }
int vy_get_sensitivity(void) { return DISPATCH(RULE, vy_get_sensitivity); }
int vy_set_interkey_delay(int value) { return DISPATCH(RULE, vy_set_interkey_delay, value); }
int vy_get_interkey_delay(void) { return DISPATCH(RULE, vy_get_interkey_delay); }
// RULE_FW covers sleep detection, built-in profiles and sequence modifiers. Getter and setter of a
// setting use the same rule, so that both answer a refused call alike.
int vy_get_sleep_detect(void) { return DISPATCH(RULE_FW, vy_get_sleep_detect); }
int vy_set_sleep_detect(int value) { return DISPATCH(RULE_FW, vy_set_sleep_detect, value); }
int vy_get_builtin_profile_support(void) { return DISPATCH(RULE_FW, vy_get_builtin_profile_support); }

int vy_set_builtin_profile_support(int value)
{
    return DISPATCH(RULE_FW, vy_set_builtin_profile_support, value);
}

// A bootloader has no record state: 0 while one is open.
int vy_get_state(void)
{
    // Tested here as well because the bootloader answer below returns without going through
    // DISPATCH; a callback would otherwise get 0 instead of the refusal.
    if (refused_in_callback(VY_CALL_SITE))
        return -19;
    // Both conditions count: without a table the call falls through to DISPATCH for the
    // no-receiver answer. The 0 equals STATE_PLAYBACK, so only vy_fw_state tells a bootloader from
    // idle firmware.
    if (vy_driver.fw_state == 1 && vy_driver.iface)
        return 0;
    return DISPATCH(RULE, vy_get_state);
}

int vy_clear_state(void) { return DISPATCH(RULE, vy_clear_state); }
int vy_display_config(void) { return DISPATCH(RULE, vy_display_config); }
int vy_format_config(void) { return DISPATCH(RULE, vy_format_config); }
int vy_save_config(const char *path) { return DISPATCH(RULE, vy_save_config, path); }
int vy_load_config(const char *path) { return DISPATCH(RULE, vy_load_config, path); }
int vy_keys_recorded(void) { return DISPATCH(RULE, vy_keys_recorded); }
int vy_keys_remaining(void) { return DISPATCH(RULE, vy_keys_remaining); }
int vy_last_upgrade_attempt(void) { return DISPATCH(RULE, vy_last_upgrade_attempt); }
// Has a rule of its own because the header documents -1, not -19, when no receiver is open.
int vy_delete_index(int index) { return DISPATCH(RULE_DELETE_INDEX, vy_delete_index, index); }
int vy_set_sequence_modifiers(int value) { return DISPATCH(RULE_FW, vy_set_sequence_modifiers, value); }
int vy_get_sequence_modifiers(void) { return DISPATCH(RULE_FW, vy_get_sequence_modifiers); }
// The header documents 2 for a receiver that lacks this operation, the same value as the ordinary
// variant, so such a receiver counts as ordinary.
int vy_product_type(void) { return DISPATCH(RULE_PRODUCT, vy_product_type); }
int vy_set_boot_flag(void) { return DISPATCH(RULE, vy_set_boot_flag); }
int vy_eeprom_peek(uint32_t address) { return DISPATCH(RULE_EEPROM, vy_eeprom_peek, address); }

// Address and data are 16 bits wide here and are widened to the member's 32, so the member gets at
// most 65535 for either.
int vy_eeprom_poke(uint16_t address, uint16_t data)
{
    return DISPATCH(RULE_EEPROM, vy_eeprom_poke, address, data);
}

int vy_log(char *buf) { return DISPATCH(RULE_LOG, vy_log, buf); }
// Whatever does not read the receiver (a refusal, no receiver, no reader)
// leaves its SKU unknown.
const char *vy_get_sku(void)
{
    // Must come before the dispatch: a call that ends before reading would otherwise leave the
    // outcome of an earlier read for vy_sku_unreadable to judge.
    app_info_forget_read();
    return DISPATCH(RULE_SKU, vy_get_sku);
}

// Sends nothing and judges only the last recorded read. upgrade_image_check resets and refills the
// same record, so ask directly after vy_get_sku.
int vy_sku_unreadable(void)
{
    return app_info_kind_of(app_info_last_read()) == APP_INFO_UNKNOWN;
}
const char *vy_fw_branch(void) { return DISPATCH(RULE_TEXT, vy_fw_branch); }
const char *vy_fw_config(void) { return DISPATCH(RULE_TEXT, vy_fw_config); }
const char *vy_fw_dirty(void) { return DISPATCH(RULE_TEXT, vy_fw_dirty); }

int vy_enable_rom_table(uint32_t table, uint8_t enable)
{
    return DISPATCH(RULE, vy_enable_rom_table, table, enable);
}

int vy_get_rom_table(uint32_t table) { return DISPATCH(RULE, vy_get_rom_table, table); }

int vy_set_debug_pipe(uint32_t pipe, uint8_t enable)
{
    return DISPATCH(RULE, vy_set_debug_pipe, pipe, enable);
}

int vy_get_debug_pipe(uint32_t pipe) { return DISPATCH(RULE, vy_get_debug_pipe, pipe); }
int vy_normalize_config(void) { return DISPATCH(RULE, vy_normalize_config); }
int vy_unit_test(void) { return DISPATCH_IN_MODE(RULE, vy_unit_test); }
int vy_set_record_lp(const char *key, int wait) { return DISPATCH_IN_MODE(RULE, vy_set_record_lp, key, wait); }

int vy_set_record_macro(const char *key, int wait)
{
    return DISPATCH_IN_MODE(RULE, vy_set_record_macro, key, wait);
}

int vy_last_hash(void) { return DISPATCH(RULE, vy_last_hash); }
// The member is vy_set_record_toggle; the public name leaves out "set".
int vy_record_toggle(int wait) { return DISPATCH_IN_MODE(RULE, vy_set_record_toggle, wait); }

int vy_usb_iface_en(usb_iface_type iface, uint8_t enable)
{
    return DISPATCH(RULE, vy_usb_iface_en, iface, enable);
}

int vy_transmit_kill(void) { return DISPATCH(RULE, vy_transmit_kill); }
// Second public name for the same member as vy_transmit_kill.
int vy_ir_transmit_kill(void) { return DISPATCH(RULE, vy_transmit_kill); }

int vy_mo_settings_set(uint32_t wake, uint8_t high, uint8_t low)
{
    return DISPATCH(RULE, vy_mo_settings_set, wake, high, low);
}

int vy_mo_settings_get(uint32_t *wake, uint8_t *high, uint8_t *low)
{
    return DISPATCH(RULE, vy_mo_settings_get, wake, high, low);
}

int vy_mo_wake_sig(uint16_t *timings, uint8_t len) { return DISPATCH(RULE, vy_mo_wake_sig, timings, len); }

int vy_ir_packet_poll(struct ir_packet *pkt)
{
    // With nothing open the answer is "no receiver", whatever the pointer.
    if (!pkt && vy_driver.iface) {
        LOG_E("invalid pointer to buffer\n");
        return -1;
    }
    // This is the only member that takes the table itself as an argument, hence the extra
    // vy_driver.iface. It is null when nothing is open, but then DISPATCH answers without calling
    // the member.
    return DISPATCH(RULE, vy_ir_packet_poll, vy_driver.iface, pkt);
}

// The return type is unsigned, so a refusal of -19 reaches the caller as 4294967277 and a test for
// a negative value needs a cast to int first.
uint32_t vy_fw_scm_hash(void) { return DISPATCH(RULE, vy_fw_scm_hash); }
