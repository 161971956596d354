// Bi-phase protocols, read as a stream of levels of one unit each.
#include "decoder_layout.h"

// A bi-phase frame from raw index `first`: fixed start levels, then bits to
// the frame's end.
struct BiphaseLayout {
    decode_type_t type;
    int first;
    int t1;
    const int *start;
    int start_levels;
    int one;        // the level a 1 starts with
    int double_bit; // the bit whose levels span two units, or -1
};

namespace {

constexpr int RC5_T1 = 889;
constexpr int RC5_MIN_RAWLEN = 13;
// Two 1s are space, mark, space, mark here; the first space merges with the gap before the frame,
// which leaves three levels.
constexpr int RC5_START[] = {MARK, SPACE, MARK}; // the two start bits
constexpr BiphaseLayout RC5_LAYOUT = {RC5, 1, RC5_T1, RC5_START, 3, SPACE, -1};

// About six units of 444, more than the three getRClevel can tell, so decodeRC6 tests the header
// before any level is read.
constexpr int RC6_HDR_MARK = 2666;
constexpr int RC6_HDR_SPACE = 889;
constexpr int RC6_T1 = 444;
constexpr int RC6_START[] = {MARK, SPACE};
constexpr int RC6_TRAILER_BIT = 3; // double width
constexpr BiphaseLayout RC6_LAYOUT = {RC6, 3, RC6_T1, RC6_START, 2, MARK, RC6_TRAILER_BIT};

} // namespace

int IRrecv::getRClevel(int *offset, int *used, int t1)
{
    // Reading past the end gives space, so a last bit ending in a space completes though no entry
    // holds that space.
    if (*offset >= irparams.rawlen)
        return SPACE;
    const int width = raw(*offset);
    const int level = *offset % 2 ? MARK : SPACE;
    const int correction = level == MARK ? MARK_EXCESS : -MARK_EXCESS;
    int avail;
    // The ranges overlap and the smaller count wins: with t1 at 444, a mark of 1100 fits two units
    // (741 to 1236) and three (1074 to 1791) and counts as two.
    if (MATCH(width, t1 + correction))
        avail = 1;
    else if (MATCH(width, 2 * t1 + correction))
        avail = 2;
    else if (MATCH(width, 3 * t1 + correction))
        avail = 3;
    else
        return -1;
    // An entry of two units gives its level twice: the first call leaves *used at 1, the second
    // resets it and moves on.
    if (++*used >= avail) {
        *used = 0;
        ++*offset;
    }
    return level;
}

bool IRrecv::expectRClevels(int *offset, int *used, int t1, const int *levels, int count)
{
    for (int i = 0; i < count; ++i) {
        if (getRClevel(offset, used, t1) != levels[i])
            return false;
    }
    return true;
}

int IRrecv::getRCbit(int *offset, int *used, int t1, int reads)
{
    int levels[2];
    for (int &level : levels) {
        level = getRClevel(offset, used, t1);
        // With reads at 1 this reads nothing; with 2 the next unit must repeat the level. A -1 may
        // pass here but fits neither pair below.
        if (!expectRClevels(offset, used, t1, &level, reads - 1))
            return -1;
    }
    if (levels[0] == MARK && levels[1] == SPACE)
        return 1;
    if (levels[0] == SPACE && levels[1] == MARK)
        return 0;
    return -1;
}

bool IRrecv::decodeBiphase(decode_results *results, const BiphaseLayout &layout)
{
    int offset = layout.first;
    int used = 0;
    if (!expectRClevels(&offset, &used, layout.t1, layout.start, layout.start_levels))
        return false;
    uint32_t data = 0;
    int nbits = 0;
    for (; offset < irparams.rawlen; ++nbits) {
        const int bit = getRCbit(&offset, &used, layout.t1, nbits == layout.double_bit ? 2 : 1);
        if (bit < 0)
            return false;
        // getRCbit returns 1 for mark then space, so a layout whose 1 starts with a space needs
        // the bit flipped.
        data = data << 1 | (layout.one == MARK ? bit : bit ^ 1);
    }
    set_result(results, layout.type, data, nbits);
    return true;
}

bool IRrecv::decodeRC5(decode_results *results)
{
    return irparams.rawlen >= RC5_MIN_RAWLEN && decodeBiphase(results, RC5_LAYOUT);
}

bool IRrecv::decodeRC6(decode_results *results)
{
    return irparams.rawlen >= 1 && MATCH_MARK(raw(1), RC6_HDR_MARK) &&
           MATCH_SPACE(raw(2), RC6_HDR_SPACE) && decodeBiphase(results, RC6_LAYOUT);
}
