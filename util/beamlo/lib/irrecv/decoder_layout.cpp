/*
 * Checks a frame against a Layout and collects its bits. decodeLayout tests the length and the
 * header, then walks the pairs through read_element, which shifts bits into one 64-bit value and
 * says whether to go on, stop or refuse. It calls set_result only after the last test, so a
 * refused frame leaves type and value as they were.
 */
#include "decoder_layout.h"

#include <initializer_list>

namespace {

enum class Step { Next, End, Reject };

Step read_element(const PairElement &element, int measured, uint64_t *data)
{
    if (match_window(element.window, measured, element.one)) {
        if (element.zero)
            *data = *data << 1 | 1;
        return Step::Next;
    }
    if (element.zero && match_window(element.window, measured, element.zero)) {
        *data <<= 1;
        return Step::Next;
    }
    return element.ends_bits ? Step::End : Step::Reject;
}

} // namespace

// A desired 560 is tested around 660 as a mark and around 460 as a space.
bool match_window(Window window, int measured, int desired)
{
    return window == Window::Mark ? MATCH_MARK(measured, desired) : MATCH_SPACE(measured, desired);
}

void set_result(decode_results *results, decode_type_t type, uint32_t value, int bits)
{
    results->decode_type = type;
    results->value = value;
    results->bits = bits;
}

bool IRrecv::decodeLayout(decode_results *results, const Layout &layout, uint64_t *all_bits)
{
    const int rawlen = irparams.rawlen;
    if (layout.exact_rawlen ? rawlen != layout.rawlen : rawlen < layout.rawlen)
        return false;
    int offset = 1;
    for (const Timing &timing : layout.header) {
        if (!timing.duration)
            break;
        if (!match_window(timing.window, raw(offset++), timing.duration))
            return false;
    }

    uint64_t data = 0;
    offset = layout.first_pair;
    const int end = layout.pairs ? offset + 2 * layout.pairs : rawlen - layout.tail;
    Step step = Step::Next;
    while (offset < end && step == Step::Next) {
        for (const PairElement *element : {&layout.first, &layout.second}) {
            step = read_element(*element, raw(offset), &data);
            if (step == Step::Reject)
                return false;
            if (step == Step::End)
                break;
            ++offset;
        }
    }

    // Without a fixed count the index gives the bits: Sony pairs start at 2, so 12 of them end at
    // 26 and (26 - 1) / 2 is 12.
    const int bits = layout.pairs ? layout.pairs : (offset - 1) / 2;
    if (bits < layout.min_bits) {
        results->bits = 0;
        return false;
    }
    if (layout.stop_mark && !MATCH_MARK(raw(offset), layout.stop_mark))
        return false;
    // value keeps the low 32 bits; Panasonic takes the upper 16 of its 48 from all_bits.
    set_result(results, layout.type, static_cast<uint32_t>(data), bits);
    if (all_bits)
        *all_bits = data;
    return true;
}
