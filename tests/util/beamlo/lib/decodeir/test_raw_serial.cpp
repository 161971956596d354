// Raw and serial recognisers on synthesised frames.
#include <gtest/gtest.h>

#include "decode_helper.h"
#include "decoder_memory.h"

using namespace ir_synth;

namespace {

class RawSerial : public testing::Test {
protected:
    void SetUp() override { decoder_memory().reset(); }
};

// AK: 400-us marks are 0 bits, each space holds whole 844-us runs of 1 bits;
// the frame fills 33 bit positions.
TEST_F(RawSerial, AkNameShowsItsBitPattern) {
    const int runs[] = {3, 0, 1, 2, 0, 0, 3, 1, 0, 2, 1};
    Builder b;
    std::string bits;
    for (int r : runs) {
        b.mark(400).space(844 * r + 422);
        bits += '0' + std::string(static_cast<size_t>(r), '1');
    }
    b.mark(400).space(999999);
    bits += '0';
    bits += std::string(33 - bits.size(), '1');
    std::string pattern;
    for (size_t k = 0; k < bits.size(); ++k)
        pattern += std::string(k == 13 || k == 21 || k == 25 ? "-" : "") + bits[k];
    auto field = [&](int from, int to) {
        int v = 0;
        for (int k = to; k >= from; --k)
            v = v << 1 | (bits[static_cast<size_t>(k)] == '1');
        return v;
    };

    auto results = decodeAll(b.build());
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results[0].protocol, "AK-" + pattern);
    EXPECT_EQ(results[0].subDevice, field(7, 9));
    EXPECT_EQ(results[0].device, field(3, 6));
    EXPECT_EQ(results[0].obc, field(13, 19));
    EXPECT_EQ(results[0].hex[0], static_cast<int>(reverse(static_cast<uint32_t>(field(13, 19)), 8)) + field(21, 21));
}

TEST_F(RawSerial, AkRefusesLongMarks) {
    Builder b;
    for (int r : {3, 1, 2, 0, 1, 2, 1, 0})
        b.mark(600).space(844 * r + 422);
    b.mark(600).space(999999);
    for (const auto &r : decodeAll(b.build()))
        EXPECT_NE(r.protocol.substr(0, 3), "AK-");
}

// pid-0013: a 1000-us start mark, then 7 raw bits of 1000 us each.
TEST_F(RawSerial, Pid13) {
    // bits 0,1,1,0,1,0,0 (the gap holds the last zeros)
    auto results = decodeAll({1000, 1000, 2000, 1000, 1000, 999999});
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results[0].protocol, "pid-0013");
    EXPECT_EQ(results[0].obc, 0x16 >> 1);
    EXPECT_EQ(results[0].hex[0], ((static_cast<int>(reverse(0x16, 8)) / 2) & 0x3F) | 0x80);
}

TEST_F(RawSerial, Pid13RefusesFractionalBits) {
    for (const auto &r : decodeAll({1000, 1000, 2300, 1000, 1000, 999999}))
        EXPECT_NE(r.protocol, "pid-0013");
}

// pid-0013 by OBC on both sides of 32: the OBC's top bit is the frame's last,
// and a 1 there ends the frame with a mark right at the gap.
TEST_F(RawSerial, Pid13ObcsBelowAndFrom32) {
    for (int obc : {1, 31, 32, 40, 63}) {
        Builder b;
        b.mark(1000).raw(static_cast<uint64_t>(obc) << 1, 7, BitOrder::LsbFirst, 1000).space(999999);
        const DecodeResult r = firstResult(b.build());
        EXPECT_EQ(r.protocol, "pid-0013") << obc;
        EXPECT_EQ(r.obc, obc);
        EXPECT_EQ(r.hex[0], static_cast<int>(reverse(static_cast<uint32_t>(obc), 6)) | 0x80) << obc;
    }
}

// PCTV: 29 units of 832 us: a 2-unit mark and an 8-unit space, then raw bits
// (a 1 is a mark): a start 1, device and OBC LSB first, and two 1 bits.
TEST_F(RawSerial, Pctv) {
    struct Row {
        int device, obc;
        const char *misc;
    };
    const Row rows[] = {{0xA5, 0x3C, "no repeat: h=A5 3C"}, {0x0F, 0x83, "no repeat: h=F0 C1"}};
    for (const Row &row : rows) {
        const int unit = 832;
        Builder b;
        b.mark(2 * unit).space(8 * unit).mark(unit);
        b.raw(static_cast<uint64_t>(row.device), 8, BitOrder::LsbFirst, unit);
        b.raw(static_cast<uint64_t>(row.obc), 8, BitOrder::LsbFirst, unit);
        b.mark(2 * unit).space(999999);
        const DecodeResult r = firstResult(b.build());
        EXPECT_EQ(r.protocol, "PCTV") << row.misc;
        EXPECT_EQ(r.device, row.device);
        EXPECT_EQ(r.obc, row.obc);
        EXPECT_EQ(r.misc, row.misc);
    }
}

// Airboard: 10-bit characters of 840-us bits, marks are 0 bits. A 0xFF
// character is its start mark (700 us as received) and a space of the 8 data
// bits and the stop bits.
Durations airboardFFs(int characters) {
    Builder b;
    for (int k = 0; k < characters; ++k)
        b.mark(700).space(k + 1 < characters ? 8540 : 999999);
    return b.build();
}

TEST_F(RawSerial, AirboardCharacters) {
    auto results = decodeAll(airboardFFs(5));
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results[0].protocol, "AirB5-FF.FF.FF.FF.FF");
    EXPECT_EQ(results[0].obc, 7);
    EXPECT_EQ(results[0].device, 31);
}

// More characters than the 16-byte bit buffer holds are declined.
TEST_F(RawSerial, AirboardRefusesMoreThanSixteenCharacters) {
    for (const auto &r : decodeAll(airboardFFs(17)))
        EXPECT_NE(r.protocol.substr(0, 4), "AirB");
}

}  // namespace
