/*
 * Turns stretches of a frame into bits for the handlers, by pulse distance or width or through
 * manchester_decode, and formats bits for the logs.
 */
#include "bits.h"

#include "../protocols.h"

uint32_t read_every_other(const ir_t *ir, int first, int last, bool (*is_one)(uint16_t))
{
    uint32_t bits = 0;
    for (int pos = first; pos <= last; pos += 2)
        bits = (bits << 1) | (is_one(duration_at(ir, pos)) ? 1 : 0);
    return bits;
}

int manchester_from(const ir_t *ir, int start, uint32_t bit_count, uint32_t *bits,
                    uint32_t *bits_collected, int T, int T2)
{
    // A start past the end becomes an empty read at index 0, so no pointer beyond the frame is
    // formed.
    const int remaining = start < ir->count ? ir->count - start : 0;
    return manchester_decode(ir->buf + (start < ir->count ? start : 0), remaining, bit_count,
                             bits, bits_collected, T, T2);
}

bit_text::bit_text(uint32_t value, int nbits)
{
    int i = 0;
    for (int n = nbits - 1; n >= 0; n--) {
        text[i++] = (value >> n) & 1 ? '1' : '0';
        // No space after the last group: 32 bits take 32 + 3 + 1 = 36 chars.
        if (n % 8 == 0 && n > 0)
            text[i++] = ' ';
    }
    text[i] = 0;
}
