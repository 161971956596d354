// XMP and Zenith recognisers on synthesised frames.
#include <gtest/gtest.h>

#include <numeric>

#include "decode_helper.h"
#include "decoder_memory.h"

using namespace ir_synth;
using ir_synth::frames::xmp;

namespace {

class XmpZenith : public testing::Test {
protected:
    void SetUp() override { decoder_memory().reset(); }
};

// A message whose halves sum to 0 modulo 16: subdevice 0x12, OEM 0x44.
std::vector<int> xmpMessage(int device, int obc1, int obc2) {
    std::vector<int> n = {1, 0, 2, 15, 4, 4, device >> 4, device & 15, 1, 0, 0, 2, obc1 >> 4, obc1 & 15, obc2 >> 4,
                          obc2 & 15};
    n[1] = (16 - std::accumulate(n.begin(), n.begin() + 8, 0) % 16) % 16;
    n[9] = (16 - std::accumulate(n.begin() + 8, n.end(), 0) % 16) % 16;
    return n;
}

TEST_F(XmpZenith, XmpClean) {
    auto results = decodeAll(xmp(xmpMessage(0x35, 0x6B, 0)));
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results[0].protocol, "XMP-1");
    EXPECT_EQ(results[0].device, 0x35);
    EXPECT_EQ(results[0].subDevice, 0x12);
    EXPECT_EQ(results[0].obc, 0x6B);
    EXPECT_EQ(results[0].hex[0], 0x6B);
}

TEST_F(XmpZenith, XmpSecondCommand) {
    auto results = decodeAll(xmp(xmpMessage(0x35, 0x6B, 0x2C)));
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results[0].protocol, "XMP");
    EXPECT_EQ(results[0].misc, "no repeat: OBC2 = 44 Hex2 = 2C");
}

// One nibble of value 10 read as 9, a value the first half holds already.
TEST_F(XmpZenith, XmpRepairsDuplicatedNibble) {
    std::vector<int> message = xmpMessage(0x29, 0xA5, 0);
    ASSERT_EQ(message[12], 10);
    message[12] = 9;
    auto results = decodeAll(xmp(message));
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results[0].protocol, "XMP-1");
    EXPECT_EQ(results[0].obc, 0xA5);
    EXPECT_EQ(results[0].misc, "no repeat: (Cor)");
}

TEST_F(XmpZenith, XmpGenericWhenChecksFail) {
    std::vector<int> message = xmpMessage(0x35, 0x6B, 0);
    message[5] = 3;  // the first half no longer sums to 0
    auto results = decodeAll(xmp(message));
    ASSERT_FALSE(results.empty());
    std::string digits;
    for (int v : message)
        digits += "0123456789ABCDEF"[v];
    EXPECT_EQ(results[0].protocol, "XMP:136.000-" + digits);
}

// Zenith, 19 pairs: a lead-in pair, then one bit per group of three bursts:
// short, long, longer is 1; long, short, longer is 0.
TEST_F(XmpZenith, ZenithSixBits) {
    const int bits = 0x2D;  // 101101, sent first bit first
    Builder b;
    b.mark(100).space(3400);
    for (int k = 5; k >= 0; --k) {
        if (bits >> k & 1)
            b.mark(100).space(400).mark(100).space(2400);
        else
            b.mark(100).space(2400).mark(100).space(400);
        b.mark(100).space(k ? 3400 : 999999);
    }
    auto results = decodeAll(b.build());
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results[0].protocol, "Zenith");
    EXPECT_EQ(results[0].device, 6);
    EXPECT_EQ(results[0].subDevice, 0);
    EXPECT_EQ(results[0].obc, bits);
    EXPECT_EQ(results[0].hex[0], (bits << 2) / 2);
}

}  // namespace
