/*
 * Decodes a code in three calls that build on one another: pronto_info turns the header into a
 * pronto_info_t, pronto_check tests the word count and durations against it, and pronto_part
 * converts one part to microseconds. pronto_part does not test the words again, so it needs both
 * earlier calls to have returned PRONTO_OK.
 */
#include "pronto.h"

// 64-bit, as code * US_PER_S can reach 65535000000.
enum : uint64_t { PRONTO_CLOCK_HZ = 4145146, HALF_CLOCK = 2072573, US_PER_S = 1000000 };

int pronto_info(const uint16_t *words, uint32_t length, pronto_info_t *info)
{
    if (!words || length < PRONTO_HEADER_WORDS)
        return PRONTO_ERR_SIZE;
    uint16_t type = words[0];
    uint16_t code = words[1];
    if (type != PRONTO_MODULATED && type != PRONTO_UNMODULATED)
        return PRONTO_ERR_TYPE;
    if (code == 0)
        return PRONTO_ERR_FREQUENCY;
    // Half the divisor is added before dividing, to round to nearest. Code 109: 4145146 / 109 =
    // 38028, so 38 kHz; 111072573 / 4145146 gives a unit of 26 us.
    info->khz = type == PRONTO_MODULATED ? (int)((PRONTO_CLOCK_HZ / code + 500) / 1000) : 0;
    info->unit = (uint32_t)((code * US_PER_S + HALF_CLOCK) / PRONTO_CLOCK_HZ);
    info->intro_len = 2u * words[2];
    info->repeat_len = 2u * words[3];
    return PRONTO_OK;
}

static uint64_t duration_us(const uint16_t *words, const pronto_info_t *info, uint32_t entry)
{
    return (uint64_t)words[PRONTO_HEADER_WORDS + entry] * info->unit;
}

int pronto_check(const uint16_t *words, uint32_t length, const pronto_info_t *info)
{
    uint64_t count = (uint64_t)info->intro_len + info->repeat_len;
    if (length != count + PRONTO_HEADER_WORDS)
        return PRONTO_ERR_SIZE;
    if (count == 0)
        return PRONTO_ERR_EMPTY;
    for (uint32_t i = 0; i < count; i++) {
        // The last space of each part may be longer, since pronto_part returns it apart, in
        // milliseconds.
        bool gap = (info->intro_len && i == info->intro_len - 1) || i == count - 1;
        if (!gap && duration_us(words, info, i) > UINT16_MAX)
            return PRONTO_ERR_DURATION;
    }
    return PRONTO_OK;
}

int pronto_part(const uint16_t *words, const pronto_info_t *info, int repeat, uint16_t *out,
                uint32_t capacity, uint32_t *count, uint32_t *gap_ms)
{
    uint32_t first = repeat ? info->intro_len : 0;
    uint32_t len = repeat ? info->repeat_len : info->intro_len;
    *count = 0;
    *gap_ms = 0;
    if (len == 0)
        return PRONTO_OK;
    if (len - 1 > capacity)
        return PRONTO_ERR_SIZE;
    for (uint32_t i = 0; i + 1 < len; i++)
        out[i] = (uint16_t)duration_us(words, info, first + i);
    *count = len - 1;
    uint64_t gap = duration_us(words, info, first + len - 1) / 1000;
    *gap_ms = gap > UINT32_MAX ? UINT32_MAX : (uint32_t)gap;
    return PRONTO_OK;
}
