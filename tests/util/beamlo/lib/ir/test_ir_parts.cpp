// The timing hash, the bi-phase reader, the analysers' error limits and the
// handlers' bounds.
#include "ir_frames.h"

#include <analyzer.h>
#include <ir_hash.h>
#include <logging.h>
#include <protocols.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

constexpr uint16_t MAX_EDGE = 2400;

uint32_t hash_of(const Durations &d)
{
    return ir_hash(d.data(), d.size(), MAX_EDGE);
}

TEST(IrHash, ClassifiesByTheLineBetweenLongAndShort)
{
    const Durations nec_start = {9000, 4500, 560, 560, 560, 1690};
    EXPECT_EQ(hash_of(nec_start), djb2("GGSSSL"));
    EXPECT_EQ(hash_of(nec_start), 0xB2B104B8u);
    for (int percent : {94, 97, 103, 106})
        EXPECT_EQ(hash_of(scaled(nec_start, percent)), djb2("GGSSSL")) << percent;
}

TEST(IrHash, FramesWithOneSideEmpty)
{
    struct Case {
        Durations frame;
        std::string symbols;
    };
    const Case cases[] = {
        {{}, ""},
        {{500}, "L"},       // no duration after the first: both means 0
        {{500, 500, 500}, "SSS"}, // nothing above the line
        {{3000, 3000}, "GG"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hash_of(c.frame), djb2(c.symbols)) << c.symbols;
}

TEST(IrHash, LongFrame)
{
    Durations d;
    for (int i = 0; i < 255; i++)
        d.push_back(i % 3 ? 560 : 1690);
    std::string symbols;
    for (uint16_t v : d)
        symbols += v > 1000 ? 'L' : 'S';
    EXPECT_EQ(hash_of(d), djb2(symbols));
}

struct ManchesterCase {
    Durations buf;
    uint32_t seed;
    uint32_t bit_count;
    int index;          // reached
    uint32_t collected; // bits read
    uint32_t bits;      // with the seed in front
};

TEST(ManchesterDecode, Examples)
{
    const ManchesterCase cases[] = {
        // a final short duration at an odd index is the first half of a bit
        {{889, 889, 1778, 889}, 1, 18, 5, 3, 0b1100},
        // at an even index it ends the reading
        {{889, 889, 889}, 1, 18, 2, 1, 0b11},
        {{1778, 1778, 1778}, 0, 18, 3, 3, 0b0101},
        {{889, 889, 889, 889, 889, 889}, 0, 2, 4, 2, 0b000},
        {{}, 1, 18, 0, 0, 0b1},
        {{1778}, 1, 0, 0, 0, 0b1},
    };
    for (const ManchesterCase &c : cases) {
        uint32_t bits = c.seed, collected = 99;
        const int index = manchester_decode(c.buf.data(), static_cast<int>(c.buf.size()),
                                            c.bit_count, &bits, &collected, 1778, 889);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(collected, c.collected);
        EXPECT_EQ(bits, c.bits);
    }
}

TEST(Lookup, ReversesEightBits)
{
    const std::pair<int, int> pairs[] = {{0x01, 0x80}, {0x04, 0x20}, {0xF0, 0x0F}, {0x87, 0xE1}, {0, 0}};
    for (auto [in, out] : pairs)
        EXPECT_EQ(lookup[in], out) << in;
}

class AnalyzerLimits : public testing::Test {
protected:
    void SetUp() override
    {
        restart_analyzers();
        set_loglevel(5);
        testing::internal::CaptureStderr();
    }
    void TearDown() override
    {
        testing::internal::GetCapturedStderr();
        set_loglevel(2);
        reset_analyzer();
    }
    std::string edge(uint8_t position, uint16_t duration)
    {
        ir_t ir = {};
        ir.count = position;
        analyze_edge(duration, &ir);
        const std::string log = testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        return log;
    }
};

TEST_F(AnalyzerLimits, LimitWrapsAtSixteenBits)
{
    // NEC expects 1692 for a long space: 2464 more stays, 2465 more goes.
    EXPECT_EQ(edge(85, 1692 + 2464).find("removing decoder: NEC"), std::string::npos);
    reset_analyzer();
    EXPECT_NE(edge(85, 1692 + 2465).find("removing decoder: NEC 2465 > 2464\n"), std::string::npos);
}

TEST_F(AnalyzerLimits, ErrorStopsAtItsMaximum)
{
    EXPECT_EQ(edge(80, 60000).find("removing decoder: NEC"), std::string::npos); // 58308 <= 64000
    // 58308 + 7300 would wrap to 72 and keep NEC.
    EXPECT_NE(edge(81, 1692 + 7300).find("removing decoder: NEC 65535 > 64800\n"), std::string::npos);
}

ir_t frame_with_junk(const Durations &d, uint16_t junk)
{
    ir_t ir = {};
    std::fill(std::begin(ir.buf), std::end(ir.buf), junk);
    ir.count = static_cast<uint8_t>(d.size());
    std::copy(d.begin(), d.end(), ir.buf);
    return ir;
}

std::string decode_stdout(ir_t *ir)
{
    testing::internal::CaptureStdout();
    ir_decode_packet(ir);
    return testing::internal::GetCapturedStdout();
}

TEST(Handlers, ReadNothingPastTheFrame)
{
    restart_analyzers();
    struct Case {
        Durations frame;
        std::string out;
    };
    const Case cases[] = {
        // MCE leader only: no mode and no data bits
        {{2664, 888, 444}, ":: VYREL    :: MCE           - scancode: 0x00000000\n"},
        // the receiver's protocol, leader only: spaces past the end read 0
        // (seven 1 bits), no bi-phase bit follows: 0x7F << 2
        {{4900}, ":: VYREL    :: VYREL-Plex    - scancode: 0x000001FC :: "
                 "{ID: 0x00  Device: 0x01  Command: 0xFC}\n"},
    };
    for (const Case &c : cases) {
        for (uint16_t junk : {444, 888, 5000}) {
            ir_t ir = frame_with_junk(c.frame, junk);
            EXPECT_EQ(decode_stdout(&ir), c.out) << junk;
        }
    }
}

TEST(Handlers, XmpNibbleCount)
{
    restart_analyzers();
    // Nibbles 1..8 twice (each half sums to 36: checksum errors), then two
    // more that do not fit.
    Frame f;
    for (int i = 0; i < 18; i++) {
        if (i == 8)
            f.mark(210).space(13800);
        f.mark(210).space(760 + 136 * (i % 8 + 1));
    }
    ir_t ir = frame_with_junk(f.mark(210).durations(), 0);
    testing::internal::CaptureStderr();
    const std::string out = decode_stdout(&ir);
    const std::string err = testing::internal::GetCapturedStderr();
    // device 0x78, sub-device 0x13, OBC1 0x56, OBC2 0x78
    EXPECT_EQ(out, ":: VYREL    :: XMP           - scancode: 0x78135678\n");
    EXPECT_NE(err.find("more than 16 nibbles"), std::string::npos) << err;
    EXPECT_NE(err.find("checksum errors sum1=0x3 sum2=0x3\n"), std::string::npos) << err;

    // Four nibbles: the rest read as 0.
    Frame few;
    for (int v : {1, 2, 3, 4})
        few.mark(210).space(760 + 136 * v);
    ir = frame_with_junk(few.mark(210).durations(), 2000);
    testing::internal::CaptureStderr();
    EXPECT_EQ(decode_stdout(&ir), ":: VYREL    :: XMP           - scancode: 0x00130000\n");
    testing::internal::GetCapturedStderr();
}

// XMP bursts of 210 + 760 + 136 x nibble, the halves parted by 13800; the
// nibbles of each half sum to 0 modulo 16. One space is replaced.
Durations xmp_with_space(int index, int space)
{
    const int nibbles[16] = {2, 14, 11, 15, 4, 4, 1, 13, 2, 14, 0, 11, 0, 12, 8, 1};
    Frame f;
    for (int i = 0; i < 16; i++) {
        if (i == 8)
            f.mark(210).space(13800);
        f.mark(210).space(i == index ? space : 760 + 136 * nibbles[i]);
    }
    return f.mark(210).durations();
}

// A burst that is no nibble fails the frame's checksum: no result line.
TEST(Handlers, XmpNibbleOutOfRange)
{
    restart_analyzers();
    struct Case {
        const char *name;
        Durations frame;
        const char *out;
        const char *log;
    };
    const Case cases[] = {
        {"in range", xmp_with_space(5, 760 + 136 * 4), ":: VYREL    :: XMP           - scancode: 0x1D2B0C81\n",
         ""},
        {"nibble 16", xmp_with_space(5, 760 + 136 * 16), "", "checksum errors: nibble 5 out of range: 16\n"},
        {"longest nibble space", xmp_with_space(13, 10999), "", "checksum errors: nibble 13 out of range: 76\n"},
        {"short burst", xmp_with_space(0, 400), "", "checksum errors: nibble 0 out of range: -1\n"},
        {"tiny frame", {1, 2, 3}, "", "checksum errors: nibble 0 out of range: -6\n"},
    };
    for (const Case &c : cases) {
        ir_t ir = frame_with_junk(c.frame, 0);
        testing::internal::CaptureStderr();
        EXPECT_EQ(decode_stdout(&ir), c.out) << c.name;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.empty() ? "" : err.substr(err.find("): ") + 3), c.log) << c.name << ": " << err;
    }
}

TEST(DecodePacket, FrameLongerThanTheAnalysisFrame)
{
    restart_analyzers();
    ir_t ir = frame_with_junk({}, 889);
    ir.count = 255;
    decode_stdout(&ir);
    EXPECT_EQ(ir.count, IR_MAX_DURATIONS);
}

TEST(Registration, ExplicitOrder)
{
    restart_analyzers();
    testing::internal::CaptureStdout();
    print_all_analyzers();
    print_all_protocols();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Enabled Protocols\n-----------------\n"
              "TDC\nnokia\nvyrel\ndenon\nsony\nsharp\nortek\nxmp\nmce\nrc5\nNEC\n"
              "Enabled Protocols\n-----------------\n"
              "VYREL\nNOKIA\nVYREL\nRC6\nRC5\nir_prot_none\nNEC\nDENON\nSONY\nXMP\n");
}

// Denon, Sharp and Ortek take a frame for a repeat when it follows their own
// win within their time window.
TEST(RepeatWindows, ByElapsedTime)
{
    struct Case {
        const char *name;
        Durations frame;
        uint16_t te;
        uint8_t repeat;
    };
    Frame denon_frame;
    denon_frame.pulse_distance(0x1C02, 15, Order::LsbFirst, 264, 792, 1848).mark(264);
    const Durations denon = denon_frame.durations();
    const Durations ortek = {1920, 480, 960, 480, 480, 960, 960, 480, 480};
    const Case cases[] = {
        {"denon_35ms", denon, 35, 0}, {"denon_36ms", denon, 36, 1}, {"denon_50ms", denon, 50, 1},
        {"denon_51ms", denon, 51, 0}, {"ortek_43ms", ortek, 43, 0}, {"ortek_44ms", ortek, 44, 1},
        {"ortek_52ms", ortek, 52, 1}, {"ortek_53ms", ortek, 53, 0},
    };
    for (const Case &c : cases) {
        restart_analyzers();
        ir_t first = frame_with_junk(c.frame, 0);
        decode_stdout(&first);
        ir_t second = frame_with_junk(c.frame, 0);
        second.te = c.te;
        decode_stdout(&second);
        EXPECT_EQ(second.repeat, c.repeat) << c.name;
    }
}

} // namespace
