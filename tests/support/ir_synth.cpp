/*
 * Turns values and timings into lists of mark and space durations, and renders such lists as text
 * or 16-bit numbers. Builder keeps signed levels; every append goes through add, which joins equal
 * neighbours, so marks and spaces strictly alternate. build then strips the signs, and from there
 * on position alone tells them apart: even indexes are marks. The frames are chains of Builder
 * calls that close with a gap, several of them first packing their fields into one integer.
 */
#include "ir_synth.h"

#include <cmath>
#include <cstdio>
#include <random>

namespace ir_synth {

namespace {
// Timing table of the synthesiser (microseconds).
struct PulseDistance {
    // A header of 0 means the frame has none, since Builder ignores durations that are not
    // positive.
    int headerMark, headerSpace, mark, space0, space1;
};
constexpr PulseDistance kNec{9000, 4500, 560, 560, 1690};
constexpr int kNecRepeatSpace = 2250;
constexpr PulseDistance kJvc{8400, 4200, 525, 525, 1575};
constexpr PulseDistance kDenon{0, 0, 264, 792, 1848};
constexpr PulseDistance kRca{4000, 4000, 500, 1000, 2000};
constexpr PulseDistance kKaseikyo{3456, 1728, 432, 432, 1296};

bool bitAt(uint64_t value, int bits, int k, BitOrder order) {
    // k counts in sending order: for 4 bits sent MSB first, k = 0 reads bit 3 and k = 3 reads bit
    // 0.
    int shift = order == BitOrder::LsbFirst ? k : bits - 1 - k;
    return (value >> shift) & 1;
}
}  // namespace

void Builder::add(bool isMark, int us) {
    if (us <= 0)
        return;
    // The sign of the last level tells its kind, so a matching duration lengthens it instead of
    // starting a new entry.
    if (!levels_.empty() && (levels_.back() > 0) == isMark)
        levels_.back() += isMark ? us : -us;
    else
        levels_.push_back(isMark ? us : -us);
}

Builder &Builder::mark(int us) {
    add(true, us);
    return *this;
}

Builder &Builder::space(int us) {
    add(false, us);
    return *this;
}

Builder &Builder::pulseDistance(uint64_t value, int bits, BitOrder order, int markUs, int space0Us, int space1Us) {
    for (int k = 0; k < bits; ++k)
        mark(markUs).space(bitAt(value, bits, k, order) ? space1Us : space0Us);
    return *this;
}

Builder &Builder::pulseWidth(uint64_t value, int bits, BitOrder order, int mark0Us, int mark1Us, int spaceUs) {
    for (int k = 0; k < bits; ++k)
        mark(bitAt(value, bits, k, order) ? mark1Us : mark0Us).space(spaceUs);
    return *this;
}

Builder &Builder::biphase(uint64_t value, int bits, BitOrder order, int halfUs, bool oneMarkFirst) {
    for (int k = 0; k < bits; ++k) {
        // Adjacent halves of one kind merge: with oneMarkFirst, a 1 then a 0 at 500 us gives mark
        // 500, space 1000, mark 500.
        bool markFirst = bitAt(value, bits, k, order) == oneMarkFirst;
        add(markFirst, halfUs);
        add(!markFirst, halfUs);
    }
    return *this;
}

Builder &Builder::raw(uint64_t value, int bits, BitOrder order, int unitUs) {
    for (int k = 0; k < bits; ++k)
        add(bitAt(value, bits, k, order), unitUs);
    return *this;
}

Builder &Builder::append(const Durations &more) {
    // The parity is that of the appended list, so its first mark merges with a mark already at the
    // end here.
    for (size_t k = 0; k < more.size(); ++k)
        add(k % 2 == 0, more[k]);
    return *this;
}

Durations Builder::build() const {
    Durations out;
    for (int level : levels_) {
        // Merging leaves at most one space in front; dropping it keeps index 0 a mark.
        if (out.empty() && level < 0)
            continue;
        out.push_back(std::abs(level));
    }
    return out;
}

Durations jitter(const Durations &in, int percent, unsigned seed) {
    // A generator seeded on each call makes the same input and seed give the same result.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> factor(1.0 - percent / 100.0, 1.0 + percent / 100.0);
    Durations out;
    for (int d : in)
        out.push_back(static_cast<int>(std::lround(d * factor(rng))));
    return out;
}

std::string toRawText(const Durations &d) {
    std::string out;
    for (size_t k = 0; k < d.size(); ++k) {
        if (k)
            out += ' ';
        out += (k % 2 == 0 ? '+' : '-') + std::to_string(d[k]);
    }
    return out;
}

std::string toCsv(const Durations &d) {
    std::string out;
    for (size_t k = 0; k < d.size(); ++k)
        out += (k ? "," : "") + std::to_string(d[k]);
    return out;
}

std::string toPronto(const Durations &once, const Durations &repeat, int carrierHz) {
    // The carrier is stored as a period in units of 0.241246 us: 38000 Hz gives 109, written 006D.
    // Durations are then counted in this rounded period of about 26.3 us, so 560 us becomes 21, or
    // 0015.
    int unitWord = static_cast<int>(std::lround(1000000.0 / (carrierHz * 0.241246)));
    double periodUs = unitWord * 0.241246;
    // The two counts are mark and space pairs, which is why both parts need an even length.
    std::vector<int> words = {0, unitWord, static_cast<int>(once.size() / 2), static_cast<int>(repeat.size() / 2)};
    for (const Durations *part : {&once, &repeat})
        for (int d : *part)
            words.push_back(static_cast<int>(std::lround(d / periodUs)));
    std::string out;
    char word[8];
    for (size_t k = 0; k < words.size(); ++k) {
        std::snprintf(word, sizeof word, "%s%04X", k ? " " : "", static_cast<unsigned>(words[k]) & 0xFFFF);
        out += word;
    }
    return out;
}

std::vector<uint16_t> toU16(const Durations &d) {
    std::vector<uint16_t> out;
    for (int v : d)
        out.push_back(static_cast<uint16_t>(std::min(v, 65535)));
    return out;
}

// Only the low count bits are kept: 0x01 over 8 bits becomes 0x80.
uint32_t reverse(uint32_t value, int count) {
    uint32_t out = 0;
    for (int k = 0; k < count; ++k)
        if (value >> k & 1)
            out |= 1u << (count - 1 - k);
    return out;
}

namespace frames {

namespace {
Durations pulseDistanceFrame(const PulseDistance &t, uint64_t value, int bits, BitOrder order, int headerMark,
                             int headerSpace, int gapUs) {
    Builder b;
    b.mark(headerMark).space(headerSpace);
    b.pulseDistance(value, bits, order, t.mark, t.space0, t.space1);
    // The closing mark ends the last bit's space, which would otherwise merge with the gap and be
    // unreadable.
    return b.mark(t.mark).space(gapUs).build();
}
}  // namespace

Durations nec(int b0, int b1, int b2, int b3, int gapUs, int headerMark, int headerSpace) {
    // b3 is widened before its shift, because a byte of 0x80 or more would reach the sign bit of
    // an int.
    uint64_t value = static_cast<uint64_t>(b0 & 0xFF) | (b1 & 0xFF) << 8 | (b2 & 0xFF) << 16 |
                     static_cast<uint64_t>(b3 & 0xFF) << 24;
    return pulseDistanceFrame(kNec, value, 32, BitOrder::LsbFirst, headerMark, headerSpace, gapUs);
}

Durations necRepeat(int gapUs) {
    return Builder().mark(kNec.headerMark).space(kNecRepeatSpace).mark(kNec.mark).space(gapUs).build();
}

Durations jvc(int device, int command, bool withHeader, int gapUs) {
    uint64_t value = static_cast<uint64_t>(device & 0xFF) | (command & 0xFF) << 8;
    return pulseDistanceFrame(kJvc, value, 16, BitOrder::LsbFirst, withHeader ? kJvc.headerMark : 0,
                              withHeader ? kJvc.headerSpace : 0, gapUs);
}

Durations denon15(int device, int command, int ext, int gapUs) {
    // Device fills bits 0 to 4, command 5 to 12 and ext 13 to 14: device 2, command 1, ext 1 give
    // 0x2022.
    uint64_t value = static_cast<uint64_t>(device & 0x1F) | (command & 0xFF) << 5 | (ext & 3) << 13;
    return pulseDistanceFrame(kDenon, value, 15, BitOrder::LsbFirst, 0, 0, gapUs);
}

Durations rca(int device, int command, int headerMark, int gapUs) {
    uint32_t data = static_cast<uint32_t>(device & 0xF) << 8 | (command & 0xFF);
    // The complement follows the data: device 0xF with command 0x2A gives 0xF2A, then 0x0D5.
    uint64_t value = static_cast<uint64_t>(data) << 12 | (~data & 0xFFF);
    return pulseDistanceFrame(kRca, value, 24, BitOrder::MsbFirst, headerMark, kRca.headerSpace, gapUs);
}

Durations kaseikyo(const std::vector<int> &bytes, int gapUs) {
    uint64_t value = 0;
    // Byte j lands at bit 8 * j, so the 64-bit value holds at most eight bytes.
    for (size_t j = 0; j < bytes.size(); ++j)
        value |= static_cast<uint64_t>(bytes[j] & 0xFF) << (8 * j);
    return pulseDistanceFrame(kKaseikyo, value, static_cast<int>(8 * bytes.size()), BitOrder::LsbFirst,
                              kKaseikyo.headerMark, kKaseikyo.headerSpace, gapUs);
}

Durations sony(uint32_t value, int bits, int gapUs) {
    Builder b;
    b.mark(2400).space(600).pulseWidth(value, bits, BitOrder::LsbFirst, 600, 1200, 600);
    // The last bit has already left a 600 space; the rest merges with it, so the gap totals gapUs.
    return b.space(gapUs - 600).build();
}

Durations nokia(uint64_t value, int bits, int gapUs) {
    Builder b;
    b.mark(412).space(276);
    // Pairs go out from the top, and bits must be even for the lowest bit to be sent. A pair of 3
    // gives a space of 276 + 507 = 783.
    for (int k = bits - 2; k >= 0; k -= 2)
        b.mark(164).space(276 + 169 * static_cast<int>(value >> k & 3));
    return b.mark(164).space(gapUs).build();
}

Durations directv(int device, int command, int check, int gapUs) {
    uint32_t value = static_cast<uint32_t>(device & 0xF) << 12 | (command & 0xFF) << 4 | (check & 0xF);
    Builder b;
    b.mark(6000).space(1200);
    for (int k = 15; k >= 0; --k) {
        int us = (value >> k & 1) ? 1200 : 600;
        // Odd bits are marks and even bits spaces, so each pair carries two bits. Bit 0 is a
        // space, which the final mark closes.
        if (k % 2)
            b.mark(us);
        else
            b.space(us);
    }
    return b.mark(600).space(gapUs).build();
}
Durations xmp(const std::vector<int> &nibbles, int gapUs) {
    Builder b;
    for (size_t i = 0; i < nibbles.size(); ++i) {
        // The mark is part of the burst: nibble 0 lasts 7 * 136 = 952 us, leaving a space of 742.
        b.mark(210).space((nibbles[i] + 7) * 136 - 210);
        // The separator needs its own mark, or its space would merge with that of the eighth
        // nibble.
        if (i == 7)
            b.mark(210).space(13800);
    }
    return b.mark(210).space(gapUs).build();
}
}  // namespace frames
}  // namespace ir_synth
