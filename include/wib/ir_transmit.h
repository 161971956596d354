// Payloads of the IR transmission and wake-setting commands, and the layout
// of the raw IR frame report.
//
// "irtranset":  [0] i16 len  [2] u16 ik  [4] u8 repeat; reply [0] i16, 0 while
//               a transmission is still running
// "irtransraw": the next chunk of the u16 durations, from payload byte 0
// "moget"/"moset" (mo_settings_t): [0] u32 enable  [4] u32 rsvd0..rsvd2
//               [16] u8 high_add  [17] u8 low_add
// "mosetlen":   [0] u16 len, then "mowakesig" chunks of the u16 durations
// Report 7: [0] ID 7  [1] u16 sof (0 in a frame's first report)  [3] u16
//   elapsed_time  [5] up to 30 u16 durations; a continuation (sof != 0)
//   carries up to 31 durations from byte 2. A 0 duration ends the frame.
#pragma once

#include <stdint.h>

#include "le.h"

enum {
    IR_TRAN_SET_SIZE = 5,
    IR_CHUNK_BYTES = 52, // durations carried by one 64-byte command
    MO_SETTINGS_SIZE = 18,
    IR_REPORT_SIZE = 65,
    IR_REPORT_FIRST_AT = 5,
    IR_REPORT_FIRST_MAX = 30,
    IR_REPORT_NEXT_AT = 2,
    IR_REPORT_NEXT_MAX = 31,
};

typedef struct __attribute__((packed)) {
    int16_t len;
    uint16_t ik;
    uint8_t repeat;
} ir_tran_set_t;

typedef struct __attribute__((packed)) {
    uint32_t enable;
    uint32_t rsvd0;
    uint32_t rsvd1;
    uint32_t rsvd2;
    uint8_t high_add;
    uint8_t low_add;
} mo_settings_t;

#ifdef __cplusplus
static_assert(sizeof(ir_tran_set_t) == IR_TRAN_SET_SIZE, "ir_tran_set_t is 5 bytes");
static_assert(sizeof(mo_settings_t) == MO_SETTINGS_SIZE, "mo_settings_t is 18 bytes");
#endif

// Whether a report 7 continues a frame (sof != 0) rather than starting one.
static inline bool ir_report_continues(const uint8_t *report)
{
    return wib::get_le16(report + 1) != 0;
}

static inline void ir_tran_set_write(const ir_tran_set_t *s, uint8_t *p)
{
    wib::put_le16(p, (uint16_t)s->len);
    wib::put_le16(p + 2, s->ik);
    p[4] = s->repeat;
}

static inline void ir_tran_set_read(const uint8_t *p, ir_tran_set_t *s)
{
    s->len = (int16_t)wib::get_le16(p);
    s->ik = wib::get_le16(p + 2);
    s->repeat = p[4];
}

static inline void mo_settings_write(const mo_settings_t *s, uint8_t *p)
{
    wib::put_le32(p, s->enable);
    wib::put_le32(p + 4, s->rsvd0);
    wib::put_le32(p + 8, s->rsvd1);
    wib::put_le32(p + 12, s->rsvd2);
    p[16] = s->high_add;
    p[17] = s->low_add;
}

static inline void mo_settings_read(const uint8_t *p, mo_settings_t *s)
{
    s->enable = wib::get_le32(p);
    s->rsvd0 = wib::get_le32(p + 4);
    s->rsvd1 = wib::get_le32(p + 8);
    s->rsvd2 = wib::get_le32(p + 12);
    s->high_add = p[16];
    s->low_add = p[17];
}
