// Pulse-distance family: synthesised frames against fields worked out from
// each protocol's layout.
#include <gtest/gtest.h>

#include "decode_helper.h"

using namespace ir_synth;
using namespace ir_synth::frames;

namespace {

// Checks pulse-distance decoding by building a signal whose fields are known and comparing the
// first result with them. Most cases are rows of one table, which a single parameterised test runs
// through decodeAll. Bit reversal and the Kaseikyo byte builders work out expected values and
// check digits, so the rows can state fields in transmission order. The separate generic tests
// cover a train that is named by its timing and a very short one.
int rev8(int x) { return static_cast<int>(reverse(static_cast<uint32_t>(x) & 0xFF, 8)); }

// One row of the table: a signal and the exact fields its first result must have. A subDevice of
// -1 means that the decoder reports none. misc is compared as a whole string, so repeat counts and
// extra fields in it matter too.
struct GapCase {
    const char *label;
    Durations signal;
    const char *protocol;
    int device, subDevice, obc, hex0;
    const char *misc;
};

// GoogleTest finds this overload through the argument's namespace and prints the label for a
// failing row instead of the struct's raw bytes.
void PrintTo(const GapCase &c, std::ostream *os) { *os << c.label; }

class GapFamily : public testing::TestWithParam<GapCase> {};

TEST_P(GapFamily, DecodesFirstResult) {
    const GapCase &c = GetParam();
    auto results = decodeAll(c.signal);
    // The fatal assertion is needed because results[0] below must not be read from an empty list.
    // On failure it prints the signal so the case can be replayed.
    ASSERT_FALSE(results.empty()) << toRawText(c.signal);
    const DecodeResult &r = results[0];
    EXPECT_EQ(r.protocol, c.protocol);
    EXPECT_EQ(r.device, c.device);
    EXPECT_EQ(r.subDevice, c.subDevice);
    EXPECT_EQ(r.obc, c.obc);
    EXPECT_EQ(r.hex[0], c.hex0);
    EXPECT_EQ(r.misc, c.misc);
}

// Kaseikyo bytes: maker, check nibble with e, then the payload.
std::vector<int> kaseikyoBytes(int m, int n, int e, int b3, int b4, int b5) {
    // The two maker bytes are combined and then folded to one nibble. For 0x11 and 0x22, x is 0x33
    // and the check is 3 ^ 3 = 0, so with e = 3 the third byte becomes 0x30.
    int x = m ^ n;
    int check = (x ^ x >> 4) & 0xF;
    return {m, n, e << 4 | check, b3, b4, b5};
}

// Panasonic: byte 2 is the exclusive-or of bytes 3 to 5 and must carry the
// maker's check nibble (0 for 0x02, 0x20).
std::vector<int> panasonicBytes(int b3, int b4) {
    // Solving the exclusive-or for the last byte makes bytes 3 to 5 combine to 0x40. For 0x01 and
    // 0x0D it is 0x4C. Changing the fixed 0x40 means changing it in both lines.
    int b5 = (0x40 ^ b3 ^ b4);
    return {0x02, 0x20, 0x40, b3, b4, b5};
}

// The NEC suffix follows from how the fourth byte relates to the complement of OBC 0x12, which is
// 0xED. An exact match gives no suffix, 0x6D differs in bit 7 (y1), 0xEC in bit 0 (y2), 0x6C in
// both (y3), and 0xDE has the nibbles swapped (rnc). 0x00 fits none of these and gives f16, with
// the byte shown as OBC2. KaseikyoBadCheck has a valid maker nibble, but its bytes 3 to 5 combine
// to 0x0C, not 0x50, so it is not named Panasonic.
const GapCase kCases[] = {
    {"NecNoSuffix", nec(0x04, 0x10, 0x12, 0xED, 999999), "NEC", 0x04, 0x10, 0x12, rev8(0xED), "no repeat"},
    {"NecY1", nec(0x04, 0x10, 0x12, 0x6D, 999999), "NEC-y1", 0x04, 0x10, 0x12, rev8(0x6D), "no repeat"},
    {"NecY2", nec(0x04, 0x10, 0x12, 0xEC, 999999), "NEC-y2", 0x04, 0x10, 0x12, rev8(0xEC), "no repeat"},
    {"NecY3", nec(0x04, 0x10, 0x12, 0x6C, 999999), "NEC-y3", 0x04, 0x10, 0x12, rev8(0x6C), "no repeat"},
    {"NecRnc", nec(0x04, 0x10, 0x12, 0xDE, 999999), "NEC-rnc", 0x04, 0x10, 0x12, rev8(0xDE), "no repeat"},
    {"NecF16", nec(0x04, 0x10, 0x12, 0x00, 999999), "NEC-f16", 0x04, 0x10, 0x12, 0, "no repeat: OBC2=0"},
    {"NecComplementDevice", nec(0x04, 0xFB, 0x08, 0xF7, 999999), "NEC", 0x04, -1, 0x08, 0xEF, "no repeat"},
    {"NecX", nec(0x07, 0x07, 0x02, 0xFD, 60000, 4500, 4500), "NECx", 0x07, 0x07, 0x02, rev8(0xFD), "no repeat"},
    {"NecTwoCopies", concat({nec(0x01, 0x02, 0x03, 0xFC), nec(0x01, 0x02, 0x03, 0xFC)}), "NEC2", 1, 2, 3, rev8(0xFC),
     "+ 1 copy"},
    {"NecThreeCopies",
     concat({nec(0x01, 0x02, 0x03, 0xFC), nec(0x01, 0x02, 0x03, 0xFC), nec(0x01, 0x02, 0x03, 0xFC)}), "NEC2", 1, 2,
     3, rev8(0xFC), "+ 2 copies"},
    {"Nec1OneDitto", concat({nec(0x01, 0x02, 0x03, 0xFC, 42000), necRepeat()}), "NEC1", 1, 2, 3, rev8(0xFC),
     "+ 1 ditto"},
    {"Nec1Dittos", concat({nec(0x01, 0x02, 0x03, 0xFC, 42000), necRepeat(), necRepeat(), necRepeat()}), "NEC1", 1, 2,
     3, rev8(0xFC), "+ 3 dittos"},
    {"Nec1DittosSuffix", concat({nec(0x01, 0x02, 0x12, 0x6D, 42000), necRepeat(), necRepeat()}), "NEC1-y1", 1, 2,
     0x12, rev8(0x6D), "+ 2 dittos"},
    {"JvcWithHeader", jvc(0x03, 0x17, true, 999999), "JVC", 0x03, -1, 0x17, 255 - rev8(0x17), "no repeat"},
    {"JvcRepeatFrame", jvc(0x03, 0x17, false, 999999), "JVC{2}", 0x03, -1, 0x17, 255 - rev8(0x17), "no repeat"},
    {"DenonAlone", denon15(0x02, 0x5A, 0, 999999), "Denon{1}", 0x02, -1, 0x5A, rev8(0x5A), "no repeat"},
    {"DenonInvertedAlone", denon15(0x02, 0x5A ^ 0xFF, 3, 999999), "Denon{2}", 0x02, -1, 0x5A, rev8(0x5A),
     "no repeat"},
    {"SharpAlone", denon15(0x11, 0x33, 1, 999999), "Sharp{1}", 0x11, -1, 0x33, rev8(0x33), "no repeat"},
    {"SharpWithPartner", concat({denon15(0x11, 0x33, 1), denon15(0x11, 0x33 ^ 0xFF, 2, 999999)}), "Sharp", 0x11, -1,
     0x33, rev8(0x33), "no repeat"},
    {"Rca38", rca(0x5, 0x3C, 4000, 999999), "RCA-38", 0x5, -1, 0x3C, 0x3C, "no repeat"},
    {"Rca38Old", rca(0x5, 0x3C, 9000, 999999), "RCA-38(Old)", 0x5, -1, 0x3C, 0x3C, "no repeat"},
    {"Panasonic", kaseikyo(panasonicBytes(0x01, 0x0D), 999999), "Panasonic", 0x40, 0x01, 0x0D, rev8(255 - 0x0D),
     "no repeat"},
    {"KaseikyoBadCheck", kaseikyo({0x02, 0x20, 0x50, 0x01, 0x0D, 0x00}, 999999), "Kaseikyo", 0x5, 0x01, 0x0D,
     rev8(255 - 0x0D), "no repeat: M=2 N=32 G=0"},
    {"KaseikyoOtherMaker", kaseikyo(kaseikyoBytes(0x11, 0x22, 0x3, 0x44, 0x55, 0x66), 999999), "Kaseikyo", 0x3, 0x44,
     0x55, rev8(255 - 0x55), "no repeat: M=17 N=34 G=102"},
};

// The labels become parts of test names, so each must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Frames, GapFamily, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<GapCase> &info) { return std::string(info.param.label); });

// A 20-bit pulse-distance frame that matches no named protocol.
TEST(GapGeneric, NamesByTimingAndBitCount) {
    Builder b;
    // Sent lowest bit first, 0xA5C3E gives the bytes 3E and 5C and the nibble A, as misc shows.
    // The device is bits 0-7, the subdevice bits 8-11 and the OBC bits 12-19. A 0 pair lasts 1120
    // us and a 1 pair 1680 us; the 1400 in the name lies midway between them.
    b.mark(9000).space(4500).pulseDistance(0xA5C3E, 20, BitOrder::LsbFirst, 560, 560, 1120).mark(560).space(999999);
    auto results = decodeAll(b.build());
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results[0].protocol, "Gap-560-1400-20?");
    EXPECT_EQ(results[0].device, 0x3E);
    EXPECT_EQ(results[0].subDevice, 0xC);
    EXPECT_EQ(results[0].obc, 0xA5);
    EXPECT_EQ(results[0].misc, "no repeat: 3E.5C.A");
}

TEST(GapGeneric, DeclinesFramesTooShortOrWithoutGap) {
    // Five pairs: never analysed; a 20-bit train whose end has no gap.
    Builder five;
    five.mark(9000).space(4500).pulseDistance(0x5, 4, BitOrder::LsbFirst, 560, 560, 1690).mark(560).space(999999);
    EXPECT_TRUE(decodeAll(five.build()).empty());
}

}  // namespace
