// Firmware 4.8: stopping a transmission, the wake settings of the secondary
// interface and its wake signal.
#include "firmware.h"

#include <wib/ir_transmit.h>

#include "fw4_transmit.h"

// Adds four operations to the 4.7 table: stopping a transmission, reading and writing the wake
// settings, and sending a wake signal. All use 64-byte commands, and a failed single command is
// returned as -EWRONGDEV whatever the send reported.
enum { LONG_CMD = 64 };

static int _vy_transmit_kill(void)
{
    uint8_t buf[LONG_CMD] = {0};
    return _vy_send_msg("irtranskil", buf, LONG_CMD) < 0 ? -EWRONGDEV : 0;
}

static int _vy_mo_settings_get(uint32_t *wake_en, uint8_t *high_add, uint8_t *low_add)
{
    uint8_t buf[LONG_CMD] = {0};
    if (_vy_send_msg("moget", buf, LONG_CMD) < 0)
        return -EWRONGDEV;
    mo_settings_t s;
    mo_settings_read(buf, &s);
    // Each output is optional: a null pointer skips that value. None is written when the exchange
    // failed.
    if (wake_en)
        *wake_en = s.enable;
    if (high_add)
        *high_add = s.high_add;
    if (low_add)
        *low_add = s.low_add;
    return 0;
}

static int _vy_mo_settings_set(uint32_t wake_en, uint8_t high_add, uint8_t low_add)
{
    uint8_t buf[LONG_CMD] = {0};
    // Filled by field position: the three fields between enable and the address bytes go out as 0,
    // without the current settings being read first.
    const mo_settings_t s = {wake_en, 0, 0, 0, high_add, low_add};
    mo_settings_write(&s, buf);
    return _vy_send_msg("moset", buf, LONG_CMD) < 0 ? -EWRONGDEV : 0;
}

// Announces len durations with "mosetlen", then sends them in chunks.
static int _vy_mo_wake_sig(uint16_t *buf, uint8_t len)
{
    // A null buffer is accepted with len 0, which still announces a length of 0.
    if (!buf && len)
        return -1;
    uint8_t msg[LONG_CMD] = {0};
    // The count is in durations, not bytes: 200 durations are announced as C8 00 and take 400
    // bytes.
    wib::put_le16(msg, len);
    if (_vy_send_msg("mosetlen", msg, LONG_CMD) < 0)
        return -EWRONGDEV;
    return vy_send_chunks(__func__, "mowakesig", "error sending data, ceck device log\n", buf, len,
                          LONG_CMD, IR_CHUNK_BYTES);
}

vy_iface_t *vy_fw_ver4p8_init(void)
{
    vy_iface_t *iface = vy_fw_ver4p7_init();
    if (!iface)
        return nullptr;
    iface->vy_mo_settings_set = _vy_mo_settings_set;
    iface->vy_mo_settings_get = _vy_mo_settings_get;
    iface->vy_transmit_kill = _vy_transmit_kill;
    iface->vy_mo_wake_sig = _vy_mo_wake_sig;
    return iface;
}
