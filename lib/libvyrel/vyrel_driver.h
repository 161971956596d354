// The device library's interface: one open receiver, its command table and
// the vy_ operations that dispatch to it.
//
// Integer operations return -19 when no receiver is open and -12
// (EWRONGDEV) when the open receiver's generation lacks the operation;
// text operations return null in both cases. Other negative values come
// from the operation itself.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "transport.h"

// Result and state codes; failures return the negated value. The codes
// that share a name with errno macros carry the VY_ prefix.
typedef enum {
    EOK = 0,
    STATE_PLAYBACK = 0,
    STATE_RECORD = 1,
    STATE_DELETE = 2,
    NO_INTERRUPT = 4,
    VY_ENOMEM = 5,
    VY_EBADF = 6,
    VY_EFAULT = 7,
    VY_EINVAL = 8,
    VY_ENODEV = 9,
    VY_ENOSYS = 10,
    VY_ECANCELED = 11,
    EWRONGDEV = 12,
    EUPGRADE_FAILED = 13,
    EIDXRANGE = 14,
    VY_ENXIO = 15,
    LIBUSBERR = 16,
    ETIMEOUT = 17,
    _ERROR_T_COUNT = 18,
} vy_types_t;

// Wait argument of the record and erase operations.
typedef enum { DONT_WAIT = 0, WAIT = 1 } vyrel_parms_t;

typedef enum { MORVANE = 0 } usb_iface_type;

// Upload progress: percent 0 to 100 and the caller's data. It may not call
// the library (see Waits below).
typedef void (*p_bar)(int percent, void *priv);

struct ir_packet;

// The command table of one receiver generation. An empty member means the
// receiver cannot do that operation.
typedef struct vy_iface_t vy_iface_t;
struct vy_iface_t {
    const char *(*vy_version_str)(void);
    int (*vy_leave_bootloader)(void);
    int (*vy_reboot)(void);
    int (*vy_set_delete)(int wait);
    int (*vy_set_record)(const char *key, int wait);
    int (*vy_set_record_api)(int mode, int modifier, int key, int wait);
    int (*vy_set_record_api_new)(int report, int modifier, int key, int wait);
    int (*vy_set_normal)(void);
    int (*vy_set_interrupt)(int timeout);
    int (*vy_delete_buttons)(const char *key);
    int (*vy_set_noise_cancel)(int value);
    int (*vy_get_noise_cancel)(void);
    int (*vy_set_sensitivity)(int value);
    int (*vy_get_sensitivity)(void);
    int (*vy_set_interkey_delay)(int value);
    int (*vy_get_interkey_delay)(void);
    int (*vy_get_sleep_detect)(void);
    int (*vy_set_sleep_detect)(int value);
    int (*vy_get_builtin_profile_support)(void);
    int (*vy_set_builtin_profile_support)(int value);
    int (*vy_fw_state)(void);
    int (*vy_get_state)(void);
    int (*vy_clear_state)(void);
    int (*vy_display_config)(void);
    int (*vy_format_config)(void);
    int (*vy_save_config)(const char *path);
    int (*vy_load_config)(const char *path);
    int (*vy_keys_recorded)(void);
    int (*vy_keys_remaining)(void);
    int (*vy_open_device)(uint32_t VID, const char *manufacturer);
    int (*vy_device_set_dfu)(void);
    int (*vy_last_upgrade_attempt)(void);
    int (*vy_delete_index)(int index);
    int (*vy_set_sequence_modifiers)(int value);
    int (*vy_get_sequence_modifiers)(void);
    int (*vy_product_type)(void);
    int (*vy_set_boot_flag)(void);
    int (*vy_eeprom_peek)(uint32_t address);
    int (*vy_eeprom_poke)(uint32_t address, uint32_t data);
    int (*vy_translate)(int value, int *out);
    int (*vy_translate_word)(const char *word, int *out);
    int (*vy_log)(char *buf);
    const char *(*vy_get_sku)(void);
    const char *(*vy_fw_branch)(void);
    const char *(*vy_fw_config)(void);
    const char *(*vy_fw_dirty)(void);
    int (*vy_enable_rom_table)(uint32_t table, uint8_t enable);
    int (*vy_get_rom_table)(uint32_t table);
    int (*vy_set_debug_pipe)(uint32_t pipe, uint8_t enable);
    int (*vy_get_debug_pipe)(uint32_t pipe);
    int (*vy_normalize_config)(void);
    int (*vy_transmit_raw)(uint16_t *timings, uint16_t len, uint16_t ik, uint8_t repeat);
    int (*vy_unit_test)(void);
    int (*vy_set_record_lp)(const char *key, int wait);
    int (*vy_set_record_macro)(const char *key, int wait);
    int (*vy_last_hash)(void);
    int (*vy_set_record_toggle)(int wait);
    int (*vy_usb_iface_en)(usb_iface_type iface, uint8_t enable);
    int (*vy_transmit_kill)(void);
    int (*vy_mo_settings_set)(uint32_t wake, uint8_t high, uint8_t low);
    int (*vy_mo_settings_get)(uint32_t *wake, uint8_t *high, uint8_t *low);
    int (*vy_mo_wake_sig)(uint16_t *timings, uint8_t len);
    int (*vy_ir_packet_poll)(vy_iface_t *iface, struct ir_packet *pkt);
    uint32_t (*vy_fw_scm_hash)(void);
    int (*vy_upload_fw)(unsigned char *buf, size_t len, void *priv, p_bar bar);
    wib::dev_t *dev;   // HID transport; null over libusb and after DFU
};

#ifdef __cplusplus
extern "C" {
#endif

// ---- Transport requests -------------------------------------------------

// Vendor control request on the open libusb receiver; data holds wLength
// bytes and receives the data stage whatever the result. Returns the bytes
// transferred, a negative libusb code, -1 when wLength exceeds 256 or data
// is null, -19 when no receiver is open.
int vy_send_msg(uint16_t bmRequestType, uint16_t bRequest, uint16_t wValue, uint16_t wIndex,
                uint8_t *data, uint16_t wLength, uint32_t timeout);
// Interrupt transfer. Returns 0, a negative libusb code (-7 on time-out),
// or -19 when no receiver is open.
int vy_set_interrupt_ep(uint8_t endpoint, uint8_t *data, int length, int *transferred,
                        uint32_t timeout);
// Accepted for the GUI's settings; has no effect.
void vy_libusb_logging(int enable);

// ---- Named commands ------------------------------------------------------

// Named command on the open receiver's transport (see _dev_send_cmd).
// Returns its result, or -6 when no transport is open.
int _vy_send_msg(const char *cmd, uint8_t *buf, uint32_t len);
// Data page on the open receiver's transport (see dev_send_data).
int _vy_send_data(uint8_t *buf, uint32_t len);

// ---- Version -------------------------------------------------------------

// Version of the open receiver through the readers installed at open:
// major + minor / 10 (minor below 10) or + minor / 100. -1 when none is open.
float vy_version(void);
// Parts of the version; -1 when none is open, negative on a failed read.
int vy_major_version(void);
int vy_minor_version(void);
int vy_patch_version(void);
// "major.minor.patch" in a static buffer valid until the next call, or
// null when no receiver is open or a read fails.
const char *vy_version_str(void);

struct list_head;
// Release notes of the firmware versions after the open receiver's, up to
// comp ("4.10.0"): the library's list, valid until the next call, or null
// when no receiver is open, comp does not parse or a read fails.
struct list_head *vy_get_ver_hist(const char *comp);
// Prints the same notes. Returns 0, -19 when no receiver is open, -1 on
// the other failures.
int vy_print_ver_diff(const char *comp);

// ---- Command table -------------------------------------------------------

// State of the open receiver: 1 bootloader, 2 firmware, negative after a
// failed open, 0 before the first open and after a close.
int vy_fw_state(void);

// Dispatch to the open receiver's table (see the header comment for -19
// and -12). Exceptions: vy_log and vy_delete_index return -1 when no
// receiver is open; vy_product_type returns 2 when the receiver lacks it;
// vy_get_state returns 0 while a bootloader is open; vy_ir_packet_poll
// returns -1 for a null packet.
int vy_leave_bootloader(void);
int vy_reboot(void);
int vy_set_delete(int wait);
int vy_set_record(const char *key, int wait);
int vy_set_record_api(int mode, int modifier, int key, int wait);
int vy_set_record_api_new(int report, int modifier, int key, int wait);
// Puts the receiver back to normal (ends a record or erase mode). Returns
// 0, or -16 when the request failed on any generation (4.x included): the
// receiver may still record or erase, so that its next press would store
// or erase a button. vy_clear_state on 4.x is the same request.
int vy_set_normal(void);
// Waits for the result of a record or erase. Firmware 2.x to 4.x poll the
// state for timeout seconds (1-100, else 100); the wait ends within that
// limit, the state reads' reply waits included. The request that then puts
// the receiver back to normal (-17) runs outside the limit, with its own
// time-out (5 s over libusb, 10 s over HID): a receiver that answers
// nothing makes the call return after the limit and that time-out. The
// record calls with a non-zero wait pass it on as the limit. Firmware 1.x
// waits on its result endpoint: a positive timeout bounds the wait to that
// many seconds (-7, the receiver put back to normal; a record call's WAIT
// is 1 s), 0 waits without a limit, until a result, vy_set_normal from
// another thread, or the receiver goes away. A 1.x result transfer that
// fails otherwise than by the limit (a pull, the handle closed by another
// thread) returns -7 and sends nothing: the handle may no longer be the
// wait's.
//
// Every way out of a record or erase call (these, the record variants,
// vy_set_delete, vy_unit_test) leaves the receiver out of its mode unless
// the call succeeded without waiting (DONT_WAIT asks for the mode): the
// limit, a state read or a mode request that failed (unless the receiver
// refused it or it was not sent), and a wait tick that throws all send
// vy_set_normal, with its own time-out outside the limit and no tick while
// it runs (the exception then goes on). When that request fails too, the
// call returns -16 instead of its own failure (a throw stays a throw), and
// the receiver is put back to normal after the next exchange with it that
// goes through (unless a record or erase call is under way; a close
// forgets it). A later record or erase call takes that mode over only once
// the receiver took its own record or erase request; otherwise the mode is
// ended as that call returns, when the request goes through.
//
// A receiver pulled out restarts in normal. When a request of the call
// finds it gone (over HID its write fails with ENODEV, over libusb
// LIBUSB_ERROR_NO_DEVICE), the call says "the receiver is gone" and returns
// the failure of the exchange that met the pull (a 4.x state read -12, a
// 4.x mode request -1, a request over libusb -16, the 1.x wait -7; -17 at
// the limit), and nothing is left to mend.
int vy_set_interrupt(int timeout);
int vy_delete_buttons(const char *key);
int vy_set_noise_cancel(int value);
int vy_get_noise_cancel(void);
int vy_set_sensitivity(int value);
int vy_get_sensitivity(void);
int vy_set_interkey_delay(int value);
int vy_get_interkey_delay(void);
int vy_get_sleep_detect(void);
int vy_set_sleep_detect(int value);
int vy_get_builtin_profile_support(void);
int vy_set_builtin_profile_support(int value);
int vy_get_state(void);
int vy_clear_state(void);
int vy_display_config(void);
int vy_format_config(void);
int vy_save_config(const char *path);
int vy_load_config(const char *path);
int vy_keys_recorded(void);
int vy_keys_remaining(void);
int vy_last_upgrade_attempt(void);
int vy_delete_index(int index);
int vy_set_sequence_modifiers(int value);
int vy_get_sequence_modifiers(void);
int vy_product_type(void);
int vy_set_boot_flag(void);
int vy_eeprom_peek(uint32_t address);
int vy_eeprom_poke(uint16_t address, uint16_t data);
int vy_log(char *buf);
const char *vy_get_sku(void);
// 1 when the last vy_get_sku read nothing that names the SKU: a word of the
// receiver's header failed twice (its signature word included), the request
// failed, or the call was refused or found no receiver or no reader. Its
// null then means "unknown", never "no header". 0 after a read that ended:
// null then means the receiver has no header (its signature word read, and
// not a signature).
int vy_sku_unreadable(void);
const char *vy_fw_branch(void);
const char *vy_fw_config(void);
const char *vy_fw_dirty(void);
int vy_enable_rom_table(uint32_t table, uint8_t enable);
int vy_get_rom_table(uint32_t table);
int vy_set_debug_pipe(uint32_t pipe, uint8_t enable);
int vy_get_debug_pipe(uint32_t pipe);
int vy_normalize_config(void);
int vy_unit_test(void);
int vy_set_record_lp(const char *key, int wait);
int vy_set_record_macro(const char *key, int wait);
int vy_last_hash(void);
int vy_record_toggle(int wait);
int vy_usb_iface_en(usb_iface_type iface, uint8_t enable);
int vy_transmit_kill(void);
int vy_ir_transmit_kill(void);
int vy_mo_settings_set(uint32_t wake, uint8_t high, uint8_t low);
int vy_mo_settings_get(uint32_t *wake, uint8_t *high, uint8_t *low);
int vy_mo_wake_sig(uint16_t *timings, uint8_t len);
int vy_ir_packet_poll(struct ir_packet *pkt);
uint32_t vy_fw_scm_hash(void);

// ---- Waits -----------------------------------------------------------------
//
// Every wait of the library on the receiver, inside any vy_ call (reply
// waits, drains, pauses, over HID and libusb), calls the wait tick of the
// calling thread at least every 250 ms. During an upgrade or a wait with
// progress, the p_bar callback gets the last percentage again at each tick
// too. The tick belongs to the thread that set it: waits on other threads
// (a worker's) call nothing. While a tick is set, a libusb transfer runs on
// a helper thread and the calling thread ticks until it ends.
//
// A wait tick or a p_bar callback may throw (C++ callers): the exception
// leaves the library call through its caller, and the library is left as
// before the call: nothing counts as running inside a callback any more,
// the progress callback and the wait limit installed for the call are taken
// off, a muted log is unmuted, the buffers the call held (a backup's image,
// a restore's or an upgrade's file) are freed, nothing is written, and the
// receiver stays open as it was at the throw. A reply the throw left
// unread is never taken for a later request's. The receiver is first taken
// out of a mode the call put it in, with callbacks held off: a record or
// erase call puts it back to normal (see vy_set_interrupt); an upgrade
// thrown out of while the receiver switches to its bootloader (waited for
// up to 10 s), or in a generation-3 upload before its first erase, starts
// its untouched application again, while one thrown out of from the erase
// on (or in a generation-1 or -2 upload) leaves it in its bootloader,
// as a pull would, ready for another upgrade. A settings change (1.x-3.x, and the 4.x built-in profile
// switch, whose failed write part-way is undone too) is put back as it
// was; a restore or a normalisation thrown out of part-way leaves what was
// written written, as a failed write would. The wait tick stays set until
// vy_set_wait_tick changes it.
//
// A wait tick or a p_bar callback may NOT call the library, directly or
// through anything it runs (a window's timers and handlers): no open,
// close, wait, upgrade, DFU, version read, transport request, table
// operation or vy_set_wait_tick. Such a call is refused: it logs "called
// from inside a wait or progress callback: refused", touches neither the
// receiver nor the library's state, and answers as with no receiver open:
// table operations their no-receiver result (-19; -1 for vy_log and
// vy_delete_index; null for text), vy_send_msg, vy_set_interrupt_ep,
// vy_device_set_dfu, vy_transmit_raw, vyrel_send_pronto and
// vy_initialize_product -19, _vy_send_msg, _vy_send_data and
// vy_ver3_leave_bootloader -6, version reads
// -1 or null (vy_print_ver_diff -19), an open -1, a wait -17, an upgrade
// -13; a close does nothing. Its log line names the file, function and line
// of the call refused. The wait in progress goes on with its
// receiver. A callback may paint, update its own state and process events
// that do not reach the library; a wait inside it calls no tick again.
typedef void (*vy_wait_tick)(void *priv);
// Called at least every 250 ms while the library waits on the receiver
// (reply waits, drains, sleeps, over HID and libusb); null turns it off.
void vy_set_wait_tick(vy_wait_tick tick, void *priv);

// ---- Life cycle ----------------------------------------------------------

// Opens the receiver (HID first, then libusb), closing one that is still
// open, and installs its table and version readers. Returns 1 bootloader,
// 2 firmware, -1 when no usable receiver is found. VID and manufacturer
// are not consulted: the settings decide.
int vy_open_device(uint32_t VID, const char *manufacturer);
// As vy_open_device, with the firmware on HID interface 2 and its
// secondary report interface switched on.
int vy_open_device_alt(uint32_t VID, const char *manufacturer);
// Switches the secondary interface off when due, closes the transport and
// frees the table. vy_fw_state() is 0 afterwards: no receiver open.
void vy_close_device(void);
// Opens the receiver once a second until one answers. Returns 1 or 2, or
// -17 after timeout seconds (negative: no limit). It ends within the limit:
// the pauses and the reply waits of each open end by it, so a receiver
// found that does not answer is not waited for past it (with a limit of 0
// an open takes only a reply that is there already).
int vy_wait_for_device_timeout(uint32_t VID, const char *manufacturer, int timeout);
// As vy_wait_for_device_timeout, calling bar(0, priv) at least every
// 250 ms of the wait (with the wait tick), so that a caller's window keeps
// painting while a receiver found does not answer.
int vy_wait_for_device_progress(uint32_t VID, const char *manufacturer, int timeout, void *priv,
                                p_bar bar);
int vy_wait_for_device(uint32_t VID, const char *manufacturer);
// Switches a running firmware into its bootloader. Returns 0, 1 when a
// bootloader is open already, -1 when the switch failed, -12 when the
// receiver cannot, -19 when none is open.
int vy_device_set_dfu(void);
// Starts the application of a generation-3 bootloader without verifying it
// ("enterapp"). Returns 0 or the command's negative result (-6 when no
// transport is open, or from inside a callback). No table holds it.
int vy_ver3_leave_bootloader(void);
// Upgrades the firmware: to the bootloader, upload, back to the new
// firmware. Returns 0, -13 when the upgrade failed, or the upload's own
// negative result: -1, -12 for another SKU, -7 when a word of the
// receiver's header could not be read (its signature word included; a
// header the receiver answers as erased, 0xFFFFFFFF, is no header and no
// refusal), refused before anything is erased or switched, with the
// receiver back in its firmware, -15 when the bootloader could not describe a
// flash it can take the image to. After a bootloader's refusal that
// started the application again, the upgrade waits for it as after a
// success and returns with it open. timeout in seconds per wait (negative:
// no limit, also for those waits). With bar set, bar gets the last
// percentage again at least every 250 ms of every wait, with the wait tick.
int vy_upgrade_fw_ext_timeout(unsigned char *buf, size_t len, uint32_t VID,
                              const char *manufacturer, void *priv, p_bar bar, int timeout);
int vy_upgrade_fw_ext(unsigned char *buf, size_t len, uint32_t VID, const char *manufacturer,
                      void *priv, p_bar bar);
// The same from an image file; -9 when it cannot be read.
int vy_upgrade_fw_timeout(const char *path, uint32_t VID, const char *manufacturer, void *priv,
                          p_bar bar, int timeout);
int vy_upgrade_fw(const char *path, uint32_t VID, const char *manufacturer, void *priv, p_bar bar);

// ---- Transmission --------------------------------------------------------

// Sends a raw timing sequence (microseconds, mark first). An odd len is
// given without the leading 0 entry (its first value must not be 0), an
// even len with it. Returns the member's result, -1 for a bad sequence or
// len over 256, -12 or -19.
int vy_transmit_raw(uint16_t *buf, uint16_t len, uint16_t ik, uint8_t repeat);
// Sends a Pronto code: its once-only part, then its repeat part rep times
// (or the once-only part again when it has none), each followed by its gap.
// Returns 0, -1 for a refused code, or the first failed send's result.
int vyrel_send_pronto(uint16_t *buf, uint32_t length, uint8_t rep);
// Writes a product variant (2 ordinary, 3 kestle) into the settings memory
// of firmware 0.x-3.x and bootloaders 1 and 2. Returns 0, -19 when no
// receiver is open, -12 for the kestle variant on a receiver without that
// memory (nothing sent), -1 for an unknown product, or the failed read's or
// write's result.
int vy_initialize_product(int product);

#ifdef __cplusplus
}
#endif
