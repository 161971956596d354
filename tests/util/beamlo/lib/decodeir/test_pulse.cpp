// Pulse-width and pulse-position recognisers on synthesised frames.
#include <gtest/gtest.h>

#include "decode_helper.h"
#include "decoder_memory.h"

using namespace ir_synth;
using namespace ir_synth::frames;

namespace {

// Builds pulse-width and pulse-position frames from known field values, decodes them and compares
// the first result. The decoder keeps memory between calls, so the fixture resets it before each
// test; rows looped over inside one test share that memory. Tests that expect a refusal look
// through every result, since another recogniser may still accept the signal. Sejin frames come
// from a small bit-level builder that adds the checksum and turns symbols into spaces.
class PulseFamily : public testing::Test {
protected:
    void SetUp() override { decoder_memory().reset(); }
};

int rev8(int x) { return static_cast<int>(reverse(static_cast<uint32_t>(x) & 0xFF, 8)); }

TEST_F(PulseFamily, SonyVariantsByLength) {
    // The OBC fills the low seven bits and the device starts at bit 7. In the 20-bit form the
    // device has five bits and the subdevice starts at bit 12, so 0x09 and 0xC3 are shifted by 7
    // and 12.
    struct Row {
        int bits;
        uint32_t value;
        const char *name;
        int device, subDevice;
    } rows[] = {
        {12, 0x15 | 0x1A << 7, "Sony12", 0x1A, -1},
        {15, 0x2E | 0x55 << 7, "Sony15", 0x55, -1},
        {20, 0x41 | 0x09 << 7 | 0xC3u << 12, "Sony20", 0x09, 0xC3},
    };
    for (const Row &r : rows) {
        auto results = decodeAll(sony(r.value, r.bits, 999999));
        ASSERT_FALSE(results.empty()) << r.name;
        int obc = static_cast<int>(r.value & 0x7F);
        EXPECT_EQ(results[0].protocol, r.name);
        EXPECT_EQ(results[0].obc, obc) << r.name;
        EXPECT_EQ(results[0].device, r.device) << r.name;
        EXPECT_EQ(results[0].subDevice, r.subDevice) << r.name;
        // A seven-bit OBC reversed over eight bits ends up in the upper seven, with bit 0 clear:
        // 0x15 becomes 0xA8.
        EXPECT_EQ(results[0].hex[0], rev8(obc)) << r.name;
    }
}

TEST_F(PulseFamily, SonyEightBits) {
    auto results = decodeAll(sony(0xA7, 8, 999999));
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results[0].protocol, "Sony8");
    EXPECT_EQ(results[0].obc, 0xA7);
}

TEST_F(PulseFamily, SonyNeedsItsSpaces) {
    // Spaces of 400 us are below the shortest allowed.
    Builder b;
    b.mark(2400).space(400).pulseWidth(0x123, 12, BitOrder::LsbFirst, 600, 1200, 400).space(999999);
    for (const auto &r : decodeAll(b.build()))
        EXPECT_NE(r.protocol.substr(0, 4), "Sony");
}

TEST_F(PulseFamily, NokiaVariants) {
    // Fields are read from the highest bits down. In the 32-bit row the third byte is 0xC5: its
    // top bit gives T=1 and the other seven give X=0x45, which is 69.
    struct Row {
        int bits;
        uint64_t value;
        const char *name;
        int device, subDevice, obc;
        const char *misc;
    } rows[] = {
        {12, 0x3A7, "Nokia12", 0x3, -1, 0xA7, "no repeat"},
        {24, 0x12345A, "Nokia", 0x12, 0x34, 0x5A, "no repeat"},
        {32, 0x1234C5F0, "Nokia32", 0x12, 0x34, 0xF0, "no repeat: X=69 T=1"},
    };
    for (const Row &r : rows) {
        auto results = decodeAll(nokia(r.value, r.bits, 999999));
        ASSERT_FALSE(results.empty()) << r.name;
        EXPECT_EQ(results[0].protocol, r.name);
        EXPECT_EQ(results[0].device, r.device) << r.name;
        EXPECT_EQ(results[0].subDevice, r.subDevice) << r.name;
        EXPECT_EQ(results[0].obc, r.obc) << r.name;
        EXPECT_EQ(results[0].hex[0], r.obc) << r.name;
        EXPECT_EQ(results[0].misc, r.misc) << r.name;
    }
}

int directvCheck(int command) {
    int c = command;
    // This amounts to weighting the command's four 2-bit digits, lowest first, by 1, 3, 5 and 7,
    // modulo 16. For 0x9C the digits are 0, 3, 1 and 2, so the sum is 9 + 5 + 14 = 28 and the
    // check is 12.
    return ((c - c / 4 - 7 * (c / 16) - 13 * (c / 64)) % 16 + 16) % 16;
}

TEST_F(PulseFamily, DirecTVChecksItsNibble) {
    auto results = decodeAll(directv(0x6, 0x9C, directvCheck(0x9C), 999999));
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results[0].protocol, "DirecTV");
    EXPECT_EQ(results[0].device, 0x6);
    EXPECT_EQ(results[0].obc, 0x9C);
    EXPECT_EQ(results[0].hex[0], 0x9C);
    // First frame of the run with a long gap: bit 0 set; 38380 Hz gives 2.
    EXPECT_EQ(results[0].misc, "no repeat: Parm = 3");

    // The check is off by one and wrapped to stay a nibble, so the checksum is the only thing that
    // differs from the accepted frame.
    auto bad = decodeAll(directv(0x6, 0x9C, (directvCheck(0x9C) + 1) % 16, 999999));
    for (const auto &r : bad)
        EXPECT_NE(r.protocol, "DirecTV");
}

TEST_F(PulseFamily, X10ShortFrameIsAlwaysInvalid) {
    // Ten pairs: long (1) or short (0) marks, 7000-8000 us bursts, a long
    // last mark.
    const int bits = 0x1B5;  // nine inner bits, LSB first
    Builder b;
    for (int k = 0; k < 9; ++k) {
        bool one = bits >> k & 1;
        // A 1 lasts 3000 + 5000 = 8000 us and a 0 lasts 1000 + 6000 = 7000 us, which keeps both
        // bursts inside the allowed range.
        b.mark(one ? 3000 : 1000).space(one ? 5000 : 6000);
    }
    b.mark(9000).space(999999);
    auto results = decodeAll(b.build());
    ASSERT_FALSE(results.empty());
    // The low five of these six bits are the OBC: 0x35 % 32 = 21. The number in the name comes
    // from bits 5 to 8, 1101, reversed to 1011, so the result is X10:11.
    int u = bits & 0x3F;
    int name = static_cast<int>(reverse(bits >> 5 & 0xF, 4));
    EXPECT_EQ(results[0].protocol, "X10:" + std::to_string(name));
    EXPECT_EQ(results[0].obc, u % 32);
    EXPECT_EQ(results[0].hex[0], rev8(2 * (u % 32) + 1));
    EXPECT_EQ(results[0].misc, "no repeat: invalid signal");
}

TEST_F(PulseFamily, F12ReadsOneBitPerPair) {
    const int bits = 0xA5D;  // device 5, subdevice 1, OBC 0xA5
    Builder b;
    for (int k = 0; k < 11; ++k)
        (bits >> k & 1) ? b.mark(1200).space(400) : b.mark(400).space(1200);
    // The twelfth bit's space merges with the gap, so only the width of its mark carries the
    // value.
    b.mark((bits >> 11 & 1) ? 1200 : 400).space(999999);
    auto results = decodeAll(b.build());
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results[0].protocol, "F12");
    EXPECT_EQ(results[0].device, 5);
    EXPECT_EQ(results[0].subDevice, 1);
    EXPECT_EQ(results[0].obc, 0xA5);
}

}  // namespace

namespace {

// Sejin: a 900-us leader, then 2-bit symbols (MSB first) placed on a grid of
// 310-us units: each space plus the next 160-us mark lasts 4 + symbol - the
// previous symbol units (the first "previous" is 3).
struct SejinBits {
    // Bits are kept in sending order, index 0 first. put and get treat the lowest index as the
    // most significant bit, which matches the symbol order.
    std::vector<int> bits = std::vector<int>(34, 0);
    void put(int from, int count, int value) {
        for (int k = 0; k < count; ++k)
            bits[static_cast<size_t>(from + k)] = value >> (count - 1 - k) & 1;
    }
    int get(int from, int count) const {
        int v = 0;
        for (int k = 0; k < count; ++k)
            v = v << 1 | bits[static_cast<size_t>(from + k)];
        return v;
    }
    Durations frame() {
        // The opening symbol 3 and the checksum are written here, so all fields must be put before
        // frame() is called. The sum runs over the seven nibbles in bits 2 to 29. In the type 1
        // test they are 5, 11, 3, 3, 12, 6 and 9, which sum to 49, so the last nibble is 1.
        put(0, 2, 3);
        int sum = 0;
        for (int a = 2; a <= 26; a += 4)
            sum += get(a, 4);
        put(30, 4, sum % 16);
        Builder b;
        b.mark(900);
        int previous = 3;
        for (int k = 0; k < 17; ++k) {
            int symbol = get(2 * k, 2);
            // The unit count runs from 1 (symbol 0 after 3) to 7 (symbol 3 after 0), so the space
            // stays positive, from 150 to 2010 us.
            b.space((4 + symbol - previous) * 310 - 160).mark(160);
            previous = symbol;
        }
        return b.space(999999).build();
    }
};

TEST_F(PulseFamily, SejinType1WithoutEndFrame) {
    SejinBits s;
    s.put(2, 8, 0x5B);   // device (bit 2 clear: type 1)
    s.put(10, 1, 0);     // no end frame
    s.put(11, 7, 0x33);  // subdevice
    s.put(18, 8, 0xC6);  // OBC
    s.put(26, 4, 0x9);   // E
    auto results = decodeAll(s.frame());
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results[0].protocol, "Sejin-1-38");
    EXPECT_EQ(results[0].device, 0x5B);
    EXPECT_EQ(results[0].subDevice, 0x33);
    EXPECT_EQ(results[0].obc, 0xC6);
    EXPECT_EQ(results[0].misc, "no repeat: E=9, no end frame");
}

// A following "frame" of more symbols than the bit buffer holds is not
// taken as the message's end frame; the frame is reported on its own.
TEST_F(PulseFamily, SejinIgnoresOverlongFollowingFrame) {
    SejinBits s;
    s.put(2, 8, 0x5B);
    Durations signal = s.frame();
    // The final gap is shortened to 40000 us and more durations follow it. At two bits per symbol,
    // the 80 extra pairs would need 160 bits, more than the 128 in the buffer.
    signal.back() = 40000;
    for (int k = 0; k < 80; ++k) {
        signal.push_back(160);
        signal.push_back(460);
    }
    signal.push_back(160);
    signal.push_back(999999);
    auto results = decodeAll(signal);
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results[0].protocol, "Sejin-1-38");
    EXPECT_EQ(results[0].device, 0x5B);
}

TEST_F(PulseFamily, SejinType2WithBothDeltas) {
    SejinBits s;
    s.put(2, 6, 0x3A);   // type 2, device 64 - 0x3A
    s.put(8, 2, 1);      // OBC
    // The movement bytes are signed: 0xFD is 253 - 256 = -3, while 0x05 stays 5.
    s.put(10, 8, 0xFD);  // dx = -3
    s.put(18, 8, 0x05);  // dy = 5
    s.put(26, 4, 0x2);
    auto results = decodeAll(s.frame());
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results[0].protocol, "Sejin-2-38");
    EXPECT_EQ(results[0].device, 64 - 0x3A);
    EXPECT_EQ(results[0].obc, 1);
    EXPECT_EQ(results[0].misc, "no repeat: delta = (-3,5); E=2, RMOBC unsupported");
}

}  // namespace
