/*
 * Builds nominal frames for a range of remote control protocols, renders them at a place in their
 * windows and checks what the receiver makes of them. The frame functions fill a table of
 * protocols, which the parameterized suites combine with window positions. Tests of printed text
 * go through decoded, which captures stdout around arduino_decode; tests of single result fields
 * wrap the durations with record and call irrecv directly. The irrecv object is shared, so the
 * fixtures reset it before each test.
 */
#include "frame_builder.h"
#include "irrecv.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <tuple>

const char *position_name(Position position)
{
    switch (position) {
    case Position::Centre: return "Centre";
    case Position::Low: return "Low";
    case Position::High: return "High";
    }
    return "?";
}

// GoogleTest finds PrintTo by argument-dependent lookup, so this has to stay in the global
// namespace beside Position, outside the unnamed one below.
void PrintTo(Position position, std::ostream *os)
{
    *os << position_name(position);
}

namespace {

constexpr Tol M = Tol::Mark;
constexpr Tol S = Tol::Space;
constexpr Tol F = Tol::Fixed;

// Frames after the receive decoders' layouts.

Frame nec(uint32_t value)
{
    // A bit is told by the length of its space, so a closing mark is needed to end the last one: 2
    // header entries, 64 for the bits and 1 stop mark make 67 durations.
    return Frame{{9000, M}, {4500, S}}.space_coded(value, 32, 560, 560, 1690).add({{560, M}});
}

Frame sony(uint32_t value, int nbits)
{
    // The mark tells the bit here and ends it as well, so no stop mark follows.
    return Frame{{2400, M}}.pairs(value, nbits, {600, S}, M, 600, 1200);
}

// Both header entries are tested as marks; the pairs start on a mark position.
Frame sanyo(uint32_t value, int nbits)
{
    return Frame{{3500, M}, {3500, M}}.pairs(value, nbits, {950, S}, M, 700, 2400);
}

// The bit durations sit on space positions and are tested as marks, as are
// the marks between them.
Frame mitsubishi(uint32_t value, int nbits)
{
    return Frame{{350, M}}.pairs_bit_first(value, nbits, M, 750, 1950, {350, M});
}

Frame panasonic(uint16_t address, uint32_t value)
{
    // The address is widened before the shift, as shifting a 32-bit int by 32 is undefined. It
    // lands above the value and is therefore sent first.
    const uint64_t bits = uint64_t{address} << 32 | value;
    return Frame{{3502, M}, {1750, M}}.space_coded(bits, 48, 502, 400, 1244).add({{502, M}});
}

Frame lg(uint32_t value)
{
    return Frame{{8000, M}, {4000, S}}.space_coded(value, 28, 600, 550, 1600).add({{600, M}});
}

// Kept apart from the header because a JVC repeat is these bits alone; see the repeats table.
Frame jvc_bits(uint16_t value)
{
    return Frame{}.space_coded(value, 16, 600, 550, 1600).add({{600, M}});
}

Frame jvc(uint16_t value)
{
    return Frame{{8000, M}, {4000, S}}.append(jvc_bits(value));
}

Frame samsung(uint32_t value)
{
    return Frame{{5000, M}, {5000, S}}.space_coded(value, 32, 560, 560, 1600).add({{560, M}});
}

Frame whynter(uint32_t value)
{
    return Frame{{750, M}, {750, S}, {2850, M}, {2850, S}}
        .space_coded(value, 32, 750, 750, 2150)
        .add({{750, M}});
}

// Header, 13 untested pairs up to index 28, 28 data pairs from index 29,
// then a stop mark and a second burst that the decoder never reads.
Frame aiwa(uint32_t value)
{
    Frame frame{{8800, M}, {4500, S}};
    // With the gap slot at index 0, the header takes 1 and 2 and these pairs take 3 to 28.
    for (int i = 0; i < 13; ++i)
        frame.add({{500, F}, {900, F}});
    // The long space is the zero here, the reverse of the other space-coded frames.
    return frame.space_coded(value, 28, 500, 1700, 600).add({{500, F}, {9000, F}, {500, F}});
}

Frame denon(uint16_t value)
{
    return Frame{{300, M}, {750, S}}.space_coded(value, 14, 300, 750, 1800).add({{300, M}});
}

// The two halves always have opposite levels. Neighbouring bits can still put equal levels side by
// side, which Frame::biphase later merges into one duration.
void add_biphase_bit(std::vector<Frame::Half> *halves, bool mark_first, int units)
{
    halves->push_back({mark_first, units});
    halves->push_back({!mark_first, units});
}

// Start bits 1 1, toggle, 5 address bits, 6 command bits; a 1 is space then mark.
Frame rc5(int toggle, int address, int command)
{
    const uint32_t word = 3u << 11 | toggle << 10 | address << 6 | command;
    std::vector<Frame::Half> halves;
    // The first start bit is a 1 and opens with a space half, which biphase drops, so the frame
    // begins with a one-unit mark.
    for (int i = 12; i >= 0; --i)
        add_biphase_bit(&halves, !((word >> i) & 1), 1);
    return Frame{}.biphase(halves, 889);
}

// Leader, start bit, 3 mode bits, the double-width trailer (toggle) and 16
// data bits; a 1 is mark then space.
Frame rc6(int mode, int toggle, uint16_t data)
{
    std::vector<Frame::Half> halves;
    add_biphase_bit(&halves, true, 1);
    for (int i = 2; i >= 0; --i)
        add_biphase_bit(&halves, (mode >> i) & 1, 1);
    add_biphase_bit(&halves, toggle, 2);
    for (int i = 15; i >= 0; --i)
        add_biphase_bit(&halves, (data >> i) & 1, 1);
    // The leader stays out of the merging. That is sound because the start bit begins with a mark,
    // so it cannot run into the leader's space.
    return Frame{{2666, M}, {889, S}}.biphase(halves, 444);
}

// No decoder but the hash takes it.
Frame unknown(uint32_t value)
{
    return Frame{{4000, F}, {1000, F}}.pairs(value, 20, {500, F}, F, 500, 1500).add({{500, F}});
}

// Returns what arduino_decode printed for the durations, or an empty string if it printed nothing.
// GoogleTest allows one stdout capture at a time, so this must not be called while another is
// open.
std::string decoded(const std::vector<uint16_t> &durations)
{
    testing::internal::CaptureStdout();
    arduino_decode(durations.data(), static_cast<int>(durations.size()));
    return testing::internal::GetCapturedStdout();
}

// A result record over *raw, filled with the gap slot and the durations.
decode_results record(const std::vector<uint16_t> &durations, std::vector<int> *raw)
{
    // Slot 0 is the gap before the frame, so duration n sits at index n + 1 and rawlen is one more
    // than the number of durations.
    raw->assign(1, 0);
    raw->insert(raw->end(), durations.begin(), durations.end());
    decode_results results{};
    // The record points into *raw: the vector must outlive it and must not be resized while it is
    // in use.
    results.rawbuf = raw->data();
    results.rawlen = static_cast<int>(raw->size());
    return results;
}

std::string line(const char *name, uint32_t value, int bits)
{
    char text[128];
    snprintf(text, sizeof text, ":: %-8s :: %-13s - scancode: 0x%08X {%d}\n", "ARDUINO", name,
             value, bits);
    return text;
}

class Irrecv : public testing::Test {
protected:
    void SetUp() override { irrecv.reset(); }
};

// Spells the whole line out instead of calling line(), so a mistake in that helper's format cannot
// hide here.
TEST_F(Irrecv, NecFramePrintsItsLine)
{
    const std::vector<uint16_t> frame = nec(0x20DF10EF).render(Position::Centre);
    EXPECT_EQ(decoded(frame), ":: ARDUINO  :: NEC           - scancode: 0x20DF10EF {32}\n");
}

struct MatchCase {
    int measured;
    int desired;
    bool (*match)(int, int);
    bool expected;
};

// The rows sit on both sides of each window edge. A 4500 space is centred on 4400 and accepts 3300
// to 5501. MATCH does not shift: 889 * 3 / 4 rounds down to 666, and 889 * 5 / 4 + 1 gives 1112.
TEST_F(Irrecv, MatchWindowsShiftMarksUpAndSpacesDown)
{
    const MatchCase cases[] = {
        {8500, 9000, MATCH_MARK, true},   {6825, 9000, MATCH_MARK, true},
        {6824, 9000, MATCH_MARK, false},  {11376, 9000, MATCH_MARK, true},
        {11377, 9000, MATCH_MARK, false}, {4000, 4500, MATCH_SPACE, true},
        {3300, 4500, MATCH_SPACE, true},  {3299, 4500, MATCH_SPACE, false},
        {5501, 4500, MATCH_SPACE, true},  {5502, 4500, MATCH_SPACE, false},
        {666, 889, MATCH, true},          {665, 889, MATCH, false},
        {1112, 889, MATCH, true},         {1113, 889, MATCH, false},
    };
    for (const MatchCase &c : cases)
        EXPECT_EQ(c.match(c.measured, c.desired), c.expected) << c.measured << " vs " << c.desired;
}

// One table row: the frame to render, then the name, value and bit count its printed line must
// show. The label names the test and can differ from the printed name, as Sony12 does from SONY.
struct ProtocolCase {
    const char *label;
    Frame frame;
    const char *name;
    uint32_t value;
    int bits;
};

// Each row runs at three positions in Windows and at two in Outside. The first element of a frame
// has to be a tested one, because Outside moves it across its window edge.
const ProtocolCase protocols[] = {
    {"NEC", nec(0x20DF10EF), "NEC", 0x20DF10EF, 32},
    {"Sony12", sony(0xA90, 12), "SONY", 0xA90, 12},
    // Bits are counted from index 1: 12 pairs after a two-entry header give 13.
    {"Sanyo", sanyo(0x5A3, 12), "SANYO", 0x5A3, 13},
    {"Mitsubishi", mitsubishi(0xE21B, 16), "MITSUBISHI", 0xE21B, 16},
    {"RC5", rc5(1, 0x05, 0x35), "RC5", 1 << 10 | 0x05 << 6 | 0x35, 11},
    // Mode 0, toggle 0, data starting with a 0: no three-unit durations,
    // whose window overlaps the two-unit one.
    {"RC6", rc6(0, 0, 0x0C5A), "RC6", 0x0C5A, 20},
    {"Panasonic", panasonic(0x4004, 0x0100BCBD), "PANASONIC", 0x0100BCBD, 48},
    {"LG", lg(0x88C0051), "LG", 0x88C0051, 28},
    {"JVC", jvc(0xC5E8), "JVC", 0xC5E8, 16},
    {"Samsung", samsung(0xE0E040BF), "SAMSUNG", 0xE0E040BF, 32},
    {"Whynter", whynter(0x87654321), "WHYNTER", 0x87654321, 32},
    // 28 data pairs from index 29: bit count (85 - 1) / 2.
    {"Aiwa", aiwa(0x8A7D35C), "AIWA_RC_T501", 0x8A7D35C, 42},
    {"Denon", denon(0x2A4C), "DENON", 0x2A4C, 14},
};

void PrintTo(const ProtocolCase &protocol, std::ostream *os)
{
    *os << protocol.label;
}

// Each parameter pairs a protocol row with a window position. Outside and Repeats derive from this
// class to share the parameter type and the reset.
class Windows : public testing::TestWithParam<std::tuple<ProtocolCase, Position>> {
protected:
    void SetUp() override { irrecv.reset(); }
};

// All tested durations move to the same edge together: at Low a NEC header becomes 6825 and 3300
// instead of 9100 and 4400. Name, value and bit count must not change with the position.
TEST_P(Windows, EveryDurationAtThePlaceInItsWindowDecodes)
{
    const auto &[protocol, position] = GetParam();
    EXPECT_EQ(decoded(protocol.frame.render(position)),
              line(protocol.name, protocol.value, protocol.bits));
}

// Gives names such as Sony12Low. GoogleTest requires them to be unique and made of letters, digits
// and underscores, so the labels must keep to that.
std::string case_name(const testing::TestParamInfo<Windows::ParamType> &info)
{
    return std::string(std::get<0>(info.param).label) + position_name(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Irrecv, Windows,
                         testing::Combine(testing::ValuesIn(protocols),
                                          testing::Values(Position::Centre, Position::Low,
                                                          Position::High)),
                         case_name);

// A suite of its own, so that its instantiation can leave out Centre, where a step of one would
// stay inside the window.
class Outside : public Windows {};

TEST_P(Outside, FirstDurationJustOutsideItsWindowIsNotTaken)
{
    const auto &[protocol, position] = GetParam();
    std::vector<uint16_t> frame = protocol.frame.render(position);
    // At Low a 9000 mark goes from 6825 to 6824, at High from 11376 to 11377; the other durations
    // remain on their edge.
    frame[0] += position == Position::Low ? -1 : 1;
    // Just the name is checked, since the hash or another decoder may still take the frame.
    EXPECT_THAT(decoded(frame), testing::Not(testing::HasSubstr(protocol.name)));
}

INSTANTIATE_TEST_SUITE_P(Irrecv, Outside,
                         testing::Combine(testing::ValuesIn(protocols),
                                          testing::Values(Position::Low, Position::High)),
                         case_name);

class Repeats : public Windows {};

TEST_P(Repeats, RepeatFrameGivesAllOnesAndNoBits)
{
    const auto &[protocol, position] = GetParam();
    EXPECT_EQ(decoded(protocol.frame.render(position)), line(protocol.name, 0xFFFFFFFF, 0));
}

// The Repeats test reads neither value nor bits from these rows; it expects 0xFFFFFFFF and 0 for
// each.
const ProtocolCase repeats[] = {
    {"NEC", Frame{{9000, M}, {2250, S}, {560, M}}, "NEC", 0, 0},
    {"Samsung", Frame{{5000, M}, {2250, S}, {560, M}}, "SAMSUNG", 0, 0},
    {"JVC", jvc_bits(0xC5E8), "JVC", 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Irrecv, Repeats,
                         testing::Combine(testing::ValuesIn(repeats),
                                          testing::Values(Position::Centre, Position::Low,
                                                          Position::High)),
                         case_name);

TEST_F(Irrecv, Rc6TrailerMergesIntoThreeUnitDurations)
{
    // Toggle 1 after mode 0 and a data word starting with 0: a 3-unit mark
    // and a 3-unit space around the trailer.
    EXPECT_EQ(decoded(rc6(0, 1, 0x0C5A).render(Position::Centre)),
              line("RC6", 1 << 16 | 0x0C5A, 20));
    // Mode 6 is binary 110. Its last bit, a 0, ends on a mark, so the two-unit mark of the trailer
    // again grows to three units, 3 * 444 = 1332. In the value the mode sits above the toggle at
    // bit 16.
    EXPECT_EQ(decoded(rc6(6, 1, 0x0C5A).render(Position::Centre)),
              line("RC6", 6 << 17 | 1 << 16 | 0x0C5A, 20));
}

TEST_F(Irrecv, MarkCodedBitCountsFollowTheFrame)
{
    // Far outside the window of a 600 space, which ends at 500 * 5 / 4 + 1 = 626, so a Sony
    // reading cannot run on across it.
    const Frame gap{{25000, F}};
    struct Case {
        const char *label;
        Frame frame;
        std::string expected;
    } cases[] = {
        {"Sony15", sony(0x2A5B, 15), line("SONY", 0x2A5B, 15)},
        {"Sony20", sony(0xB5A5C, 20), line("SONY", 0xB5A5C, 20)},
        // Reading stops at the gap: the second copy is not counted.
        {"Sony12 twice", Frame(sony(0xA90, 12)).append(gap).append(sony(0xA90, 12)),
         line("SONY", 0xA90, 12)},
        {"Mitsubishi20", mitsubishi(0xABCDE, 20), line("MITSUBISHI", 0xABCDE, 20)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decoded(c.frame.render(Position::Centre)), c.expected) << c.label;
}

// As a receiver captures it: marks lengthened to 350-400 us, spaces near
// 800 (0) and 2000 (1) us.
TEST_F(Irrecv, MitsubishiAsCaptured)
{
    const struct {
        uint32_t value;
        int bits;
    } cases[] = {{0xE21B, 16}, {0x0000, 16}, {0xFFFF, 16}, {0x5A5A5, 20}};
    // A fixed seed gives the same durations on every run with the same standard library.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> mark(350, 400);
    std::uniform_int_distribution<int> spread(-60, 60);
    for (const auto &c : cases) {
        std::vector<uint16_t> frame{static_cast<uint16_t>(mark(random))};
        // The opening mark is already in place; each bit adds its space and the mark after it, so
        // 16 bits make 33 durations.
        for (int i = c.bits - 1; i >= 0; --i) {
            const int space = (c.value >> i & 1) ? 2000 : 800;
            frame.push_back(static_cast<uint16_t>(space + spread(random)));
            frame.push_back(static_cast<uint16_t>(mark(random)));
        }
        EXPECT_EQ(decoded(frame), line("MITSUBISHI", c.value, c.bits)) << std::hex << c.value;
    }
}

TEST_F(Irrecv, TooFewBitsRejectAndClearTheBitCount)
{
    // 11 Sony bits, then a gap and more: long enough, but short of 12 bits.
    const std::vector<uint16_t> frame =
        Frame(sony(0x5A5, 11)).add({{25000, F}}).append(sony(0x5A5, 11)).render(Position::Centre);
    EXPECT_THAT(decoded(frame), testing::StartsWith(":: ARDUINO  :: UNKNOWN"));

    std::vector<int> raw;
    decode_results results = record(frame, &raw);
    // The frame as a whole is still accepted, as UNKNOWN; decodeSony is then called alone on the
    // same record.
    ASSERT_EQ(irrecv.decode(&results), 1);
    // A count this frame cannot produce, so the 0 below shows that the refusal itself cleared the
    // field.
    results.bits = 99;
    EXPECT_FALSE(irrecv.decodeSony(&results));
    EXPECT_EQ(results.bits, 0);
}

// A nominal 300 mark is centred on 400, and its window starts at 400 * 3 / 4 = 300, above the 264
// sent here. The elements are Fixed so that render leaves this timing alone.
TEST_F(Irrecv, DenonMarksBelow300AreRefused)
{
    // Sent at the common 264 / 792 / 1848 timing.
    const Frame frame = Frame{{264, F}, {792, F}}.pairs(0x2A4C, 14, {264, F}, F, 792, 1848).add(
        {{264, F}});
    EXPECT_THAT(decoded(frame.render(Position::Centre)),
                testing::Not(testing::HasSubstr("DENON")));
}

// The printed line carries no address, so the record is read instead: of the 48 bits sent, the
// first 16 belong in address and the last 32 in value.
TEST_F(Irrecv, PanasonicKeepsTheUpperBitsAsAddress)
{
    const std::vector<uint16_t> frame = panasonic(0x4004, 0x0100BCBD).render(Position::Centre);
    std::vector<int> raw;
    decode_results results = record(frame, &raw);
    ASSERT_EQ(irrecv.decode(&results), 1);
    EXPECT_EQ(results.decode_type, PANASONIC);
    EXPECT_EQ(results.address, 0x4004u);
    EXPECT_EQ(results.value, 0x0100BCBDu);
}

TEST_F(Irrecv, HashOfSmallFrames)
{
    // FNV steps over compare(i, i + 2): 1, 1, 1 and 2, 0, 0.
    EXPECT_EQ(decoded({100, 100, 100, 100, 100}), line("UNKNOWN", 0x25AE7EE0, 32));
    // From 100 to 300 is longer and counts 2; from 200 to 150 and from 300 to 100 is shorter and
    // counts 0. Five durations give three steps.
    EXPECT_EQ(decoded({100, 200, 300, 150, 100}), line("UNKNOWN", 0xFEAC02E5, 32));
}

TEST_F(Irrecv, HashSurvivesTenPercentJitter)
{
    const std::vector<uint16_t> clean = unknown(0x5A5A5).render(Position::Centre);
    const std::string expected = decoded(clean);
    // If a protocol decoder took the frame, the comparisons below would no longer exercise the
    // hash.
    ASSERT_THAT(expected, testing::StartsWith(":: ARDUINO  :: UNKNOWN"));

    // One factor for the whole frame leaves the ratios between durations as they were, apart from
    // truncation.
    for (double scale : {0.9, 1.1}) {
        std::vector<uint16_t> scaled;
        for (uint16_t d : clean)
            scaled.push_back(static_cast<uint16_t>(d * scale));
        EXPECT_EQ(decoded(scaled), expected) << "scale " << scale;
    }
    // Here each duration has its own factor, so two equal ones can drift to a ratio of about 0.9 /
    // 1.1 = 0.82 or 1.1 / 0.9 = 1.22 and must still count as equal.
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> factor(0.9, 1.1);
        std::vector<uint16_t> jittered;
        for (uint16_t d : clean)
            jittered.push_back(static_cast<uint16_t>(d * factor(random)));
        EXPECT_EQ(decoded(jittered), expected) << "seed " << seed;
    }
}

// The first two values differ in the last bit alone: its space is longer than the one before it in
// the first frame and equal to it in the second.
TEST_F(Irrecv, HashDiffersForDifferentFrames)
{
    const std::string a = decoded(unknown(0x5A5A5).render(Position::Centre));
    const std::string b = decoded(unknown(0x5A5A4).render(Position::Centre));
    const std::string c = decoded(unknown(0xFFFFF).render(Position::Centre));
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(b, c);
}

// Shortness alone does not silence a frame, as the three-duration NEC repeat has to print. These
// prefixes fit no protocol, and a line is first expected at five durations, where the hash takes
// over.
TEST_F(Irrecv, NothingPrintedUpToFourDurations)
{
    const std::vector<uint16_t> durations{4000, 1000, 500, 500, 500};
    for (size_t n = 0; n < durations.size(); ++n) {
        const std::vector<uint16_t> frame(durations.begin(), durations.begin() + n);
        EXPECT_EQ(decoded(frame), "") << n << " durations";
    }
    EXPECT_THAT(decoded(durations), testing::StartsWith(":: ARDUINO  :: UNKNOWN"));
    EXPECT_THAT(decoded(durations), testing::EndsWith(" {32}\n"));
}

TEST_F(Irrecv, NullOrNegativeFrameIsEmpty)
{
    // Calls arduino_decode directly, because decoded can pass only a vector's own pointer and
    // size.
    testing::internal::CaptureStdout();
    arduino_decode(nullptr, 10);
    const uint16_t one = 500;
    arduino_decode(&one, -3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(Irrecv, LongFramesAreCutAndReported)
{
    // 99 durations fit; 100, 256 (the 8-bit length would wrap to 1) and
    // 300 do not. The log names the frame's raw length, not the cut one.
    const Frame panasonic_frame = panasonic(0x4004, 0x0100BCBD);
    ASSERT_EQ(panasonic_frame.size(), 99u);
    const std::vector<uint16_t> full = panasonic_frame.render(Position::Centre);
    EXPECT_EQ(decoded(full), line("PANASONIC", 0x0100BCBD, 48));

    for (size_t length : {100, 256, 300}) {
        std::vector<uint16_t> frame = full;
        // Pads with a plain duration up to the wanted length. The log counts the gap slot too, so
        // 256 durations are reported as 257.
        frame.resize(length, 560);
        testing::internal::CaptureStderr();
        EXPECT_EQ(decoded(frame), "") << length;
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_THAT(log, testing::StartsWith("[E] dump_info("));
        EXPECT_THAT(log, testing::EndsWith("): IR code too long. length: " +
                                           std::to_string(length + 1) + ", overflow: 1\n"));
    }
}

TEST_F(Irrecv, ShortFrameIsNotDecidedByThePreviousOne)
{
    const std::vector<uint16_t> full = panasonic(0x4004, 0x0100BCBD).render(Position::Centre);
    ASSERT_EQ(decoded(full), line("PANASONIC", 0x0100BCBD, 48));
    // The head equals the start of the frame just decoded, and nothing is reset in between.
    // Reading past the new length into old durations could complete the frame and report PANASONIC
    // again.
    const std::vector<uint16_t> head(full.begin(), full.begin() + 60);
    EXPECT_THAT(decoded(head), testing::StartsWith(":: ARDUINO  :: UNKNOWN"));
}

TEST_F(Irrecv, DecodeCopiesAtMostTheRawBuffer)
{
    std::vector<int> raw;
    // With the gap slot this makes 300 entries. record zeroes the other fields, so the overflow of
    // 1 below must come from decode.
    decode_results results = record(std::vector<uint16_t>(299, 560), &raw);
    EXPECT_EQ(irrecv.decode(&results), 1);
    EXPECT_EQ(results.overflow, 1);
}

} // namespace
