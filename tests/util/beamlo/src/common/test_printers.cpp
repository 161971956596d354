// The timing printers on single frames.
#include "common/printers.h"

#include <analyzer.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Durations = std::vector<uint16_t>;

// Neither narrowing nor copying is checked here: len is eight bits, so a frame must have at most
// 255 durations (the longest used has 201), and it must fit in buf. Durations are in microseconds,
// elapsed in milliseconds.
ir_packet packet(const Durations &d, uint16_t elapsed)
{
    ir_packet p = {};
    p.len = static_cast<uint8_t>(d.size());
    std::copy(d.begin(), d.end(), p.buf);
    p.elapsed = elapsed;
    return p;
}

// An NEC frame of 9024/4512, bytes 04 FB 08 F7 least-significant bit first
// as 564/564 (0) or 564/1692 (1), and the closing mark.
Durations nec_frame()
{
    Durations d = {9024, 4512};
    // Shifting from bit 0 sends the lowest byte first, so 04 goes out as 0 0 1 0 0 0 0 0 and only
    // its third pair has the long space.
    const uint32_t value = 0xF708FB04;
    for (int i = 0; i < 32; i++) {
        d.push_back(564);
        d.push_back((value >> i) & 1 ? 1692 : 564);
    }
    // Brings the frame to 2 + 64 + 1 = 67 durations, an odd count that ends on a mark.
    d.push_back(564);
    return d;
}

struct Row {
    const char *name;
    ir_printer_fn printer;
    int elapsed_flag;
    Durations frame;
    uint16_t elapsed;
    std::string out;
};

// GoogleTest finds this by argument-dependent lookup and shows the case name instead of the raw
// bytes of the struct.
void PrintTo(const Row &row, std::ostream *os)
{
    *os << row.name;
}

const Durations kFrame = {9045, 4456, 610};

std::vector<Row> rows()
{
    // Pronto words count units of 26 us, rounded down: 100 us gives 3, and a gap of 5 ms gives 192
    // (00C0). Of the printers, only print_raw takes an empty frame.
    return {
        {"Raw", print_raw, 0, kFrame, 45, "+9045 -4456 +610 \n"},
        {"RawElapsed", print_raw, 1, kFrame, 45, "+45000\n+9045 -4456 +610 \n"},
        {"Comma", print_comma_delim, 0, kFrame, 45, "9045,4456,610\n"},
        {"CommaElapsed", print_comma_delim, 1, kFrame, 45, "45 ms\n9045,4456,610\n"},
        {"Analysir", print_analysir, 0, kFrame, 45, "0,9045, 4456, 610\n"},
        {"AnalysirElapsed", print_analysir, 1, kFrame, 45, ":e:45\n0,9045, 4456, 610\n"},
        {"CommaOneDuration", print_comma_delim, 0, {700}, 0, "700\n"},
        // A single 100: the XMP analyser strays least (110); no nibble.
        {"ProntoNotNec", print_pronto, 1, {100}, 5,
         ":: VYREL    :: XMP           - scancode: 0x00000000\n0000 006D 0001 0000 0003 00C0\n"},
        // 2000 ms is 76923 units: the last word stops at FFFF.
        {"ProntoGapClamped", print_pronto, 0, {100}, 2000,
         ":: VYREL    :: XMP           - scancode: 0x00000000\n0000 006D 0001 0000 0003 FFFF\n"},
        {"ProntoTooLong", print_pronto, 0, {9000, 20000, 560}, 5, "error: invalid packet\n"},
        {"ProntoMoreThan200", print_pronto, 0, Durations(201, 560), 5, "error: invalid packet\n"},
        {"EmptyRaw", print_raw, 1, {}, 3, "+3000\n\n"},
        {"EmptyComma", print_comma_delim, 1, {}, 3, "error: invalid packet\n"},
        {"EmptyAnalysir", print_analysir, 1, {}, 3, "error: invalid packet\n"},
        {"EmptyPronto", print_pronto, 1, {}, 3, "error: invalid packet\n"},
    };
}

class Printers : public testing::TestWithParam<Row> {
protected:
    void SetUp() override { restart_analyzers(); }
    // The flag outlives a test, so it is cleared for the tests that follow.
    void TearDown() override { set_elapsed_flag(0); }
};

TEST_P(Printers, PrintTheFrame)
{
    const Row &row = GetParam();
    set_elapsed_flag(row.elapsed_flag);
    ir_packet p = packet(row.frame, row.elapsed);
    testing::internal::CaptureStdout();
    row.printer(&p);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), row.out);
}

// The row names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Frames, Printers, testing::ValuesIn(rows()),
                         [](const testing::TestParamInfo<Row> &info) { return info.param.name; });

TEST(ProntoPrinter, NecFrameEndsWithTheRepeatPairs)
{
    restart_analyzers();
    ir_packet p = packet(nec_frame(), 45);
    testing::internal::CaptureStdout();
    print_pronto(&p);
    const std::string out = testing::internal::GetCapturedStdout();
    // The 67 durations and the closing gap make 34 pairs (0022), followed by 2 repeat pairs. The
    // gap word 05F1 does not come from the 45 ms passed in, which would be 1730 units (06C2).
    std::string words = "0000 006D 0022 0002 015B 00AD ";
    const uint32_t value = 0xF708FB04;
    for (int i = 0; i < 32; i++)
        words += (value >> i) & 1 ? "0015 0041 " : "0015 0015 ";
    words += "0015 05F1 0156 0056 0015 0E4A\n";
    EXPECT_EQ(out, ":: VYREL    :: NEC           - scancode: 0xF708FB04\n" + words);
}

TEST(ProntoPrinter, LongestFrameFits)
{
    restart_analyzers();
    // 200 is the longest length accepted, as rows() has 201 refused. With the gap, the count
    // rounds up to 101 pairs (0065).
    ir_packet p = packet(Durations(200, 889), 0);
    testing::internal::CaptureStdout();
    print_pronto(&p);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("0000 006D 0065 0000 0022 "), std::string::npos) << out;
    // Checking the tail shows that the line was not cut short.
    EXPECT_EQ(out.substr(out.size() - 6), " 0000\n");
}

} // namespace
