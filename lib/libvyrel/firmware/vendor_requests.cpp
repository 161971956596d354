/*
 * Sends the USB vendor requests for settings, recording, erasing, state, sleep detection,
 * rebooting and identity, and turns the replies into result codes. Simple calls go through
 * plain_request or byte_request to vendor_request, which hands the transfer to vy_send_msg;
 * request_dfu calls vy_send_msg itself because silence is the good outcome there. Settings share
 * bytes of the configuration memory, so settings_set reads, changes, writes and then applies.
 * Record and erase requests note the mode once the request succeeded, then wait through
 * vy_set_interrupt when asked; one that fails goes to mode_request_failed instead.
 */
#include "vendor_requests.h"

#include <stdio.h>
#include <string.h>

#include "app_info.h"
#include "logging.h"
#include "record_mode.h"
#include "record_wait.h"
#include "timelib.h"
#include "wait_tick.h"
#include "translate_v1.h"
#include <wib/le.h>

// Numbers repeat because the request type is part of the meaning: 2 sets the delete mode with
// VENDOR_IN_DEVICE but reads a memory byte with VENDOR_IN_ENDPOINT. REQ_NORMAL to REQ_SLEEP go
// with the former, REQ_PEEK to REQ_SKU with the latter.
enum {
    REQ_NORMAL = 0,
    REQ_RECORD = 1,
    REQ_DELETE_MODE = 2,
    REQ_FORMAT = 3,
    REQ_DELETE_KEY = 4,
    REQ_STATE = 5,
    REQ_CLEAR_STATE = 6,
    REQ_SLEEP = 7,
    REQ_PEEK = 2,
    REQ_POKE = 3,
    REQ_DFU = 5,
    REQ_REBOOT = 6,
    REQ_APPLY = 7,
    REQ_SCM = 12,
    REQ_SKU = 13,
    DFU_VALUE = 90,
    FORMAT_TIMEOUT_MS = 10000,
    RESULT_ENDPOINT = 0x83,
    SETTINGS_FLAGS = 3,
    SLEEP_BIT = 7,
    CONSUMER_KEY = 0x66,
    REPORT4_KEY = 0x68,
    FAILED = -LIBUSBERR,
    MAX_REPLY = 8,
    SHORT_TRANSFER = -1, // libusb's I/O error
};

// With length 0 a successful request returns 0 and copies nothing, so callers must test for a
// negative result, not for 0. reply may be null when the data is not wanted.
int vendor_request(uint8_t type, uint8_t request, uint16_t value, uint16_t index,
                   uint8_t *reply, uint16_t length, uint32_t timeout)
{
    uint8_t buf[MAX_REPLY] = {0};
    // Refused before anything is sent, since the transfer is told to fill length bytes of buf.
    if (length > MAX_REPLY)
        return -1;
    int rc = vy_send_msg(type, request, value, index, buf, length, timeout);
    if (rc < 0)
        return rc;
    // A reply that moved less than asked carries no value to act on.
    if (rc != length) {
        LOG_E("request 0x%02X/%d moved %d of %d bytes\n", type, request, rc, length);
        return SHORT_TRANSFER;
    }
    if (reply)
        memcpy(reply, buf, length);
    return rc;
}

// A one-byte request: the reply byte, or -16.
static int byte_request(uint8_t type, uint8_t request, uint16_t value, uint16_t index,
                        uint32_t timeout = VENDOR_TIMEOUT_MS)
{
    // A reply is 0-255 and a failure is negative, so the sign alone tells them apart. The
    // transfer's own code is lost here; use vendor_request where it matters.
    uint8_t reply = 0;
    return vendor_request(type, request, value, index, &reply, 1, timeout) < 0 ? (int)FAILED : reply;
}

// ---- Settings -------------------------------------------------------------

int settings_get(const settings_field &f)
{
    int byte = vy_eeprom_peek(f.byte);
    if (byte < 0)
        return byte;
    // Sensitivity from a byte of 0x36: 0x36 & 0x30 is 0x30, shifted by 4 gives 3. An inverted
    // field reads 0 when its bit is set.
    int bits = (byte & f.mask) >> f.shift;
    return f.inverted ? !bits : bits;
}

int settings_set(const settings_field &f, int value, const char *func)
{
    if (value < 0 || value > f.max) {
        LOG_AS(1, "[E]", func, "%s", f.refusal);
        return -VY_EINVAL;
    }
    int byte = vy_eeprom_peek(f.byte);
    if (byte < 0)
        return byte;
    // Kept for the catch block alone: a poke or apply request that fails by its return code leaves
    // without writing this back.
    const int before = byte;
    int bits = f.inverted ? !value : value;
    // Only the field's own bits change: sensitivity 2 into 0x36 gives 0x06 | 0x20 = 0x26, and the
    // interkey delay in the low bits stays 6.
    byte = (byte & ~f.mask) | ((bits << f.shift) & f.mask);
    try {
        int rc = vy_eeprom_poke(f.byte, (uint16_t)byte);
        if (rc < 0) {
            LOG_AS(1, "[E]", func, "failed to update settings\n");
            return rc;
        }
        return byte_request(VENDOR_IN_ENDPOINT, REQ_APPLY, 0, 0) < 0 ? FAILED : 0;
    } catch (...) {
        // Thrown out of part-way: the byte as before, and applied again.
        const time_outside_wait_scope outside;
        vy_eeprom_poke(f.byte, (uint16_t)before);
        byte_request(VENDOR_IN_ENDPOINT, REQ_APPLY, 0, 0);
        // The results of the two restoring requests are ignored, so the caller gets the exception
        // that interrupted the change.
        throw;
    }
}

static const char BOOLEAN_REFUSAL[] = "invalid value, should be 1 or 0\n";
// This field and SENSITIVITY share byte 2; the three after them share byte 3 with the sleep bit
// (0x80). Masks within a byte must not overlap, or setting one field would change another.
static const settings_field INTERKEY = {2, 0x0F, 0, false, 7,
                                        "invalid interkey delay, range[0-7], def 6\n"};
static const settings_field SENSITIVITY = {2, 0x30, 4, false, 3,
                                           "invalid sensitivity specified, range[0-3], def 3\n"};
// Accepts 0-3 and keeps bit 0.
static const settings_field NOISE_CANCEL = {3, 0x40, 6, false, 3,
                                            "invalid noise cancel value, range[0-3]\n"};
// Inverted: enabling writes !1 = 0, which clears bit 0x20, and disabling sets it.
static const settings_field PROFILES = {3, 0x20, 5, true, 1, BOOLEAN_REFUSAL};
static const settings_field SEQUENCE_MODIFIERS = {3, 0x10, 4, true, 1, BOOLEAN_REFUSAL};

int vy_ver2_set_noise_cancel(int val) { return settings_set(NOISE_CANCEL, val, __func__); }
int vy_ver2_get_noise_cancel(void) { return settings_get(NOISE_CANCEL); }
int vy_ver2_set_sensitivity(int val) { return settings_set(SENSITIVITY, val, __func__); }
int vy_ver2_get_sensitivity(void) { return settings_get(SENSITIVITY); }
int vy_ver2_set_interkey_delay(int val) { return settings_set(INTERKEY, val, __func__); }
int vy_ver2_get_interkey_delay(void) { return settings_get(INTERKEY); }

int vy_ver2p1_get_builtin_profile_support(void) { return settings_get(PROFILES); }
int vy_ver2p1_set_builtin_profile_support(int val)
{
    return settings_set(PROFILES, val, __func__);
}

int vy_ver3p0_get_sequence_modifiers(void) { return settings_get(SEQUENCE_MODIFIERS); }
int vy_ver3p0_set_sequence_modifiers(int val)
{
    return settings_set(SEQUENCE_MODIFIERS, val, __func__);
}

int vy_ver2_get_sleep_detect(void)
{
    int byte = byte_request(VENDOR_IN_ENDPOINT, REQ_PEEK, SETTINGS_FLAGS, 0);
    return byte < 0 ? byte : (byte >> SLEEP_BIT) & 1;
}

int vy_ver2_set_sleep_detect(int val)
{
    if (val != 0 && val != 1) {
        LOG_E("invalid argument");
        return -VY_EINVAL;
    }
    int byte = byte_request(VENDOR_IN_ENDPOINT, REQ_PEEK, SETTINGS_FLAGS, 0);
    if (byte < 0)
        return FAILED;
    // Replaces bit 7 and keeps the other settings of the byte: 1 into 0x35 gives 0x80 | 0x35 =
    // 0xB5. The sleep request follows only once this write succeeded.
    if (byte_request(VENDOR_IN_ENDPOINT, REQ_POKE, SETTINGS_FLAGS,
                     (uint16_t)((val << SLEEP_BIT) | (byte & 0x7F))) < 0)
        return FAILED;
    return byte_request(VENDOR_IN_DEVICE, REQ_SLEEP, (uint16_t)val, 0);
}

// ---- Memory, modes and state ----------------------------------------------

int vy_ver2_eeprom_peek(uint32_t address)
{
    // The address travels in the 16-bit value field, so higher bits are dropped: 0x10002 reads
    // address 2.
    return byte_request(VENDOR_IN_ENDPOINT, REQ_PEEK, (uint16_t)address, 0);
}

int vy_ver2_eeprom_poke(uint32_t address, uint32_t data)
{
    return byte_request(VENDOR_IN_ENDPOINT, REQ_POKE, (uint16_t)address, (uint16_t)data) < 0
               ? FAILED
               : 0;
}

// 0 or -16 for a request whose reply is not used.
static int plain_request(uint8_t type, uint8_t request, uint16_t value,
                         uint32_t timeout = VENDOR_TIMEOUT_MS)
{
    // Drops the reply byte, so a nonzero reply is still success. vy_ver2_get_state and
    // vy_ver2_clear_state use byte_request because their callers need that byte.
    return byte_request(type, request, value, 0, timeout) < 0 ? FAILED : 0;
}

int vy_fw_ver2_reboot(void) { return plain_request(VENDOR_IN_ENDPOINT, REQ_REBOOT, 0); }
int vy_ver2_set_normal(void) { return plain_request(VENDOR_IN_DEVICE, REQ_NORMAL, 0); }
int vy_ver2_clear_state(void) { return byte_request(VENDOR_IN_DEVICE, REQ_CLEAR_STATE, 1, 0); }
int vy_ver2_get_state(void) { return byte_request(VENDOR_IN_DEVICE, REQ_STATE, 1, 0); }
int vy_ver1_get_state(void) { return 0; }

int vy_ver2_format_config(void)
{
    return plain_request(VENDOR_IN_DEVICE, REQ_FORMAT, 0, FORMAT_TIMEOUT_MS);
}

// A record or erase request that failed may still have reached the
// receiver: it is put back to normal. The request's result, or -16 when
// that failed too.
static int mode_request_failed(int rc)
{
    return record_request_failed(VY_CALL_SITE, rc, true);
}

int vy_ver2_set_delete(int wait)
{
    if (plain_request(VENDOR_IN_DEVICE, REQ_DELETE_MODE, 1) < 0)
        return mode_request_failed(FAILED);
    record_mode_taken();
    // Here wait is just a yes or no, whereas record_request passes it on as the limit. The 0 means
    // no limit in vy_ver1_set_interrupt and 100 seconds in record_wait.
    return wait ? vy_set_interrupt(0) : 0;
}

int record_request(uint16_t key, uint16_t modifier, uint16_t length, int wait)
{
    uint8_t reply = 0;
    // The key goes in the value field and the modifier in the index field. vy_ver2_set_record asks
    // for no reply byte (length 0), the two set_record_api calls for one.
    int rc = vendor_request(VENDOR_IN_DEVICE, REQ_RECORD, key, modifier, &reply, length);
    if (rc < 0) // recording by name passes the transfer's code on
        return mode_request_failed(length ? FAILED : rc);
    record_mode_taken();
    return wait ? vy_set_interrupt(wait) : 0;
}

int vy_ver1_set_record_api(int mode, int modifier, int key, int wait)
{
    (void)mode;
    return record_request((uint16_t)key, (uint16_t)modifier, 1, wait);
}

// Consumer usages that report 4 carries as bits.
static const struct {
    int usage;
    int bits;
} report4_usages[] = {{0x223, 0x20}, {0x224, 0x80}, {0x1B8, 0x10}};

int vy_ver2_set_record_api(int mode, int modifier, int key, int wait)
{
    (void)mode;
    // Usages below 256 fit the modifier byte and go out unchanged. A larger one that the table
    // lists becomes a report 4 bit: key 0x66 with 0x224 is sent as key 0x68 with 0x80.
    if (key == CONSUMER_KEY && modifier >= 256) {
        key = REPORT4_KEY;
        int bits = -1;
        for (const auto &u : report4_usages)
            if (u.usage == modifier)
                bits = u.bits;
        if (bits < 0)
            LOG_E("no match for: 0x%X\n", modifier);
        else
            modifier = bits;
    }
    return record_request((uint16_t)key, (uint16_t)modifier, 1, wait);
}

// Usage and modifier of a key name; 0 found, -8 (logged) missing.
static int look_up(const char *func, const char *user_input, int *report)
{
    bool found;
    // The length decides the table search, which matters for "-": as a character it finds usage
    // 0x2D, but as a word it would match the first row, '!', because single-character rows carry
    // "-" as their word.
    if (user_input && strlen(user_input) == 1) {
        // The cast keeps characters from 0x80 up from turning negative where char is signed.
        found = translate_v1((unsigned char)user_input[0], report) == 1;
        if (found)
            LOG_AS(4, "[D]", func, "keyReport[0]=%d keyReport[1]=%d \n", report[0], report[1]);
    } else {
        // Null ends up here and counts as missing. The result is compared with 1 because a missing
        // word gives -22, which would pass as true.
        found = user_input && translate_word_v1(user_input, report) == 1;
        if (found)
            LOG_AS(4, "[D]", func, "keyReport[0]=%d, keyReport[1]=%d\n", report[0], report[1]);
    }
    if (!found) {
        LOG_AS(1, "[E]", func, "Key does not exist\n");
        return -VY_EINVAL;
    }
    return 0;
}

int vy_ver2_set_record(const char *user_input, int wait)
{
    int report[2] = {0, 0};
    if (look_up(__func__, user_input, report) < 0)
        return -VY_EINVAL;
    return record_request((uint16_t)report[0], (uint16_t)report[1], 0, wait);
}

int vy_ver2_delete_buttons(const char *user_input)
{
    LOG_D("deleting button: %s\n", user_input ? user_input : "(null)");
    int report[2] = {0, 0};
    if (look_up(__func__, user_input, report) < 0)
        return -VY_EINVAL;
    uint8_t reply[2] = {0, 0};
    // Both bytes must arrive for success, although only the first is returned.
    if (vendor_request(VENDOR_IN_DEVICE, REQ_DELETE_KEY, (uint16_t)report[0], (uint16_t)report[1],
                       reply, sizeof reply) < 0)
        return FAILED;
    return reply[0];
}

// ---- Waits ----------------------------------------------------------------

int vy_ver1_set_interrupt(int timeout)
{
    LOG_D("Setting up Interrupt\n");
    uint8_t result = 0;
    int transferred = 0;
    // A positive limit in seconds bounds the wait; 0 waits for a result.
    const uint32_t limit_ms = timeout > 0 ? uint32_t(timeout) * 1000u : 0u;
    int rc = vy_set_interrupt_ep(RESULT_ENDPOINT, &result, 1, &transferred, limit_ms);
    LOG_D("Transferred %d bytes, Result: %X\n", transferred, result);
    // The limit: the receiver may still record or erase.
    if (rc == -7)
        return record_mode_exit(VY_CALL_SITE) < 0 ? FAILED : -7;
    // Pulled (it restarts in normal), or its handle closed by another thread
    // meanwhile, which is then no longer this wait's to use.
    if (rc < 0) {
        // No request for normal mode is sent on this path. The caller sees the same -7 as for a
        // time-out.
        record_mode_gone(VY_CALL_SITE);
        return -7;
    }
    // Results 1 to 3 are failures and pick entries 0 to 2 of the table; 0 and other values are
    // returned as they came.
    if (result >= 1 && result <= 3)
        return record_failure(VY_CALL_SITE, RECORD_FAILURES_V1, result - 1);
    return result;
}

int vy_ver2_set_interrupt(int timeout)
{
    // Unlike vy_ver1_set_interrupt, 0 does not wait forever here: record_wait turns a limit
    // outside 1-100 into 100 seconds.
    return record_wait(VY_CALL_SITE, timeout);
}

// ---- Identity and bootloader -----------------------------------------------

// 0 when the receiver left without answering, -16 when it answered data.
static int request_dfu(void)
{
    uint8_t reply = 0;
    // A transfer error counts as success, since a receiver that has left cannot reply.
    // vendor_request would report that same case as a failure.
    return vy_send_msg(VENDOR_IN_ENDPOINT, REQ_DFU, DFU_VALUE, 0, &reply, 1, VENDOR_TIMEOUT_MS) > 0
               ? FAILED
               : 0;
}

int vy_ver1_device_set_dfu(void) { return request_dfu(); }

int vy_ver2_device_set_dfu(void)
{
    int rc = request_dfu();
    // Pushes out pending text before the one-second pause, which also follows a failed request.
    fflush(stdout);
    time_wait_ms(1000);
    return rc;
}

uint32_t vy_ver2_fw_scm_hash(void)
{
    uint8_t reply[8] = {0};
    if (vendor_request(VENDOR_IN_ENDPOINT, REQ_SCM, 0, 0, reply, sizeof reply) < 0)
        return (uint32_t)FAILED;
    // Uses the first four of the eight reply bytes. A failed request returns 0xFFFFFFF0, which is
    // -16 as u32.
    return wib::get_le32(reply);
}

const char *vy_get_sku_3p9(void)
{
    int sku = byte_request(VENDOR_IN_ENDPOINT, REQ_SKU, 0, 0);
    if (sku < 0) {
        LOG_E("message error\n");
        return nullptr;
    }
    app_info_note_read(APP_INFO_READ_WHOLE);
    // Any nonzero byte selects the first name. Both names are string literals, so the caller must
    // not free them.
    if (sku) {
        LOG_D("found vyrel sku\n");
        return "vyrel";
    }
    LOG_D("found tesmar edition sku\n");
    return "vyrel-te";
}
