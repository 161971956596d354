// Pronto hex codes to timing sequences. Pure: no device, no log.
//
// Words: [0] type (0x0000 modulated, 0x0100 unmodulated), [1] frequency word
// (carrier period in units of 0.241246 us), [2] once-only pairs, [3] repeat
// pairs, then the pairs (mark, space) in carrier periods. Each part becomes
// its durations in microseconds without the last one, the gap after the
// part, which is kept in whole milliseconds.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    PRONTO_HEADER_WORDS = 4,
    PRONTO_PART_MAX = 99, // durations of one part without its gap
};

enum {
    PRONTO_BAD_TYPE = -1,          // word 0 is neither 0x0000 nor 0x0100
    PRONTO_BAD_SIZE = -2,          // word count differs from 4 + the pairs
    PRONTO_BAD_FREQUENCY = -3,     // a frequency word that gives no time unit
    PRONTO_NO_PAIRS = -4,          // neither once nor repeat pairs
    PRONTO_PART_TOO_LONG = -5,     // a part above PRONTO_PART_MAX durations
    PRONTO_DURATION_TOO_LONG = -6, // a duration (not a gap) above 65535 us
};

typedef struct {
    uint16_t durations[PRONTO_PART_MAX];
    uint16_t count;  // durations without the gap
    uint32_t gap_ms; // the part's last duration, in whole milliseconds
} pronto_part;

typedef struct {
    // Header, valid whenever the result is not PRONTO_BAD_TYPE.
    int khz;                 // carrier to the nearest kHz; 0 unmodulated
    uint32_t once_entries;   // 2 x once pairs
    uint32_t repeat_entries; // 2 x repeat pairs
    uint32_t unit_us;        // carrier period in whole microseconds
    pronto_part once;        // empty when once_entries is 0
    pronto_part repeat;      // empty when repeat_entries is 0
} pronto_code;

// Converts nwords words. Returns 0 or a PRONTO_ code.
int pronto_convert(const uint16_t *words, size_t nwords, pronto_code *code);

// The gap as an inter-key delay in microseconds, held to 16 bits.
uint16_t pronto_gap_ik(const pronto_part *part);

// Text naming what is wrong with a refused code ("invalid size"...).
const char *pronto_error_text(int code);

#ifdef __cplusplus
}
#endif
