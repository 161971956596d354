// Bit readers shared by the handlers. Bits arrive first-is-most-significant:
// each new bit is shifted in at the low end.
#pragma once

#include "../ir_types.h"

#include <cstdint>

// The duration at pos; past the frame's end it reads as 0.
inline uint16_t duration_at(const ir_t *ir, int pos)
{
    return pos >= 0 && pos < ir->count ? ir->buf[pos] : 0;
}

// Bits from the durations at first, first + 2, ... up to last (inclusive);
// is_one tells a 1.
uint32_t read_every_other(const ir_t *ir, int first, int last, bool (*is_one)(uint16_t));

// The bi-phase reader over the durations from start to the frame's end
// (none when start lies past it); returns the index reached, from start.
int manchester_from(const ir_t *ir, int start, uint32_t bit_count, uint32_t *bits,
                    uint32_t *bits_collected, int T, int T2);

// The low nbits (a multiple of 8, at most 32) of value as "01010101 ..."
// groups of 8, highest first.
struct bit_text {
    char text[36];
    bit_text(uint32_t value, int nbits);
};
