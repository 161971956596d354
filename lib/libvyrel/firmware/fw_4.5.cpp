// Firmware 4.5: 64-byte log reads and configuration transfers, the last
// seen hash and the build texts.
#include "firmware.h"

#include <stddef.h>
#include <string.h>

#include <wib/fw4_info.h>
#include <wib/version.h>

#include "config_transfer.h"
#include "logging.h"

enum { LONG_CMD = 64, SHORT_CMD = 32, LOG_TEXT_MAX = 64 };

// Build texts, valid until the next call of the same kind.
static char vy_build_type[VERSION_TYPE_SIZE];
static char vy_build_branch[VERSIONX_TEXT_SIZE];
static char vy_build_dirty[VERSIONX_TEXT_SIZE];

// Next piece of the receiver's log into log (65 bytes): its length, or -1.
static int vy_ver4p5_log(char *log)
{
    if (!log) {
        LOG_E("invalid pointer to buffer\n");
        return -1;
    }
    uint8_t buf[LONG_CMD] = {0};
    if (_vy_send_msg("dmesg_wib", buf, LONG_CMD) < 0)
        return -1;
    const size_t n = strnlen(reinterpret_cast<const char *>(buf), LOG_TEXT_MAX);
    memcpy(log, buf, n);
    log[n] = '\0';
    return (int)n;
}

static int vy_get_last_hash(void)
{
    uint8_t buf[SHORT_CMD] = {0};
    if (_vy_send_msg("irhist", buf, SHORT_CMD) < 0) {
        LOG_E("couldn't get previous ir info\n");
        return -1;
    }
    return (int)wib::get_le32(buf);
}

static const char *_vy_fw_config(void)
{
    uint8_t buf[SHORT_CMD] = {0};
    if (_vy_send_msg("getversion", buf, SHORT_CMD) < 0)
        return nullptr;
    version_t v;
    version_read(buf, &v);
    memcpy(vy_build_type, v.type, sizeof vy_build_type);
    return vy_build_type;
}

// Copies at most size - 1 characters and the NUL.
static void copy_text(char *to, const uint8_t *from, size_t size)
{
    const size_t n = strnlen(reinterpret_cast<const char *>(from), size - 1);
    memcpy(to, from, n);
    to[n] = '\0';
}

// Refreshes both "versionx" texts: false when the exchange failed.
static bool read_versionx(void)
{
    uint8_t buf[LONG_CMD] = {0};
    if (_vy_send_msg("versionx", buf, LONG_CMD) < 0)
        return false;
    copy_text(vy_build_branch, buf + offsetof(versionx_t, branch), VERSIONX_TEXT_SIZE);
    copy_text(vy_build_dirty, buf + offsetof(versionx_t, dirty), VERSIONX_TEXT_SIZE);
    return true;
}

static const char *_vy_fw_branch(void)
{
    return read_versionx() ? vy_build_branch : nullptr;
}

static const char *_vy_fw_dirty(void)
{
    return read_versionx() ? vy_build_dirty : nullptr;
}

vy_iface_t *vy_fw_ver4p5_init(void)
{
    vy_iface_t *iface = vy_fw_ver4p4_init();
    if (!iface)
        return nullptr;
    iface->vy_log = vy_ver4p5_log;
    iface->vy_load_config = vy_ver_load_config;
    iface->vy_save_config = vy_ver_save_config;
    iface->vy_last_hash = vy_get_last_hash;
    iface->vy_fw_branch = _vy_fw_branch;
    iface->vy_fw_config = _vy_fw_config;
    iface->vy_fw_dirty = _vy_fw_dirty;
    return iface;
}
