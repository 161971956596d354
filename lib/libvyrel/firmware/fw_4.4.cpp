// Firmware 4.4: record modes (long press, macro).
#include "firmware.h"

#include "fw4_commands.h"
#include "logging.h"

// Adds long-press and macro recording to the 4.3 table, and makes the key-triple call choose its
// command by mode. The two by-name calls differ only in the command they pass to
// vy_ver4_record_by_name.
static int vy_ver4_set_record_lp(const char *user_input, int wait)
{
    return vy_ver4_record_by_name(__func__, "record_lp", user_input, wait);
}

static int vy_ver4_set_record_macro(const char *user_input, int wait)
{
    return vy_ver4_record_by_name(__func__, "record_m", user_input, wait);
}

// The 4.0 triple, sent with the command of the mode; -1 for another mode.
static int vy_ver4p4_set_record_api(int mode, int modifier, int key, int wait)
{
    // Looked up first, so an unknown mode returns before anything is sent.
    const char *cmd = vy_ver4_record_cmd(mode);
    if (!cmd) {
        LOG_E("unknown mode: %d\n", mode);
        return -1;
    }
    // Only the modifier's low byte is kept: 0x0102 goes out as 0x02. The 4.9 version handles the
    // high byte.
    const record_t r = {vy_ver4_report_of_key(key), (uint8_t)modifier, (uint8_t)key};
    return vy_ver4_record_triple(__func__, cmd, r, false, wait);
}

vy_iface_t *vy_fw_ver4p4_init(void)
{
    vy_iface_t *iface = vy_fw_ver4p3_init();
    if (!iface)
        return nullptr;
    iface->vy_set_record_lp = vy_ver4_set_record_lp;
    iface->vy_set_record_macro = vy_ver4_set_record_macro;
    iface->vy_set_record_api = vy_ver4p4_set_record_api;
    return iface;
}
