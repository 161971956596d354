// Test-only IR signal synthesiser: builds mark-first duration lists from a
// protocol's layout. Its timings are its own, never a decoder's constants.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ir_synth {

using Durations = std::vector<int>;  // microseconds, mark first

enum class BitOrder { LsbFirst, MsbFirst };

// Appends marks and spaces; neighbours of the same kind merge.
class Builder {
public:
    Builder &mark(int us);
    Builder &space(int us);
    // Constant mark, then a short (0) or long (1) space per bit.
    Builder &pulseDistance(uint64_t value, int bits, BitOrder order, int markUs, int space0Us, int space1Us);
    // Short (0) or long (1) mark, then a constant space per bit.
    Builder &pulseWidth(uint64_t value, int bits, BitOrder order, int mark0Us, int mark1Us, int spaceUs);
    // Two half-cells per bit; oneMarkFirst: a 1 is mark then space.
    Builder &biphase(uint64_t value, int bits, BitOrder order, int halfUs, bool oneMarkFirst);
    // One unit per bit: a 1 is a mark, a 0 a space.
    Builder &raw(uint64_t value, int bits, BitOrder order, int unitUs);
    Builder &append(const Durations &more);
    // The durations; a leading space is dropped.
    Durations build() const;

private:
    void add(bool isMark, int us);
    std::vector<int> levels_;  // signed: + mark, - space
};

// Each duration scaled by a random factor within +-percent (fixed seed).
Durations jitter(const Durations &in, int percent, unsigned seed);

// Renderers
std::string toRawText(const Durations &d);  // "+9000 -4500 +560"
std::string toCsv(const Durations &d);      // "9000,4500,560"
// Pronto learned code with a once part and a repeat part (both even length).
std::string toPronto(const Durations &once, const Durations &repeat, int carrierHz);
std::vector<uint16_t> toU16(const Durations &d);

// Bits in reversed order (count bits).
uint32_t reverse(uint32_t value, int count);

// Frames of common protocols, built from the synthesiser's own timing table.
namespace frames {
// 32-bit pulse-distance frame: header, four bytes LSB first, stop mark, gap.
Durations nec(int b0, int b1, int b2, int b3, int gapUs = 40000, int headerMark = 9000, int headerSpace = 4500);
Durations necRepeat(int gapUs = 96000);
// 16-bit JVC frame; withHeader false gives a repeat frame.
Durations jvc(int device, int command, bool withHeader, int gapUs = 22000);
// 15-bit frame of the Denon/Sharp layout: device 5 bits, command 8, ext 2.
Durations denon15(int device, int command, int ext, int gapUs = 45000);
// 24-bit RCA frame: 4-bit device, 8-bit command, then their complement.
Durations rca(int device, int command, int headerMark = 4000, int gapUs = 8000);
// 48-bit frame of the Kaseikyo layout: six bytes LSB first.
Durations kaseikyo(const std::vector<int> &bytes, int gapUs = 75000);
// Sony: 2400/600 leader, then bits LSB first as 1200 or 600 marks.
Durations sony(uint32_t value, int bits, int gapUs = 45000);
// Nokia: 412/276 leader, then 2-bit symbols (MSB first) as 164 marks with
// spaces of 276 + 169 x symbol, then a 164 mark.
Durations nokia(uint64_t value, int bits, int gapUs = 40000);
// DirecTV: 6000/1200 leader, then 16 bits (MSB first), each a mark or space
// of 600 (0) or 1200 (1), then a 600 mark.
Durations directv(int device, int command, int check, int gapUs = 30000);
// XMP: 210-us marks, each burst (7 + nibble) x 136 us; a 13800-us space
// after the eighth nibble separates the halves.
Durations xmp(const std::vector<int> &nibbles, int gapUs = 999999);
}  // namespace frames

}  // namespace ir_synth
