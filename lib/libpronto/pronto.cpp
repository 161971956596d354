#include "pronto.h"

#include <string.h>

namespace {

constexpr uint64_t PRONTO_CLOCK_HZ = 4145146; // 1 / 0.241246 us
constexpr uint16_t TYPE_MODULATED = 0x0000;
constexpr uint16_t TYPE_UNMODULATED = 0x0100;

// Fills one part from its entries; the last entry is the gap.
int fill_part(const uint16_t *words, uint32_t entries, uint32_t unit, pronto_part *part)
{
    if (entries == 0)
        return 0;
    if (entries - 1 > PRONTO_PART_MAX)
        return PRONTO_PART_TOO_LONG;
    for (uint32_t i = 0; i + 1 < entries; i++) {
        const uint32_t us = words[i] * unit;
        if (us > 0xFFFF)
            return PRONTO_DURATION_TOO_LONG;
        part->durations[i] = uint16_t(us);
    }
    part->count = uint16_t(entries - 1);
    part->gap_ms = words[entries - 1] * unit / 1000;
    return 0;
}

} // namespace

int pronto_convert(const uint16_t *words, size_t nwords, pronto_code *code)
{
    memset(code, 0, sizeof *code);
    if (!words || nwords == 0)
        return PRONTO_BAD_SIZE;
    if (words[0] != TYPE_MODULATED && words[0] != TYPE_UNMODULATED)
        return PRONTO_BAD_TYPE;
    if (nwords < PRONTO_HEADER_WORDS)
        return PRONTO_BAD_SIZE;
    const uint16_t freq = words[1];
    if (words[0] == TYPE_MODULATED && freq)
        code->khz = int((PRONTO_CLOCK_HZ / freq + 500) / 1000);
    code->once_entries = 2u * words[2];
    code->repeat_entries = 2u * words[3];
    const uint32_t count = code->once_entries + code->repeat_entries;
    if (nwords != PRONTO_HEADER_WORDS + count)
        return PRONTO_BAD_SIZE;
    // Rounded to whole microseconds first; every duration is a multiple.
    code->unit_us = uint32_t((freq * uint64_t(1000000) + PRONTO_CLOCK_HZ / 2) / PRONTO_CLOCK_HZ);
    if (code->unit_us == 0)
        return PRONTO_BAD_FREQUENCY;
    if (count == 0)
        return PRONTO_NO_PAIRS;
    const uint16_t *pairs = words + PRONTO_HEADER_WORDS;
    int rc = fill_part(pairs, code->once_entries, code->unit_us, &code->once);
    if (rc == 0)
        rc = fill_part(pairs + code->once_entries, code->repeat_entries, code->unit_us,
                       &code->repeat);
    return rc;
}

uint16_t pronto_gap_ik(const pronto_part *part)
{
    const uint64_t us = uint64_t(part->gap_ms) * 1000;
    return us > 0xFFFF ? 0xFFFF : uint16_t(us);
}

const char *pronto_error_text(int code)
{
    switch (code) {
    case PRONTO_BAD_TYPE:
        return "invalid type";
    case PRONTO_BAD_SIZE:
        return "invalid size";
    case PRONTO_BAD_FREQUENCY:
        return "invalid frequency";
    case PRONTO_NO_PAIRS:
        return "no pairs";
    case PRONTO_PART_TOO_LONG:
        return "too many pairs";
    case PRONTO_DURATION_TOO_LONG:
        return "duration too long";
    }
    return "unknown error";
}
