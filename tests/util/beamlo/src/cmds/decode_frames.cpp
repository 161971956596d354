/*
 * Turns frames synthesised by ir_synth into the 16-bit, mark-first lists that the decode tests and
 * benchmarks use, adds one pseudo-random frame, and writes frames as comma-separated text.
 */
#include "decode_frames.h"

#include <ir_synth.h>

#include <random>

namespace {

using namespace ir_synth;

Frame without_gap(Durations d)
{
    // Marks sit at even indexes, so an even count ends in a space: 68 durations become 67, while
    // an odd count already ends in a mark. The list must not be empty.
    if (d.size() % 2 == 0)
        d.pop_back();
    return toU16(d);
}

// RC5: two start bits, toggle, 5 address bits and 6 command bits, MSB
// first, half-cells of 889 us; a 1 is a space, then a mark.
Frame rc5(int toggle, int address, int command)
{
    // rc5(1, 5, 0x35) gives 0x3000 | 0x800 | 0x140 | 0x35 = 0x3975.
    const uint64_t bits = (3u << 12) | (unsigned(toggle) << 11) | (unsigned(address) << 6) | unsigned(command);
    return without_gap(Builder().biphase(bits, 14, BitOrder::MsbFirst, 889, false).build());
}

Frame noise()
{
    // The fixed seed makes the frame the same on each call, so separate runs can be compared.
    std::mt19937 rng(7);
    Frame f;
    // The odd count ends on a mark; values run from 300 to 2799.
    for (int k = 0; k < 41; k++)
        f.push_back(uint16_t(300 + rng() % 2500));
    return f;
}

} // namespace

Frame nec_frame()
{
    return without_gap(frames::nec(0x04, 0xFB, 0x08, 0xF7));
}

Frame nec_repeat_frame()
{
    return without_gap(frames::necRepeat());
}

std::vector<Frame> mixed_frames()
{
    return {
        nec_frame(),
        nec_repeat_frame(),
        without_gap(frames::nec(0x40, 0x41, 0x12, 0x13)),
        without_gap(frames::sony(0x095, 12)),
        without_gap(frames::jvc(3, 0x17, true)),
        without_gap(frames::denon15(0x02, 0x5A, 0)),
        without_gap(frames::rca(5, 0x3C)),
        without_gap(frames::kaseikyo({0x02, 0x20, 0x40, 0x01, 0x0D, 0x4C})),
        without_gap(frames::nokia(0x1234, 16)),
        rc5(1, 5, 0x35),
        noise(),
    };
}

std::string comma_line(const Frame &f)
{
    return toCsv(Durations(f.begin(), f.end()));
}
