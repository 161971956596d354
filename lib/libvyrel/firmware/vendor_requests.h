// Vendor-request command set of firmware 0.x to 3.x (libusb). Firmware 1.x
// shares the 2.x implementations wherever the two behave alike; the 1.x
// differences carry the vy_ver1_ prefix.
#pragma once

#include <stdint.h>

#include "vyrel_driver.h"

// Request types and timeouts.
enum {
    VENDOR_IN_DEVICE = 0xC0,
    VENDOR_IN_ENDPOINT = 0xC2,
    VENDOR_OUT_ENDPOINT = 0x42,
    VENDOR_TIMEOUT_MS = 5000,
};

// One vendor request with a zeroed reply buffer of `length` (at most 8)
// bytes. Returns `length` with the reply in reply, the transfer's negative
// code, or -1 (reply untouched) when it moved another number of bytes.
int vendor_request(uint8_t type, uint8_t request, uint16_t value, uint16_t index,
                   uint8_t *reply, uint16_t length, uint32_t timeout = VENDOR_TIMEOUT_MS);

// A settings field of the configuration memory: byte, bits, the largest
// accepted value and its refusal text. inverted: the bit means OFF.
struct settings_field {
    uint8_t byte;
    uint8_t mask;
    uint8_t shift;
    bool inverted;
    int max;
    const char *refusal;
};

// Reads a field through the table's peek: its value or the read's code.
int settings_get(const settings_field &f);
// The read-modify-write of a field, then the apply request. Returns 0, -8
// for a refused value (nothing written), the failed read's or write's code,
// or -16 when the apply request fails. func names the caller in the log.
// Thrown out of after the read, it writes the byte back and applies it
// again, outside the caller's wait.
int settings_set(const settings_field &f, int value, const char *func);

// Sets the record or erase mode, then waits when asked; the record and
// erase requests of both generations go through here.
int record_request(uint16_t key, uint16_t modifier, uint16_t length, int wait);

#ifdef __cplusplus
extern "C" {
#endif

// Shared by firmware 1.x and 2.x/3.x. Results: 0 or -16 unless noted.
int vy_fw_ver2_reboot(void);
int vy_ver2_set_normal(void);
// 0, -8 for an unknown key (nothing sent), the transfer's own negative
// result, or the wait's result. A record or erase request that fails puts
// the receiver back to normal (-16 when that fails too).
int vy_ver2_set_record(const char *user_input, int wait);
int vy_ver2_set_delete(int wait);
// First reply byte, -8 for an unknown key, -16.
int vy_ver2_delete_buttons(const char *user_input);
int vy_ver2_set_noise_cancel(int val);
int vy_ver2_get_noise_cancel(void);
int vy_ver2_set_sensitivity(int val);
int vy_ver2_get_sensitivity(void);
int vy_ver2_set_interkey_delay(int val);
int vy_ver2_get_interkey_delay(void);
// Bit 7 of byte 3, or -16.
int vy_ver2_get_sleep_detect(void);
// Reply byte of the last request, -8, or -16.
int vy_ver2_set_sleep_detect(int val);
// Reply byte, or -16.
int vy_ver2_clear_state(void);
// Erases every stored button: 0 or -16.
int vy_ver2_format_config(void);
// The byte (0-255) or -16 / 0 or -16.
int vy_ver2_eeprom_peek(uint32_t address);
int vy_ver2_eeprom_poke(uint32_t address, uint32_t data);
// u32 of the reply, or -16 as u32.
uint32_t vy_ver2_fw_scm_hash(void);

// Firmware 1.x.
int vy_ver1_set_record_api(int mode, int modifier, int key, int wait);
// Result byte of the interrupt endpoint: 0, -4, -5, -6, -7 on a failed
// transfer. A positive timeout bounds the wait to that many seconds (-7
// with the receiver put back to normal, -16 when that failed); 0 waits
// for a result without limit.
int vy_ver1_set_interrupt(int timeout);
// Always 0: results arrive on the interrupt endpoint.
int vy_ver1_get_state(void);
// 0 when the receiver left (or ignored the data stage), -16 when it answered.
int vy_ver1_device_set_dfu(void);

// Firmware 2.x and 3.x.
int vy_ver2_set_record_api(int mode, int modifier, int key, int wait);
// 0, -4, -5, -6, -11 when the receiver went back to normal, -17 after the
// limit, another state as is, or the failed state read's code.
int vy_ver2_set_interrupt(int timeout);
// State byte, or -16.
int vy_ver2_get_state(void);
int vy_ver2_device_set_dfu(void);

// Firmware 2.1 on.
int vy_ver2p1_get_builtin_profile_support(void);
int vy_ver2p1_set_builtin_profile_support(int val);
// Firmware 3.0 on.
int vy_ver3p0_get_sequence_modifiers(void);
int vy_ver3p0_set_sequence_modifiers(int val);
// Firmware 3.9 on: "vyrel", "vyrel-te", or null when the request fails.
const char *vy_get_sku_3p9(void);

#ifdef __cplusplus
}
#endif
