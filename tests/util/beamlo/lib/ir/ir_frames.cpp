/*
 * Collects marks as positive and spaces as negative numbers; the encoders append through one
 * merging step, and durations() drops the signs, leaving a list that starts with a mark.
 */
#include "ir_frames.h"

#include <cstdlib>

namespace {

bool bit_at(uint64_t value, int nbits, int i, Order order)
{
    // Of 12 bits, i = 0 reads bit 11 with MsbFirst and bit 0 with LsbFirst.
    const int shift = order == Order::LsbFirst ? i : nbits - 1 - i;
    return (value >> shift) & 1;
}

} // namespace

Frame &Frame::level(bool is_mark, int us)
{
    if (!levels_.empty() && (levels_.back() > 0) == is_mark)
        levels_.back() += is_mark ? us : -us;
    else
        levels_.push_back(is_mark ? us : -us);
    return *this;
}

Frame &Frame::pulse_distance(uint64_t value, int nbits, Order order, int mark_us, int zero_us,
                             int one_us)
{
    for (int i = 0; i < nbits; i++)
        mark(mark_us).space(bit_at(value, nbits, i, order) ? one_us : zero_us);
    return *this;
}

Frame &Frame::pulse_width(uint64_t value, int nbits, Order order, int zero_us, int one_us,
                          int space_us)
{
    for (int i = 0; i < nbits; i++)
        mark(bit_at(value, nbits, i, order) ? one_us : zero_us).space(space_us);
    return *this;
}

Frame &Frame::biphase(uint64_t value, int nbits, int half_us, bool one_mark_first)
{
    for (int i = 0; i < nbits; i++) {
        // With one_mark_first false, bits 1 0 at 889 give space 889, mark 1778, space 889: the two
        // middle halves merge in level().
        const bool first_is_mark = bit_at(value, nbits, i, Order::MsbFirst) == one_mark_first;
        level(first_is_mark, half_us);
        level(!first_is_mark, half_us);
    }
    return *this;
}

Durations Frame::durations() const
{
    Durations out;
    for (int level : levels_)
        if (level > 0 || !out.empty())
            out.push_back(static_cast<uint16_t>(std::abs(level)));
    // Adjacent spaces are already merged, so one pop is enough.
    if (!levels_.empty() && levels_.back() < 0 && !out.empty())
        out.pop_back();
    return out;
}

Durations scaled(const Durations &d, int percent)
{
    // Adding 50 rounds to nearest: 889 at 94 percent is 83566, which gives 836, not 835.
    Durations out;
    for (uint16_t v : d)
        out.push_back(static_cast<uint16_t>((v * percent + 50) / 100));
    return out;
}

uint32_t djb2(const std::string &symbols)
{
    // The sum wraps at 32 bits; an empty string returns this start value.
    uint32_t hash = 5381;
    for (char c : symbols)
        hash = hash * 33 + static_cast<unsigned char>(c);
    return hash;
}
