// Pronto hex codes as timing sequences.
//
// Words: [0] type (0x0000 modulated, 0x0100 unmodulated), [1] carrier
// period in units of 0.241246 us, [2] once-only pairs, [3] repeat pairs,
// then the pairs (mark, space) in carrier periods. The last space of each
// part is that part's gap.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    PRONTO_OK = 0,
    PRONTO_ERR_TYPE = -1,       // word 0 neither 0x0000 nor 0x0100
    PRONTO_ERR_SIZE = -2,       // null, under 4 words, or not 4 + pairs * 2
    PRONTO_ERR_FREQUENCY = -3,  // carrier word 0
    PRONTO_ERR_EMPTY = -4,      // no pairs at all
    PRONTO_ERR_DURATION = -5,   // a mark or space over 65535 us
};

enum { PRONTO_MODULATED = 0x0000, PRONTO_UNMODULATED = 0x0100, PRONTO_HEADER_WORDS = 4 };

typedef struct {
    int khz;              // carrier to the nearest kHz; 0 when unmodulated
    uint32_t unit;        // carrier period in whole microseconds
    uint32_t intro_len;   // entries of the once-only part (2 per pair)
    uint32_t repeat_len;  // entries of the repeat part
} pronto_info_t;

// Reads the header words. Returns PRONTO_OK, PRONTO_ERR_SIZE for fewer than
// 4 words, PRONTO_ERR_TYPE or PRONTO_ERR_FREQUENCY.
int pronto_info(const uint16_t *words, uint32_t length, pronto_info_t *info);

// Checks the whole code after pronto_info: PRONTO_ERR_SIZE when length is
// not 4 + intro_len + repeat_len, PRONTO_ERR_EMPTY without pairs,
// PRONTO_ERR_DURATION for a mark or space (other than a gap) over 65535 us.
int pronto_check(const uint16_t *words, uint32_t length, const pronto_info_t *info);

// One part of a checked code (repeat 0: once-only part, 1: repeat part):
// its entries but the last, in microseconds, written to out (capacity
// entries; PRONTO_ERR_SIZE when they do not fit), their count, and the
// gap after the part in whole milliseconds.
int pronto_part(const uint16_t *words, const pronto_info_t *info, int repeat, uint16_t *out,
                uint32_t capacity, uint32_t *count, uint32_t *gap_ms);

#ifdef __cplusplus
}
#endif
