/*
 * Carries out the firmware 4.0 operations as named commands with a fixed 32-byte payload. An
 * operation fills a zeroed buffer, sends it through send_cmd32 and reads the reply from the same
 * buffer. Record and erase requests share one path: a failure goes to vy_ver4_mode_request_failed,
 * while success is noted with record_mode_taken before any wait for the result. The SKU query
 * gathers the application header word by word into a static buffer and returns static text, so the
 * next query overwrites both.
 */
#include "fw4_commands.h"

#include <stdio.h>
#include <string.h>

#include <wib/app_info.h>
#include <wib/fw4.h>
#include <wib/record.h>
#include <wib/version.h>

#include "app_info.h"
#include "driver_state.h"
#include "logging.h"
#include "muted_log.h"
#include "printable.h"
#include "record_mode.h"
#include "record_wait.h"
#include "translate_v2.h"

// HEADER_WORD_AT is the offset of the header word in an "h_peek" reply, behind the four-byte
// address.
enum {
    LOG_TEXT_MAX = 32,
    HEADER_SIZE = 256,
    HEADER_WORD_AT = 4,
};

// buf carries the request out and the reply back, so it must hold FW4_CMD_LEN bytes, and arguments
// kept in it are lost after the call.
static int send_cmd32(const char *cmd, uint8_t *buf)
{
    return _vy_send_msg(cmd, buf, FW4_CMD_LEN);
}

int vy_ver4_get_state(void)
{
    LOG_V("getting state\n");
    uint8_t buf[FW4_CMD_LEN] = {0};
    if (send_cmd32("ir_state", buf) < 0)
        return -EWRONGDEV;
    // A byte gives 0 to 255, so a negative result can only be the failed exchange.
    return buf[0];
}

// -16 when the request fails: the receiver may still record or erase.
int vy_ver4_set_normal(void)
{
    uint8_t buf[FW4_CMD_LEN] = {0};
    return send_cmd32("clearstate", buf) < 0 ? -LIBUSBERR : 0;
}

uint8_t vy_ver4_report_of_key(int key)
{
    switch (key) {
    case 0x66:
        return 2;
    case 0x67:
        return 3;
    case 0x68:
        return 4;
    default:
        return 1;
    }
}

const char *vy_ver4_record_cmd(int mode)
{
    static const char *const cmds[] = {"record", "record_m", "record_lp"};
    // The range test comes before the indexing; callers must check for null before sending the
    // command.
    return mode >= 0 && mode < 3 ? cmds[mode] : nullptr;
}

// func is the name of the calling operation, so the shared helpers log under it; hex changes only
// how modifier and key are printed.
static void log_triple(const char *func, const record_t &r, bool hex)
{
    LOG_AS(4, "[D]", func, "r_id: %d\n", r.report_id);
    if (hex) {
        LOG_AS(4, "[D]", func, "mod: 0x%02X\n", r.modifier);
        LOG_AS(4, "[D]", func, "key: 0x%02X\n", r.key);
    } else {
        LOG_AS(4, "[D]", func, "mod: %d\n", r.modifier);
        LOG_AS(4, "[D]", func, "key: %d\n", r.key);
    }
}

static int send_record(const char *cmd, const record_t &r)
{
    // Payload order is report, modifier, key, then zeros: report 1, modifier 2, key 4 goes out as
    // 1, 2, 4, 0 and so on. The reply lands in this copy and leaves r unchanged.
    uint8_t buf[FW4_CMD_LEN] = {r.report_id, r.modifier, r.key};
    return send_cmd32(cmd, buf);
}

// Call it straight after the failed request: dev_cmd_result takes no argument, so another exchange
// in between could change what it reports.
int vy_ver4_mode_request_failed(int rc)
{
    // Refused, or never sent: the receiver stays as it was.
    const int how = dev_cmd_result();
    return record_request_failed(VY_CALL_SITE, rc, how != DEV_CMD_REFUSED && how != DEV_CMD_NOT_SENT);
}

int vy_ver4_mode_requested(int wait)
{
    // Noted before the wait, so the mode is already on record while vy_set_interrupt runs.
    record_mode_taken();
    return wait ? vy_set_interrupt(wait) : 0;
}

int vy_ver4_record_triple(const char *func, const char *cmd, const record_t &r, bool hex, int wait)
{
    log_triple(func, r, hex);
    if (send_record(cmd, r) < 0) {
        LOG_AS(1, "[E]", func, "command error\n");
        return vy_ver4_mode_request_failed(-1);
    }
    return vy_ver4_mode_requested(wait);
}

int vy_ver4_set_record_api(int mode, int modifier, int key, int wait)
{
    // Only plain recording is offered here; modes 1 and 2 are refused before anything is sent.
    if (mode != 0) {
        LOG_E("unknown mode: %d\n", mode);
        return -1;
    }
    // The report follows from the key: 0x67 is sent with report 3, an ordinary key with report 1.
    const record_t r = {vy_ver4_report_of_key(key), (uint8_t)modifier, (uint8_t)key};
    return vy_ver4_record_triple(__func__, "record", r, false, wait);
}

int _vy_record_api_new(int report_id, int modifier, int key, int wait)
{
    // The caller's report id is used as given, not derived from the key as in
    // vy_ver4_set_record_api.
    const record_t r = {(uint8_t)report_id, (uint8_t)modifier, (uint8_t)key};
    return vy_ver4_record_triple(__func__, "record", r, false, wait);
}

int vy_ver4_record_by_name(const char *func, const char *cmd, const char *user_input, int wait)
{
    record_t r = {};
    int found = -1;
    // A single character such as "a" goes to translate_v2, a longer text to translate_word_v2. The
    // cast keeps characters above 0x7F from turning negative. Null or empty input leaves found at
    // -1 and is refused below.
    if (user_input && user_input[0])
        found = user_input[1] ? translate_word_v2(user_input, &r)
                              : translate_v2((unsigned char)user_input[0], &r);
    if (found < 0) {
        LOG_AS(1, "[E]", func, "Key does not exist\n");
        return -VY_EINVAL;
    }
    log_triple(func, r, false);
    int rc = send_record(cmd, r);
    if (rc < 0)
        return vy_ver4_mode_request_failed(rc);
    return vy_ver4_mode_requested(wait);
}

int vy_ver4_set_record(const char *user_input, int wait)
{
    return vy_ver4_record_by_name(__func__, "record", user_input, wait);
}

int vy_ver4_set_delete(int wait)
{
    uint8_t buf[FW4_CMD_LEN] = {0};
    if (send_cmd32("delete", buf) < 0) {
        LOG_E("command error\n");
        return vy_ver4_mode_request_failed(-1);
    }
    record_mode_taken();
    // wait is only a yes or no here: a wait of 5 still passes 0, which vy_ver4_set_interrupt
    // treats as its 100-second limit.
    return wait ? vy_set_interrupt(0) : 0;
}

int vy_ver4_set_interrupt(int timeout)
{
    return record_wait(VY_CALL_SITE, timeout);
}

int vy_ver4_format(void)
{
    uint8_t buf[FW4_CMD_LEN] = {0};
    if (send_cmd32("format", buf) < 0) {
        LOG_E("command error\n");
        return -1;
    }
    return 0;
}

int vy_ver4_set_boot_flag(void)
{
    uint8_t buf[FW4_CMD_LEN] = {0};
    send_cmd32("bflag", buf);
    return 0;
}

int vy_ver4p0_set_dfu(void)
{
    LOG_D("trying to reset the part\n");
    // The receiver restarts while answering: its failures stay silent.
    const muted_log quiet;
    uint8_t buf[FW4_CMD_LEN] = {0};
    // The flag has to go out before the reset, since the restart ends the exchange. Both results
    // are ignored, so 0 does not prove that the bootloader started.
    send_cmd32("bflag_stay", buf);
    // The first reply may have been written here; "reset" must go out with an empty payload.
    memset(buf, 0, sizeof buf);
    send_cmd32("reset", buf);
    return 0;
}

uint32_t vy_ver4_scm_hash(void)
{
    uint8_t buf[FW4_CMD_LEN] = {0};
    // 1 doubles as the failure value, so callers cannot read it as a hash.
    if (send_cmd32("getversion", buf) < 0)
        return 1;
    version_t v;
    version_read(buf, &v);
    LOG_V("Version: %d.%d.%d 0x%X ", v.major_version, v.minor_version, v.patch_version, v.scm_hash);
    LOG_V("BUILD: %s\n", printable(v.type).c_str());
    return v.scm_hash;
}

int vy_ver4_log(char *log)
{
    if (!log) {
        LOG_E("invalid pointer to buffer\n");
        return -1;
    }
    uint8_t buf[FW4_CMD_LEN] = {0};
    send_cmd32("dmesg_wib", buf);
    // The text may fill all 32 bytes without a terminator. Then n is 32 and the terminator goes to
    // log[32], which is why log needs 33 bytes.
    size_t n = strnlen(reinterpret_cast<const char *>(buf), LOG_TEXT_MAX);
    memcpy(log, buf, n);
    log[n] = '\0';
    return (int)n;
}

int vy_ver4_eeprom_peek(uint32_t addr)
{
    uint8_t buf[FW4_CMD_LEN] = {0};
    // The address travels in the same layout as a poke, with the data left at 0; the byte read
    // comes back in buf[0].
    wib::write_poke(buf, poke_t{addr, 0});
    if (send_cmd32("cfg1_peek", buf) < 0) {
        LOG_E("invalid address you idiot\n");
        return -1;
    }
    return buf[0];
}

int vy_ver4_eeprom_poke(uint32_t addr, uint32_t data)
{
    uint8_t buf[FW4_CMD_LEN] = {0};
    wib::write_poke(buf, poke_t{addr, data});
    if (send_cmd32("cfg1_poke", buf) < 0) {
        LOG_E("can't write to address\n");
        return -1;
    }
    return 0;
}

int vy_set_debug_pipe_v4(uint32_t pipe, uint8_t en)
{
    if (pipe > LOG_PIPE_MAX) {
        LOG_E("pipe: %d too high > 32\n", pipe);
        return -1;
    }
    uint8_t buf[FW4_CMD_LEN] = {0};
    // Any non-zero en enables the pipe.
    wib::write_log_pipe(buf, log_pipe{uint8_t(en ? LOG_PIPE_ENABLE : LOG_PIPE_DISABLE), pipe, 0});
    if (send_cmd32("debug_pipe", buf) < 0)
        return -EWRONGDEV;
    return 0;
}

int vy_get_debug_pipe_v4(uint32_t pipe)
{
    (void)pipe; // firmware 4.0 queries without a pipe number
    uint8_t buf[FW4_CMD_LEN] = {0};
    if (send_cmd32("debug_pipe", buf) < 0)
        return -EWRONGDEV;
    return buf[0];
}

// The application header, a word per "h_peek"; words not read are 0xFF.
static uint8_t header[HEADER_SIZE];

// One word; the reply names the address it answers, so a late reply to an
// earlier request is no answer: it is dropped with whatever follows it.
static bool vy_ver4_header_word(uint32_t addr, uint32_t *word, void *)
{
    uint8_t buf[FW4_CMD_LEN] = {0};
    // The request holds the address in bytes 0 to 3; the reply repeats it there and adds the word
    // in bytes 4 to 7.
    wib::put_le32(buf, addr);
    if (send_cmd32("h_peek", buf) < 0) {
        LOG_E("invalid address you idiot\n");
        return false;
    }
    const uint32_t answered = wib::get_le32(buf);
    if (answered != addr) {
        LOG_E("invalid address you idiot\n");
        LOG_E("header reply for address %u, asked %u\n", answered, addr);
        dev_flush(vy_driver.dev);
        return false;
    }
    *word = wib::get_le32(buf + HEADER_WORD_AT);
    LOG_V("header value: %d : %d\n", addr, *word);
    return true;
}

// Reads the header, each failed word asked once more; a word that still
// fails ends the read. Returns whether every word was read.
static bool vy_ver4_header_peek(void)
{
    return app_info_read_sku_words(vy_ver4_header_word, nullptr, header);
}

const char *vy_get_sku_gen4(void)
{
    // app_name may fill its 30 bytes: the text is kept terminated apart.
    static char sku[sizeof app_info_v1_t::app_name + 1];
    // A header with a word missing, its signature word included, names no
    // SKU, never another one (app_info_last_read tells it from an unsigned
    // one).
    if (!vy_ver4_header_peek())
        return nullptr;
    if (wib::get_le32(header) != wib::APP_INFO_SIGNATURE) {
        printf("not a valid image\n");
        fflush(stdout);
        return nullptr;
    }
    // The version word follows the signature. Versions 1 and 2 are both read through the version-1
    // layout, which relies on app_name lying at the same place in both.
    uint32_t version = wib::get_le32(header + 4);
    if (version != 1 && version != 2)
        return nullptr;
    wib::field_text(sku, wib::read_app_info_v1(header).app_name);
    if (version == 1) {
        // Only version 1 is printed here, and in printable form; the returned text is the
        // unfiltered sku.
        printf("%s\n", printable(sku).c_str());
        fflush(stdout);
    }
    return sku;
}
