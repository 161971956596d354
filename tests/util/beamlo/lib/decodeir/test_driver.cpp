// Decode driver: merging of copies and dittos, verdicts, context words.
#include <gtest/gtest.h>

#include "decode_helper.h"

using namespace ir_synth;
using namespace ir_synth::frames;

namespace {

// Frames after a gap over 200 ms are results of their own.
TEST(GapDriver, LongGapEndsMerging) {
    auto results = decodeAll(concat({nec(0x01, 0x02, 0x03, 0xFC, 250000), nec(0x01, 0x02, 0x03, 0xFC, 999999)}));
    ASSERT_EQ(results.size(), 2u);
    for (const auto &r : results) {
        EXPECT_EQ(r.protocol, "NEC");
        EXPECT_EQ(r.misc, "no repeat");
    }
}

// An unrelated burst between two frames breaks the copy chain.
TEST(GapDriver, NonContiguousFrameIsNotMerged) {
    auto results = decodeAll(
        concat({nec(0x01, 0x02, 0x03, 0xFC), {560, 40000}, nec(0x01, 0x02, 0x03, 0xFC, 999999)}));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].protocol, "NEC");
    EXPECT_EQ(results[1].protocol, "NEC");
}

// A repeat part counts as a repeat form: misc carries no repeat text.
TEST(GapDriver, RepeatPartLeavesRepeatTextOut) {
    Durations once = nec(0x01, 0x02, 0x03, 0xFC);
    auto results = decodeAll(once, necRepeat());
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results[0].protocol, "NEC1");
    EXPECT_EQ(results[0].misc, "");
}

// A frame read from its short lead-in on is a generic reading; the named
// reading one pair later replaces it.
TEST(GapDriver, NamedReadingReplacesGenericOne) {
    Builder b;
    uint32_t value = 0x2A | 0x15 << 6 | 0xC4u << 12;
    b.mark(560).space(5000).pulseDistance(value, 20, BitOrder::LsbFirst, 560, 560, 1120).mark(560).space(999999);
    auto results = decodeAll(b.build());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].protocol, "Samsung20");
    EXPECT_EQ(results[0].device, 0x2A);
    EXPECT_EQ(results[0].subDevice, 0x15);
    EXPECT_EQ(results[0].obc, 0xC4);
    EXPECT_EQ(results[0].hex[0], static_cast<int>(reverse(0xC4, 8)));
    EXPECT_EQ(results[0].misc, "no repeat");
}

std::vector<int> toBursts(const Durations &d) {
    std::vector<int> bursts(d.begin(), d.end());
    if (bursts.size() % 2)
        bursts.push_back(50);
    return bursts;
}

// With the default context only words 0 and 1 are written.
TEST(DecodeContext, TwoWordContextWritesTwoWords) {
    auto bursts = toBursts(nec(0x01, 0x02, 0x03, 0xFC, 999999));
    uint32_t context[4] = {0, 0, 0xDEADBEEF, 0xDEADBEEF};
    char protocol[255] = {}, misc[255] = {}, error[255] = {};
    int device = -1, subDevice = -1, obc = -1, hex[4];
    _DecodeIR(context, bursts.data(), 38000, static_cast<int>(bursts.size() / 2), 0, protocol, &device, &subDevice,
              &obc, hex, misc, error);
    EXPECT_STREQ(protocol, "NEC");
    EXPECT_EQ(context[0], 1u);                       // the frame starts after the lead-in pair
    EXPECT_EQ(context[1], 11u | (33u - 2) << 16);   // next recogniser, frame length - 2
    EXPECT_EQ(context[2], 0xDEADBEEFu);
    EXPECT_EQ(context[3], 0xDEADBEEFu);
}

// A nine-word context gets the first frame's start (less its lead-in pair),
// its word 1, the previous frame, and the repeat classification.
TEST(DecodeContext, NineWordContext) {
    auto bursts = toBursts(concat({nec(0x01, 0x02, 0x03, 0xFC), nec(0x01, 0x02, 0x03, 0xFC, 999999)}));
    uint32_t context[9] = {};
    char protocol[255] = {}, misc[255] = {}, error[255] = {};
    int device = -1, subDevice = -9, obc = -1, hex[4];
    _DecodeIR(context, bursts.data(), 38000, static_cast<int>(bursts.size() / 2), 0, protocol, &device, &subDevice,
              &obc, hex, misc, error);
    EXPECT_STREQ(protocol, "NEC2");
    EXPECT_STREQ(misc, "+ 1 copy");
    EXPECT_EQ(context[0] & 0xFFFFF, 35u);  // second frame
    EXPECT_EQ(context[0] >> 20, (2u - 9u) & 0xFFF);
    EXPECT_EQ(context[2], 0u);  // first frame at 1, less the lead-in pair
    EXPECT_EQ(context[3], 11u | 31u << 16);
    EXPECT_EQ(context[4] & 0xFFFFF, 35u);
    EXPECT_EQ(context[6], 0u);                   // no cycle counts given
    EXPECT_EQ(context[8], (1u + 1) << 16 | 2u);  // kind 1, two copies
}

// The extra part follows two copies of the repeat part as one single part;
// once the decoding reaches the extra part nothing further is reported.
TEST(DecodeContext, ExtraPartIsMergedIntoOneSinglePart) {
    Durations once = nec(0x01, 0x02, 0x03, 0xFC);
    Durations extra = nec(0x05, 0x06, 0x07, 0xF8, 999999);
    std::vector<int> bursts = concat({once, once, extra});
    uint32_t context[9] = {};
    char protocol[255] = {}, misc[255] = {}, error[255] = {};
    int pairs = static_cast<int>(once.size() / 2);
    int device = -static_cast<int>(extra.size() / 2), subDevice = -9, obc = -1, hex[4];
    _DecodeIR(context, bursts.data(), 38000, pairs, pairs, protocol, &device, &subDevice, &obc, hex, misc, error);
    EXPECT_STREQ(protocol, "NEC2");
    EXPECT_STREQ(misc, "");
    EXPECT_EQ(context[8] & 0xFFFF, 3u);  // the single part and both repeat copies
    EXPECT_EQ(context[0] & 0xFFFFF, 0xFFFFFu);
    device = -static_cast<int>(extra.size() / 2);
    protocol[0] = 0;
    _DecodeIR(context, bursts.data(), 38000, pairs, pairs, protocol, &device, &subDevice, &obc, hex, misc, error);
    EXPECT_STREQ(protocol, "");
}

TEST(DecodeContext, FewerThanTwoPairsChangeNothing) {
    int bursts[2] = {9000, 4500};
    uint32_t context[2] = {7, 7};
    char protocol[255] = "x", misc[255] = "y", error[255] = "z";
    int device = 3, subDevice = 3, obc = 3, hex[4] = {3, 3, 3, 3};
    _DecodeIR(context, bursts, 38000, 1, 0, protocol, &device, &subDevice, &obc, hex, misc, error);
    EXPECT_STREQ(protocol, "x");
    EXPECT_EQ(device, 3);
    EXPECT_EQ(context[0], 7u);
}

// A signal with a negative duration is no signal: nothing is decoded and
// neither the outputs nor the context change, as with too few pairs.
TEST(DecodeContext, NegativeDurationChangesNothing) {
    const Durations frame = nec(0x01, 0x02, 0x03, 0xFC);
    const int pairs = static_cast<int>(frame.size() / 2);
    auto negated = [](Durations d, size_t at) {
        d[at] = -d[at];
        return d;
    };
    std::vector<int> negativeMarks;
    for (int k = 0; k < 180; ++k)
        negativeMarks.insert(negativeMarks.end(), {-1, 0});
    const struct {
        const char *name;
        std::vector<int> bursts;
        int singlePairs, repeatPairs, device;
    } cases[] = {
        // once decoded as a Zenith frame at every further call
        {"marks of -1", negativeMarks, 180, 0, 3},
        {"single part", concat({negated(frame, 2), frame}), 2 * pairs, 0, 3},
        {"repeat part", concat({frame, negated(frame, 5)}), pairs, pairs, 3},
        {"extra part", concat({frame, frame, negated(frame, frame.size() - 1)}), pairs, pairs, -pairs},
    };
    for (const auto &c : cases) {
        uint32_t context[9] = {7, 7, 7, 7, 7, 7, 0, 0, 7};
        char protocol[255] = "x", misc[255] = "y", error[255] = "z";
        int device = c.device, subDevice = -9, obc = 3, hex[4] = {3, 3, 3, 3};
        std::vector<int> bursts = c.bursts;
        _DecodeIR(context, bursts.data(), 38000, c.singlePairs, c.repeatPairs, protocol, &device, &subDevice, &obc,
                  hex, misc, error);
        EXPECT_STREQ(protocol, "x") << c.name;
        EXPECT_STREQ(misc, "y") << c.name;
        EXPECT_EQ(device, c.device) << c.name;
        EXPECT_EQ(obc, 3) << c.name;
        EXPECT_EQ(hex[0], 3) << c.name;
        EXPECT_EQ(context[0], 7u) << c.name;
        EXPECT_EQ(context[1], 7u) << c.name;
    }
}

}  // namespace
