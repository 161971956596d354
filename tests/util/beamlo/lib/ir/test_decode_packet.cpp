// Frames built from protocol layouts through the whole recogniser: the
// analysers choose, the handler prints its result line.
#include "ir_frames.h"

#include <analyzer.h>
#include <logging.h>
#include <protocols.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Own timings of each layout (microseconds), rounded as remotes send them.
constexpr int NEC_HDR = 9000, NEC_HDR_SPACE = 4500, NEC_REPEAT_SPACE = 2250;
constexpr int NEC_BIT = 560, NEC_ONE = 1690;
constexpr int RC5_HALF = 889;
constexpr int RC6_UNIT = 444;
constexpr int SONY_HDR = 2400, SONY_UNIT = 600, SONY_ONE = 1200;
constexpr int DENON_MARK = 264, DENON_ZERO = 792, DENON_ONE = 1848;
constexpr int XMP_MARK = 210, XMP_SPACE0 = 760, XMP_STEP = 136, XMP_GAP = 13800;
constexpr int NOKIA_HDR = 412, NOKIA_HDR_SPACE = 276, NOKIA_MARK = 164, NOKIA_SPACE0 = 276,
              NOKIA_STEP = 169;
constexpr int TDC_HALF = 315;
constexpr int VYREL_UNIT = 840;

ir_t make_ir(const Durations &d, uint16_t te = 0)
{
    ir_t ir = {};
    ir.count = static_cast<uint8_t>(d.size());
    std::copy(d.begin(), d.end(), ir.buf);
    ir.te = te;
    return ir;
}

std::string line(const char *label, uint32_t scancode)
{
    char text[80];
    snprintf(text, sizeof text, ":: VYREL    :: %-13s - scancode: 0x%08X\n", label, scancode);
    return text;
}

struct Decoded {
    rc_proto protocol;
    std::string out;
    ir_t ir;
};

Decoded decode(const Durations &d, uint16_t te = 0)
{
    Decoded r{RC_PROTO_UNKNOWN, "", make_ir(d, te)};
    testing::internal::CaptureStdout();
    r.protocol = ir_decode_packet(&r.ir);
    r.out = testing::internal::GetCapturedStdout();
    return r;
}

Durations nec(int b0, int b1, int b2, int b3)
{
    const uint32_t value = b0 | b1 << 8 | b2 << 16 | static_cast<uint32_t>(b3) << 24;
    return Frame()
        .mark(NEC_HDR)
        .space(NEC_HDR_SPACE)
        .pulse_distance(value, 32, Order::LsbFirst, NEC_BIT, NEC_BIT, NEC_ONE)
        .mark(NEC_BIT)
        .durations();
}

Durations nec_repeat()
{
    return Frame().mark(NEC_HDR).space(NEC_REPEAT_SPACE).mark(NEC_BIT).durations();
}

// RC5: a 1 is space then mark; two start bits, the toggle, then the fields.
Durations rc5(uint64_t bits_after_start, int nbits)
{
    const uint64_t value = (uint64_t{3} << nbits) | bits_after_start;
    return Frame().biphase(value, nbits + 2, RC5_HALF, false).durations();
}

// RC6 mode 6: leader, start bit 1, mode 110, trailer 0 (double width), then
// 32 data bits; a 1 is mark then space.
Durations mce(uint32_t data)
{
    return Frame()
        .mark(6 * RC6_UNIT)
        .space(2 * RC6_UNIT)
        .biphase(0b1110, 4, RC6_UNIT, true)
        .biphase(0, 1, 2 * RC6_UNIT, true)
        .biphase(data, 32, RC6_UNIT, true)
        .durations();
}

// Sony: command (7 bits), then device and extension, least-significant bit
// first; with_last_space keeps the space after the last mark.
Durations sony(uint32_t fields, int nbits, bool with_last_space = true)
{
    Frame f;
    f.mark(SONY_HDR).space(SONY_UNIT).pulse_width(fields, nbits, Order::LsbFirst, SONY_UNIT,
                                                  SONY_ONE, SONY_UNIT);
    Durations d = f.durations();
    if (with_last_space)
        d.push_back(SONY_UNIT);
    return d;
}

// Denon/Sharp: address (5 bits), command (8), extension (2), each least-
// significant bit first, then a closing mark.
Durations denon(int address, int command, int ext)
{
    const uint32_t value = address | command << 5 | ext << 13;
    return Frame()
        .pulse_distance(value, 15, Order::LsbFirst, DENON_MARK, DENON_ZERO, DENON_ONE)
        .mark(DENON_MARK)
        .durations();
}

// XMP: nibbles as mark + space of 760 + 136 x value, in two halves of eight
// parted by a gap; each half sums to 0 modulo 16 through its second nibble.
Durations xmp(int subdevice, int device, int obc1, int obc2, int toggle, int oem = 0x44)
{
    int n[16] = {subdevice >> 4, 0, subdevice & 15, 15, oem >> 4, oem & 15, device >> 4, device & 15,
                 subdevice >> 4, 0, toggle, subdevice & 15, obc1 >> 4, obc1 & 15, obc2 >> 4, obc2 & 15};
    for (int half = 0; half < 16; half += 8) {
        int sum = 0;
        for (int i = half; i < half + 8; i++)
            sum += n[i];
        n[half + 1] = (16 - sum % 16) % 16;
    }
    Frame f;
    for (int i = 0; i < 16; i++) {
        if (i == 8)
            f.mark(XMP_MARK).space(XMP_GAP);
        f.mark(XMP_MARK).space(XMP_SPACE0 + XMP_STEP * n[i]);
    }
    return f.mark(XMP_MARK).durations();
}

// Nokia: leader, then 2-bit symbols (most significant first) as a mark and
// a space of 276 + 169 x symbol, then a closing mark.
Durations nokia(uint32_t value, int nbits)
{
    Frame f;
    f.mark(NOKIA_HDR).space(NOKIA_HDR_SPACE);
    for (int shift = nbits - 2; shift >= 0; shift -= 2)
        f.mark(NOKIA_MARK).space(NOKIA_SPACE0 + NOKIA_STEP * ((value >> shift) & 3));
    return f.mark(NOKIA_MARK).durations();
}

// TDC: a start bit 1, then device (5 bits), sub-device (5) and function (7),
// most significant first; a 1 is mark then space.
Durations tdc(int device, int subdevice, int function)
{
    const uint32_t value = 1u << 17 | device << 12 | subdevice << 7 | function;
    return Frame().biphase(value, 18, TDC_HALF, true).durations();
}

// The receiver's self-test patterns, without their leading 0.
const Durations vyrel_prefix = {4900, 4900, 840, 1680, 840, 1680, 840, 1680, 840, 840, 840,
                                1680, 840,  1680, 840, 1680, 840, 6580, 840, 840, 840,  840,
                                840,  840,  840,  1680, 840, 840, 840,  840, 840, 840};

Durations vyrel_test(const Durations &tail)
{
    Durations d = vyrel_prefix;
    d.insert(d.end(), tail.begin(), tail.end());
    return d;
}

// A frame of the receiver's protocol without the flag bit: the seven bits of
// the test patterns' prefix (ID 0x10), a short space, the 4480 sync mark,
// then eleven bi-phase bits (a 1 is space then mark) after a half-cell space.
Durations vyrel_without_flag(uint32_t tail_bits)
{
    Durations d(vyrel_prefix.begin(), vyrel_prefix.begin() + 17);
    d.push_back(VYREL_UNIT); // the short space at position 17
    const Durations tail =
        Frame().mark(4480).space(VYREL_UNIT).biphase(tail_bits, 11, VYREL_UNIT, false).durations();
    d.insert(d.end(), tail.begin(), tail.end());
    return d;
}

Durations ortek()
{
    return {1920, 480, 960, 480, 480, 960, 960, 480, 480, 480, 480, 960, 480, 480, 960, 960, 480};
}

// Symbols of a frame whose long durations are exactly those above line.
std::string symbols(const Durations &d, int line)
{
    std::string s;
    for (uint16_t v : d)
        s += v > 2400 ? 'G' : v > line ? 'L' : 'S';
    return s;
}

struct Row {
    const char *name;
    Durations frame;
    rc_proto protocol; // the analysers' choice
    std::string out;   // standard output
};

void PrintTo(const Row &row, std::ostream *os)
{
    *os << row.name;
}

std::string denon_line(const char *label, uint32_t scancode, const Durations &d)
{
    char hash[16];
    snprintf(hash, sizeof hash, " : 0x%08X\n", djb2(symbols(d, 1320)));
    std::string l = line(label, scancode);
    return l.substr(0, l.size() - 1) + hash;
}

std::vector<Row> rows()
{
    const Durations d1 = denon(2, 0x1C, 0), s1 = denon(1, 0x35, 2), s2 = denon(3, 0x80, 1),
                    d2 = denon(8, 0x01, 3);
    return {
        {"NEC", nec(0x04, 0xFB, 0x08, 0xF7), RC_PROTO_NEC, line("NEC", 0xF708FB04)},
        {"NECX", nec(0x04, 0x05, 0x08, 0xF7), RC_PROTO_NEC, line("NECX", 0xF7080504)},
        {"NEC32", nec(0x04, 0xFB, 0x08, 0xF6), RC_PROTO_NEC, line("NEC32", 0xF608FB04)},
        {"NEC32Apple", nec(0x04, 0x87, 0x08, 0x12), RC_PROTO_NEC,
         line("NEC32 {Apple}", 0x12088704)},
        // toggle 0, system 5, command 0x35
        {"RC5", rc5(0b0'00101'110101, 12), RC_PROTO_RC5, line("RC5", 0x0535)},
        {"RC5LastBitsZero", rc5(0b1'11111'000000, 12), RC_PROTO_RC5, line("RC5", 0x1F00)},
        // toggle 0, then 12 bits 0xAB3
        {"RC5SZ", rc5(0b0'101010110011, 13), RC_PROTO_RC5, line("RC5-SZ", 0x2AB3)},
        // toggle 1, system 0x15, xdata 0x0D, command 0x23
        {"RC5X", rc5(0b1'10101'001101'100011, 18), RC_PROTO_RC5, line("RC5X", 0x150D23)},
        {"MCE", mce(0x800F040D), RC_PROTO_RC6_MCE, line("MCE", 0x800F040D)},
        {"MCEToggle", mce(0x800F841D), RC_PROTO_RC6_MCE, line("MCE", 0x800F841D)},
        // command 0x15, device 0x01
        {"Sony12", sony(0x15 | 0x01 << 7, 12), RC_PROTO_SONY12, line("SONY", 0x010015)},
        {"Sony12Device31", sony(0x7F | 0x1F << 7, 12), RC_PROTO_SONY12, line("SONY", 0x1F007F)},
        // A frame that ends in a mark reads its last bit (device bit 4) as 0.
        {"Sony12EndsInMark", sony(0x15 | 0x11 << 7, 12, false), RC_PROTO_SONY12,
         line("SONY", 0x010015)},
        {"Sony15", sony(0x2A | 0xA4 << 7, 15), RC_PROTO_SONY12, line("SONY", 0xA4002A)},
        {"Sony20", sony(0x33 | 0x1A << 7 | 0x5C << 12, 20), RC_PROTO_SONY12,
         line("SONY", 0x1A5C33)},
        // The handler's address is the low four address bits, doubled.
        {"Denon1", d1, RC_PROTO_DENON, denon_line("DENON{1}", 0x041C, d1)},
        {"Sharp1", s1, RC_PROTO_DENON, denon_line("SHARP{1}", 0x02CA, s1)},
        {"Sharp2", s2, RC_PROTO_DENON, denon_line("SHARP{2}", 0x0680, s2)},
        {"Denon2", d2, RC_PROTO_DENON, denon_line("DENON{2}", 0x10FE, d2)},
        {"XMP", xmp(0x2B, 0x1A, 0x0C, 0x81, 0), RC_PROTO_XMP, line("XMP", 0x1A2B0C81)},
        {"Nokia12", nokia(0xA5C, 12), RC_PROTO_NOKIA, line("NOKIA12", 0xA5C)},
        {"Nokia", nokia(0x12F0E1, 24), RC_PROTO_NOKIA, line("NOKIA", 0x12F0E1)},
        // toggle (bit 15) cleared
        {"Nokia32", nokia(0x1234D678, 32), RC_PROTO_NOKIA, line("NOKIA32", 0x12345678)},
        // The reader starts half a cell early: the device's top bit reads 0,
        // so the rows keep it 0.
        {"TDC", tdc(0x0A, 0x05, 0x33), RC_PROTO_TDC, line("TDC", (0x0A << 12 | 0x05 << 7 | 0x33) << 1)},
        {"TDCAllOnes", tdc(0x0F, 0x1F, 0x7F), RC_PROTO_TDC, line("TDC", 0xFFFF << 1)},
        {"SelfTest0", vyrel_test({1680, 840, 840, 840, 840, 840, 840}), RC_PROTO_VYREL,
         ":: VYREL    :: VYREL-Unknown - scancode: 0x00010FF0 :: "
         "{ID: 0x10  Device: 0x0F  Command: 0xF0}\n"},
        {"SelfTest1", vyrel_test({1680, 1680, 1680, 1680, 840}), RC_PROTO_VYREL,
         ":: VYREL    :: VYREL-Unknown - scancode: 0x00010FF5 :: "
         "{ID: 0x10  Device: 0x0F  Command: 0xF5}\n"},
        {"SelfTest2", vyrel_test(Durations(9, 840)), RC_PROTO_VYREL,
         ":: VYREL    :: VYREL-Unknown - scancode: 0x00010FFF :: "
         "{ID: 0x10  Device: 0x0F  Command: 0xFF}\n"},
        // device index 2 (010), command 0x5A
        {"VyrelFireTV", vyrel_without_flag(0b010'01011010), RC_PROTO_VYREL,
         ":: VYREL    :: VYREL-FireTV  - scancode: 0x0001025A :: "
         "{ID: 0x10  Device: 0x02  Command: 0x5A}\n"},
        {"OrtekIsUnknown", ortek(), RC_PROTO_ORTEK, line("UNKNOWN", djb2(symbols(ortek(), 720)))},
        {"NoAnalyserLeft", {20000, 500, 500}, RC_PROTO_UNKNOWN, line("UNKNOWN", djb2("GSS"))},
    };
}

class DecodePacket : public testing::TestWithParam<Row> {
protected:
    void SetUp() override { restart_analyzers(); }
};

TEST_P(DecodePacket, PrintsTheResultLine)
{
    const Row &row = GetParam();
    const Decoded r = decode(row.frame);
    EXPECT_EQ(r.protocol, row.protocol);
    EXPECT_EQ(r.out, row.out);
}

INSTANTIATE_TEST_SUITE_P(Frames, DecodePacket, testing::ValuesIn(rows()),
                         [](const testing::TestParamInfo<Row> &info) { return info.param.name; });

class Recogniser : public testing::Test {
protected:
    void SetUp() override { restart_analyzers(); }
    void TearDown() override { set_loglevel(2); }
};

TEST_F(Recogniser, NecRepeatOnlyRightAfterNec)
{
    decode(nec(0x04, 0xFB, 0x08, 0xF7));
    Decoded r = decode(nec_repeat());
    EXPECT_EQ(r.protocol, RC_PROTO_NEC);
    EXPECT_EQ(r.ir.repeat, 1);
    EXPECT_EQ(r.out, "NEC Repeat\n");

    decode(sony(0x15, 12));
    r = decode(nec_repeat());
    EXPECT_EQ(r.protocol, RC_PROTO_UNKNOWN);
    EXPECT_EQ(r.ir.repeat, 0);
    EXPECT_EQ(r.out, line("UNKNOWN", djb2("GLS")));
}

TEST_F(Recogniser, NecRepeatStateSurvivesOneFrame)
{
    decode(nec(0x04, 0xFB, 0x08, 0xF7));
    decode(nec_repeat()); // a repeat renews the state
    EXPECT_EQ(decode(nec_repeat()).out, "NEC Repeat\n");
    restart_analyzers();
    EXPECT_EQ(decode(nec_repeat()).protocol, RC_PROTO_UNKNOWN);
}

TEST_F(Recogniser, DroppedAnalyserLosesTiesAfterwards)
{
    // Denon and Sharp score a Denon frame whose first bit is 1 alike; Denon
    // registers first.
    const Durations frame = denon(1, 0x35, 0);
    EXPECT_EQ(decode(frame).protocol, RC_PROTO_DENON);
    // Long marks drop Denon only; it then stands behind Sharp.
    EXPECT_EQ(decode({1848, 1848, 1848}).protocol, RC_PROTO_SHARP);
    EXPECT_EQ(decode(frame).protocol, RC_PROTO_SHARP);
    restart_analyzers();
    EXPECT_EQ(decode(frame).protocol, RC_PROTO_DENON);
}

// A plain list is analysed with positions from 1, as analyze_protocol does,
// and handed to the handler that protocol names; lists past the frame's
// capacity are cut.
TEST_F(Recogniser, DecodeBufAnalysesAsAnalyzeProtocol)
{
    struct Case {
        const char *name;
        Durations frame;
    };
    Durations too_long = nec(0x04, 0xFB, 0x08, 0xF7);
    too_long.resize(255, 560);
    const Case cases[] = {{"nec", nec(0x04, 0xFB, 0x08, 0xF7)},
                          {"sony", sony(0x15, 12)},
                          {"longer than a frame", too_long}};
    for (const Case &c : cases) {
        Durations list = c.frame;
        const size_t used = std::min<size_t>(list.size(), IR_MAX_DURATIONS);
        const rc_proto expected = analyze_protocol(list.data(), uint16_t(used));
        testing::internal::CaptureStdout();
        EXPECT_EQ(ir_decode_buf(list.data(), uint8_t(list.size())), expected) << c.name;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << c.name << ": " << out;
        EXPECT_EQ(list, c.frame) << c.name;
    }
}

TEST_F(Recogniser, EmptyFrameGoesToTheFirstAnalyser)
{
    testing::internal::CaptureStderr();
    const Decoded r = decode({});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.protocol, RC_PROTO_TDC);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(err.find("invalid number of bits expected: 17 != 0"), std::string::npos) << err;
}

TEST_F(Recogniser, CleanXmpLogsNothing)
{
    testing::internal::CaptureStderr();
    decode(xmp(0x2B, 0x1A, 0x0C, 0x81, 1));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    testing::internal::CaptureStderr();
    decode(xmp(0x2B, 0x1A, 0x0C, 0x81, 1, 0x45));
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                testing::MatchesRegex("\\[W\\] ir_xmp_decode\\([0-9]+\\): Warning: OEM nibbles "
                                      "0x45\\. Expected 0x44\n"));
}

TEST_F(Recogniser, RejectedFramesPrintNoResultLine)
{
    struct Case {
        Durations frame;
        const char *log;
    };
    const auto shortened = [](Durations d, size_t n) {
        d.resize(d.size() - n);
        return d;
    };
    const Case cases[] = {
        {shortened(denon(2, 0x1C, 0), 1), "invalid bit count, expect 31 != 30\n"},
        {sony(0x15, 16, false), "Sony invalid bitcount 33\n"},
        {shortened(nec(0x04, 0xFB, 0x08, 0xF7), 2), "length mismatch expected 67 != 65\n"},
    };
    for (const Case &c : cases) {
        restart_analyzers();
        testing::internal::CaptureStderr();
        const Decoded r = decode(c.frame);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(r.out, "") << c.log;
        EXPECT_NE(err.find(c.log), std::string::npos) << err;
    }
}

} // namespace
