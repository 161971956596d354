// Bi-phase recognisers on synthesised frames.
#include <gtest/gtest.h>

#include "decode_helper.h"
#include "decoder_memory.h"

using namespace ir_synth;

namespace {

class Biphase : public testing::Test {
protected:
    void SetUp() override { decoder_memory().reset(); }
};

// RC5: start bits, toggle, 5 address and 6 command bits, MSB first; a 1 is
// space then mark, 889 us each half.
Durations rc5(uint32_t value, int bits, int halfUs = 889) {
    Builder b;
    b.biphase(value, bits, BitOrder::MsbFirst, halfUs, false).space(999999);
    return b.build();
}

uint32_t rc5Value(int toggle, int address, int command) {
    return 1u << 13 | 1u << 12 | static_cast<uint32_t>(toggle) << 11 | static_cast<uint32_t>(address) << 6 |
           static_cast<uint32_t>(command);
}

// RC6: 2664/888 leader, start bit, 3 mode bits, a double-width trailer bit,
// then the data; a 1 is mark then space, 444 us each half.
Durations rc6(int mode, int trailer, uint64_t data, int bits) {
    Builder b;
    b.mark(2664).space(888);
    b.biphase(1, 1, BitOrder::MsbFirst, 444, true).biphase(static_cast<uint64_t>(mode), 3, BitOrder::MsbFirst, 444, true);
    b.biphase(static_cast<uint64_t>(trailer), 1, BitOrder::MsbFirst, 888, true);
    b.biphase(data, bits, BitOrder::MsbFirst, 444, true).space(999999);
    return b.build();
}

struct Row {
    const char *label;
    Durations signal;
    int freq;
    const char *protocol;
    int device, subDevice, obc, hex0;
    const char *misc;
};

TEST_F(Biphase, Table) {
    const int command = 0x23;
    const Row rows[] = {
        {"rc5", rc5(rc5Value(0, 5, command), 14), 38380, "RC5", 5, -1, command, (255 - command * 4) & ~3,
         "no repeat: T=0"},
        {"rc5 toggled", rc5(rc5Value(1, 0x1F, 0x3F), 14), 38380, "RC5", 0x1F, -1, 0x3F, (255 - 0x3F * 4) & ~3,
         "no repeat: T=1"},
        // 13 bits: the name carries the first two bits (0, start bit 2) and the count
        {"rc5 13 bits", rc5(rc5Value(0, 5, command) >> 1, 13), 38380, "RC5-1-13?", 5, -1, 0x11, -1,
         "no repeat: T=0"},
        {"rc5-7F at 56 kHz", rc5(1u << 14 | 1u << 13 | 5u << 7 | 0x5A, 15), 56000, "RC5-7F-57", 5, -1, 0x5A,
         255 - 0x5A, "no repeat: T=0"},
        {"rc5-7F at 38 kHz", rc5(1u << 14 | 1u << 13 | 5u << 7 | 0x5A, 15), 38380, "RC5-7F", 5, -1, 0x5A,
         255 - 0x5A, "no repeat: T=0"},
        {"rc6 mode 0", rc6(0, 0, 0x1C3A, 16), 38380, "RC6", 0x1C, -1, 0x3A, 0x3A, "no repeat: T=0"},
        {"rc6-0-20", rc6(0, 1, 0x1C3A5, 20), 38380, "RC6-0-20", 0x1C, 0x3, 0xA5, -1, "no repeat: T=1"},
        {"mce", rc6(6, 0, 0x800F0000u | 0x8000u | 0x04u << 8 | 0x0D, 32), 38380, "MCE", 0x04, 0x0F, 0x0D, 0x0D,
         "no repeat: T=1"},
    };
    for (const Row &r : rows) {
        auto results = decodeAll(r.signal, {}, r.freq);
        ASSERT_FALSE(results.empty()) << r.label;
        EXPECT_EQ(results[0].protocol, r.protocol) << r.label;
        EXPECT_EQ(results[0].device, r.device) << r.label;
        EXPECT_EQ(results[0].subDevice, r.subDevice) << r.label;
        EXPECT_EQ(results[0].obc, r.obc) << r.label;
        EXPECT_EQ(results[0].hex[0], r.hex0) << r.label;
        EXPECT_EQ(results[0].misc, r.misc) << r.label;
    }
}

TEST_F(Biphase, Rc5RefusesAnotherUnit) {
    for (const auto &r : decodeAll(rc5(rc5Value(0, 5, 0x23), 14, 1200)))
        EXPECT_NE(r.protocol.substr(0, 3), "RC5");
}

// RC5x: start bit 1, the inverted subdevice bit 6, toggle, 5 device bits, a
// 4-unit space, the low 6 subdevice bits and 6 OBC bits; MSB first, a 1 is
// space then mark, 889 us each half.
Durations rc5x(int device, int subDevice, int obc, int toggle) {
    const uint32_t head = 1u << 7 | static_cast<uint32_t>(subDevice < 64) << 6 | static_cast<uint32_t>(toggle) << 5 |
                          static_cast<uint32_t>(device);
    const uint32_t tail = static_cast<uint32_t>(subDevice % 64) << 6 | static_cast<uint32_t>(obc);
    Builder b;
    b.biphase(head, 8, BitOrder::MsbFirst, 889, false).space(4 * 889);
    b.biphase(tail, 12, BitOrder::MsbFirst, 889, false).space(999999);
    return b.build();
}

// Every device, each with both toggles and its own subdevice and OBC. Devices
// ending in binary 10 put a two-unit mark right before the 4-unit space.
TEST_F(Biphase, Rc5xEveryDevice) {
    for (int device = 0; device < 32; ++device) {
        for (int toggle = 0; toggle < 2; ++toggle) {
            const int subDevice = (device * 37 + toggle * 71) % 128;
            const int obc = (device * 23 + toggle * 29) % 64;
            SCOPED_TRACE(testing::Message() << "device " << device << " subdevice " << subDevice << " obc " << obc
                                            << " toggle " << toggle);
            const DecodeResult r = firstResult(rc5x(device, subDevice, obc, toggle));
            EXPECT_EQ(r.protocol, "RC5x");
            EXPECT_EQ(r.device, device);
            EXPECT_EQ(r.subDevice, subDevice);
            EXPECT_EQ(r.obc, obc);
            EXPECT_EQ(r.misc, "no repeat: T=" + std::to_string(toggle));
        }
    }
}

// A prefix frame of nine 1 bits with no frame after it.
TEST_F(Biphase, BlaupunktPrefixAlone) {
    Builder b;
    b.mark(300).space(1500);
    for (int k = 0; k < 9; ++k)
        b.mark(300).space(300);
    b.mark(300).space(999999);
    auto results = decodeAll(b.build());
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results[0].protocol, "Blaupunkt{prefix}");
    EXPECT_EQ(results[0].obc, -1);
    EXPECT_EQ(results[0].device, -1);
}

// Q2 frames: a 1500-us leader, then bits LSB first with 546-us half-cells (a
// 1 is space then mark); marks come 78 us short and spaces 78 us long.
Durations q2(uint32_t value, int bits) {
    Builder b;
    b.mark(1500).space(546).biphase(value, bits, BitOrder::LsbFirst, 546, false).space(999999);
    Durations d = b.build();
    for (size_t k = 1; k + 1 < d.size(); ++k)
        d[k] += k % 2 ? 78 : -78;
    return d;
}

TEST_F(Biphase, Q2GenericWithFailedChecksum) {
    uint32_t value = 1 | 0x5A5A5u << 1;  // start 1, nibbles 5 A 5 A 5, last bit 0
    auto results = decodeAll(q2(value, 22));
    ASSERT_FALSE(results.empty());
    // every byte as rev8(255 - byte), the bits above the count set to 1
    auto shown = [](uint32_t byte) { return static_cast<int>(reverse(255 - byte, 8)); };
    char name[32];
    std::snprintf(name, sizeof name, "S:22.%02X.%02X.%02X", shown(value & 0xFF), shown(value >> 8 & 0xFF),
                  shown((value >> 16 & 0xFF) | 0xC0));
    EXPECT_EQ(results[0].protocol, name);
    // nibbles shown as 15 - nibble; the expected check digit after a minus sign
    EXPECT_EQ(results[0].misc, "no repeat: A5A5A-F");
}

TEST_F(Biphase, Solidtek20) {
    const int nibbles[4] = {0x3, 0xC, 0x9, 0x1};
    int s = 0;
    uint32_t value = 1;
    for (int k = 0; k < 4; ++k) {
        int v = 15 - nibbles[k];
        s = v + s / 16 + s % 16;
        value |= static_cast<uint32_t>(nibbles[k]) << (1 + 4 * k);
    }
    value |= static_cast<uint32_t>(15 - s % 16) << 17;
    auto results = decodeAll(q2(value, 22));
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results[0].protocol, "Solidtek20");
    EXPECT_EQ(results[0].device, 15 - static_cast<int>(value >> 1 & 0xF));
    EXPECT_EQ(results[0].subDevice, 63 - static_cast<int>(value >> 5 & 0x3F));
    EXPECT_EQ(results[0].obc, 63 - static_cast<int>(value >> 11 & 0x3F));
}

}  // namespace

namespace {

// OrtekMCE: 480-us half-cells, a 1 is mark then space; a start bit of 1,
// then device (5 bits), position (2), command (6) and a check of 4 bits (the
// count of 1 bits among the 13 before it, less 1), all LSB first.
Durations ortek(int device, int position, int command, int gapUs) {
    uint32_t body = static_cast<uint32_t>(device) | static_cast<uint32_t>(position) << 5 |
                    static_cast<uint32_t>(command) << 7;
    uint32_t check = static_cast<uint32_t>(__builtin_popcount(body) - 1);
    uint32_t value = 1 | body << 1 | check << 14;
    Builder b;
    b.biphase(value, 18, BitOrder::LsbFirst, 480, true).space(gapUs);
    return b.build();
}

// A middle frame (position 2) absorbed, then the end frame (position 1).
TEST_F(Biphase, OrtekMceWithoutStartFrame) {
    auto results = decodeAll(concat({ortek(0x0B, 2, 0x2D, 30000), ortek(0x0B, 1, 0x2D, 999999)}));
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results[0].protocol, "OrtekMCE");
    EXPECT_EQ(results[0].device, 31 - 0x0B);
    EXPECT_EQ(results[0].obc, 63 - 0x2D);
    EXPECT_EQ(results[0].hex[0], 0xFC - static_cast<int>(reverse(63 - 0x2D, 8)));
    EXPECT_EQ(results[0].misc, "+ 1 copy: no start frame");
    EXPECT_EQ(decoder_memory().tdcFC, 0);
}

// A start frame alone leaves nothing to absorb: it is reported at once.
TEST_F(Biphase, OrtekMceStartFrameAlone) {
    auto results = decodeAll(ortek(0x0B, 3, 0x2D, 999999));
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results[0].protocol, "OrtekMCE");
    EXPECT_EQ(results[0].misc, "no repeat: only start frame");
}

}  // namespace
