/*
 * Sends an infrared signal in two stages: "irtranset" announces length, gap and repeat count, then
 * "irtransraw" carries the samples in chunks. The ir_tx_gen passed in sets the payload size, the
 * chunk size and whether a busy reply is honoured. The two ik helpers bring a gap value into the
 * unit a firmware generation expects.
 */
#include "fw4_transmit.h"

#include <string.h>

#include <wib/ir_transmit.h>

#include "logging.h"
#include "vyrel_driver.h"

enum {
    PAYLOAD_MAX = 64,
    IK_MS_BELOW = 66,     // 4.2-4.9: smaller values are milliseconds
    IK_FLOOR_US = 40000,
    IK_US_FROM = 1000,    // 4.10: larger values are microseconds
};

uint16_t vy_ik_to_us(const char *func, uint16_t ik)
{
    // 50 becomes 50000. The limit also keeps the product within 16 bits: 65 gives 65000, while
    // 66000 would not fit.
    if (ik < IK_MS_BELOW) {
        LOG_AS(1, "[E]", func, "ik looks to be in ms, converting to us: %d -> %d\n", ik, ik * 1000);
        ik = (uint16_t)(ik * 1000);
    }
    // Also catches converted values: 20 becomes 20000 and is then raised to 40000.
    if (ik < IK_FLOOR_US) {
        LOG_AS(1, "[E]", func, "Value less than 40ms, increasing\n");
        ik = IK_FLOOR_US;
    }
    return ik;
}

uint16_t vy_ik_to_ms(const char *func, uint16_t ik)
{
    // 40000 becomes 40, while 999 is kept as milliseconds.
    if (ik >= IK_US_FROM) {
        LOG_AS(1, "[E]", func, "ik looks to be in us, converting to ms: %d -> %d\n", ik, ik / 1000);
        ik = (uint16_t)(ik / 1000);
    }
    return ik;
}

int vy_send_chunks(const char *func, const char *cmd, const char *fail_msg, const uint16_t *buf,
                   uint32_t count, uint32_t payload, uint32_t chunk)
{
    // chunk must also be even and non-zero: samples are two bytes each, and left shrinks only by
    // what was sent.
    if (payload > PAYLOAD_MAX || chunk > payload)
        return -1;
    // The staged payload keeps the previous chunk's tail; the reply lands
    // in a copy.
    uint8_t staged[PAYLOAD_MAX] = {0};
    uint32_t sent = 0;
    // Counts bytes, not samples: 100 samples with a chunk of 62 go out as 62, 62, 62 and 14.
    for (uint32_t left = count * 2; left > 0;) {
        const uint32_t n = left < chunk ? left : chunk;
        for (uint32_t i = 0; i < n; i += 2)
            wib::put_le16(staged + i, buf[(sent + i) / 2]);
        uint8_t msg[PAYLOAD_MAX];
        memcpy(msg, staged, payload);
        if (_vy_send_msg(cmd, msg, payload) < 0) {
            LOG_AS(1, "[E]", func, "%s", fail_msg);
            return -1;
        }
        sent += n;
        left -= n;
    }
    return 0;
}

int vy_ir_transmit(const char *func, const ir_tx_gen &gen, const uint16_t *buf, uint16_t len,
                   uint16_t ik, uint8_t repeat)
{
    // A null buffer is accepted with length 0; then only the settings are sent.
    if (!buf && len) {
        LOG_AS(1, "[E]", func, "Invalid ir signal\n");
        return -1;
    }
    uint8_t msg[PAYLOAD_MAX] = {0};
    const ir_tran_set_t set = {(int16_t)len, ik, repeat};
    ir_tran_set_write(&set, msg);
    if (_vy_send_msg("irtranset", msg, gen.payload) < 0)
        return -EWRONGDEV;
    // msg now holds the reply; a zero first word means busy, and no samples are sent.
    if (gen.busy_check && wib::get_le16(msg) == 0) {
        LOG_AS(3, "[I]", func, "Transmission in progress\n");
        return -2;
    }
    return vy_send_chunks(func, "irtransraw", "error sending data, check device log\n", buf, len,
                          gen.payload, gen.chunk);
}
