// Protocols whose marks carry the bits. They read pairs until a space
// fails and count (index reached - 1) / 2 bits.
#include "decoder_layout.h"

namespace {

constexpr Window M = Window::Mark;
constexpr Window S = Window::Space;

constexpr Layout SONY_LAYOUT = {
    SONY, 26, false, {{2400, M}}, 2,
    constant(S, 600, true), bit(M, 1200, 600), 0, 0, 12, 0};

// Both header entries are tested as marks.
constexpr Layout SANYO_LAYOUT = {
    SANYO, 26, false, {{3500, M}, {3500, M}}, 3,
    constant(S, 950, true), bit(M, 2400, 700), 0, 0, 12, 0};

// Pairs are read from a space position: the bit durations are tested as
// marks, and so is the 350 mark that follows each.
constexpr Layout MITSUBISHI_LAYOUT = {
    MITSUBISHI, 34, false, {{350, M}}, 2,
    bit(M, 1950, 750), constant(M, 350, true), 0, 0, 16, 0};

} // namespace

bool IRrecv::decodeSony(decode_results *results)
{
    return decodeLayout(results, SONY_LAYOUT);
}

bool IRrecv::decodeSanyo(decode_results *results)
{
    return decodeLayout(results, SANYO_LAYOUT);
}

bool IRrecv::decodeMitsubishi(decode_results *results)
{
    return decodeLayout(results, MITSUBISHI_LAYOUT);
}
