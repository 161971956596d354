// Frame statistics, bit buffer and bit decoders.
#include <gtest/gtest.h>

#include <vector>

#include "ir_signal.h"

namespace {

// A signal over the given pairs (no repeat part), positioned at its first
// pair with a frame that ends at its last pair.
struct SignalFixture {
    // Must stay declared before signal: members are initialised in declaration order, and signal
    // is given bursts.data(). The same holds for the text and number fields it gets pointers to.
    // The fixture therefore has to outlive every use of signal, and a copied fixture would hold a
    // signal that points into the source object.
    std::vector<int> bursts;
    uint32_t context[9] = {};
    char protocol[255] = {}, misc[255] = {}, error[255] = {};
    int device = -1, subDevice = -1, obc = -1, hex[4] = {};
    Signal signal;

    // A context longer than two words is announced by passing its negated length in subDevice; the
    // default leaves -1 there. The array itself has nine words, so contextSize must not exceed 9.
    explicit SignalFixture(std::vector<int> pairs, int contextSize = 2)
        : bursts(std::move(pairs)), subDevice(contextSize > 2 ? -contextSize : -1),
          signal(context, bursts.data(), 38000, static_cast<int>(bursts.size() / 2), 0, protocol, &device,
                 &subDevice, &obc, hex, misc, error) {
        // Frame limits are set by hand so that a test can call one bit decoder directly, without a
        // recogniser choosing the frame. With four durations nFrameL is 2 pairs, pFrameGap points
        // at index 3 and both end pointers at index 4, one past the last.
        signal.pFrameStart = signal.pDurs;
        signal.nFrameL = static_cast<int>(bursts.size() / 2);
        signal.pFrameGap = signal.pDurs + bursts.size() - 1;
        signal.pDursEnd = signal.pDursEnd2 = signal.pDurs + bursts.size();
        signal.cleanup();
    }
};

TEST(FrameStats, SetOnKeepsSmallestLargestAndSecond) {
    setOn on;
    for (float v : {5.0f, 9.0f, 7.0f})
        on.insert(v);
    EXPECT_EQ(on.min, 5);
    EXPECT_EQ(on.max, 9);
    EXPECT_EQ(on.max2, 7);
    // A second 9 ties with the maximum and still counts as a value of its own, so it pushes 7 out
    // of max2.
    on.insert(9);
    EXPECT_EQ(on.max2, 9);
}

TEST(FrameStats, FindMidFindsWidestGap) {
    setBurst bursts;
    for (float v : {100.0f, 110.0f, 300.0f, 320.0f}) {
        float pair[2] = {v, 0};
        bursts.insert1(pair);
    }
    // The steps between neighbouring values are 10, 190 and 20, so the gap runs from 110 to 300.
    bursts.findMid();
    EXPECT_EQ(bursts.gapLow, 110);
    EXPECT_EQ(bursts.gapHigh, 300);

    // A pair is entered by its sum, here 40 + 60 = 100. With a single value there is no step to
    // measure, and both limits fall on that value.
    setBurst single;
    float pair[2] = {40, 60};
    single.insert1(pair);
    single.findMid();
    EXPECT_EQ(single.gapLow, 100);
    EXPECT_EQ(single.gapHigh, 100);
}

TEST(FrameStats, InsertKeepsWidestGapCurrent) {
    setBurst bursts;
    for (float v : {100.0f, 110.0f, 300.0f, 320.0f}) {
        float pair[2] = {v, 0};
        bursts.insert(pair);
    }
    float wide[2] = {900, 0};
    // insert keeps the gap up to date without a call to findMid. The new step from 320 to 900 is
    // 580 and replaces the earlier widest step of 190. max3 is then the third largest value, 300.
    bursts.insert(wide);
    EXPECT_EQ(bursts.gapLow, 320);
    EXPECT_EQ(bursts.gapHigh, 900);
    EXPECT_EQ(bursts.min1, 100);
    EXPECT_EQ(bursts.max1, 900);
    EXPECT_EQ(bursts.max3, 300);
}

TEST(BitBuffer, LsbMsbAndReversal) {
    SignalFixture f({560, 560, 560, 999999});
    Signal &s = f.signal;
    s.cBits[0] = 0x05;  // bits 0 and 2
    s.nBit = 8;
    EXPECT_EQ(s.getLsb(0, 8), 5u);
    // Each byte is reversed in place, so 00000101 becomes 10100000. The order of calls matters:
    // getLsb is checked before this step and getMsb after it.
    s.makeMsb();
    EXPECT_EQ(s.getMsb(0, 8), 0xA0u);
    EXPECT_EQ(Signal::msb(1, 8), 0x80u);
    // Only the low four bits are reversed: 1101 becomes 1011.
    EXPECT_EQ(Signal::msb(0x0D, 4), 0x0Bu);
    EXPECT_EQ(Signal::msb(1, 32), 0x80000000u);
    // Parity is 1 for an odd number of set bits; this value has two.
    EXPECT_EQ(Signal::parity(0x80000001u), 0);
    EXPECT_EQ(Signal::parity(0x80000000u), 1);
}

TEST(BitBuffer, ThirtyTwoBitReads) {
    SignalFixture f({560, 560, 560, 999999});
    Signal &s = f.signal;
    // Sixteen bytes are 128 bits, so a 32-bit read from 96 ends exactly at the last bit, while one
    // from 120 finds only eight.
    for (int j = 0; j < 16; ++j)
        s.cBits[j] = 0xFF;
    EXPECT_EQ(s.getLsb(96, 32), 0xFFFFFFFFu);
    EXPECT_EQ(s.getLsb(120, 32), 0xFFu);  // bits past the buffer read as 0
    EXPECT_EQ(s.getMsb(0, 32), 0xFFFFFFFFu);
}

TEST(BitDecoders, DecodeRawLetsTheGapSupplyTheLastZeros) {
    SignalFixture f({300, 200, 100, 5000});
    Signal &s = f.signal;
    // At this scale 100 us is one bit: 300, 200 and 100 us give three 1s, two 0s and one 1. That
    // makes six of the eight bits, and the long gap supplies the other two.
    s.fRawScale = 0.01f;
    s.fRawOnAdj = s.fRawOffAdj = 0.5f;
    s.fRawMaxFrac = 0.6f;
    ASSERT_TRUE(s.decodeRaw(8));
    EXPECT_EQ(s.nBit, 8);
    EXPECT_EQ(s.cBits[0], 0x27);  // 1,1,1,0,0,1,0,0 from bit 0
}

TEST(BitDecoders, CheckDecodeXRefusesPairsPastTheEnd) {
    SignalFixture f({560, 560, 560, 1690, 560, 999999});
    Signal &s = f.signal;
    s.fSplit = 1500;
    // Moving the end back to index 4 hides the third pair, although its durations exist. Asking
    // for three bits must then fail without storing any, and asking for two must succeed, reading
    // the 560 us space as 0 and the 1690 us space as 1.
    s.pDursEnd2 = s.pDurs + 4;  // two pairs
    EXPECT_FALSE(s.checkDecodeX(0, 3, 0, 5000, 1000));
    EXPECT_EQ(s.nBit, 0);
    EXPECT_TRUE(s.checkDecodeX(0, 2, 0, 5000, 1000));
    EXPECT_EQ(s.getLsb(0, 2), 2u);
}

TEST(BitDecoders, PhaseBit2ReportsTooLongInterval) {
    SignalFixture f({900, 5000, 900, 999999});
    Signal &s = f.signal;
    // All limits are multiples of this unit. The longest accepted duration is 2.4 units, about
    // 2134 us, so the 5000 us space under the cursor fits neither a short nor a long interval.
    const float t = 889;
    s.fOnMin = 0.3f * t;
    s.fOnAdj = t;
    s.fShortRef = t;
    s.fShortOnMax = 1.3f * t;
    s.fLongOnAdj = 2 * t;
    s.fLongRef = 2 * t;
    s.fLongOnMax = 2.4f * t;
    s.fSumMin = 0.5f * t;
    s.fShortSumMax = 1.4f * t;
    s.fLongSumMin = 1.55f * t;
    s.fLongSumMax = 2.4f * t;
    s.pCursor = s.pDurs + 1;  // at the off-duration
    s.nState = 0;
    s.fCarry = 0;
    EXPECT_EQ(s.phaseBit2(), -1);
}

TEST(BitDecoders, HumaxAtomsNeedWholeGroupsEndingInNonZero) {
    // Twelve atoms of symbol 1 (315 + 105), then the separating duration.
    std::vector<int> pairs;
    for (int k = 0; k < 12; ++k) {
        pairs.push_back(315);
        pairs.push_back(105);
    }
    // The gap takes the place of the last atom's 105 us space, so the final atom has to be
    // recognised from its mark.
    pairs.back() = 5000;
    SignalFixture whole(pairs);
    EXPECT_TRUE(whole.signal.processHumaxAtoms(0, whole.signal.pDurs, 24));
    // Each atom of symbol 1 is stored as the two bits 01, so four of them fill a byte with 0x55.
    EXPECT_EQ(whole.signal.cBits[0], 0x55);
    SignalFixture eleven(pairs);
    // The signal still holds all twelve atoms; the smaller count alone leaves one out and breaks
    // the grouping.
    EXPECT_FALSE(eleven.signal.processHumaxAtoms(0, eleven.signal.pDurs, 22));
    // The same with symbol 0 (210 + 210) ends in a zero atom.
    std::vector<int> zeros(24, 210);
    zeros.back() = 5000;
    SignalFixture z(zeros);
    EXPECT_FALSE(z.signal.processHumaxAtoms(0, z.signal.pDurs, 24));
}

TEST(BitDecoders, HumaxAtomsStopAtTheEndOfTheFrame) {
    // A count past the durations that exist must not read beyond them.
    std::vector<int> pairs(8, 315);
    SignalFixture f(pairs);
    EXPECT_FALSE(f.signal.processHumaxAtoms(0, f.signal.pDurs, 3));
}

TEST(Framing, FrequencyFromCycleCounts) {
    std::vector<int32_t> counts = {1, 1, 1};
    std::vector<int> pairs = {500, 500, 500, 500, 500, 999999};
    uint32_t context[9] = {};
    // The address of the cycle counts travels in two 32-bit context words, low half in word 6 and
    // high half in word 7. The vector must stay alive and keep its storage while a Signal uses
    // them.
    uint64_t where = reinterpret_cast<uintptr_t>(counts.data());
    context[6] = static_cast<uint32_t>(where);
    context[7] = static_cast<uint32_t>(where >> 32);
    char protocol[255] = {}, misc[255] = {}, error[255] = {};
    int device = -1, subDevice = -9, obc = -1, hex[4] = {};
    Signal s(context, pairs.data(), 38000, 3, 0, protocol, &device, &subDevice, &obc, hex, misc, error);
    EXPECT_EQ(s.getFreq(0, 3), 0);  // counts all 1 carry no frequency
    // Three values fit the storage already there, so the address in context stays good; a longer
    // list could move it. 19 cycles in each 500 us mark make 38000 Hz.
    counts = {19, 19, 19};
    Signal t(context, pairs.data(), 38000, 3, 0, protocol, &device, &subDevice, &obc, hex, misc, error);
    EXPECT_EQ(t.getFreq(0, 3), 38000);
}

// Counts far beyond the marks' length give a frequency at the int's bounds.
TEST(Framing, FrequencyFromCycleCountsIsBounded) {
    // 32767 cycles in 1 us would be about 32.8 GHz, far above what an int can hold, so the result
    // stops at INT32_MAX. The negative count stops at INT32_MIN in the same way.
    const struct {
        int16_t count;
        int mark;
        int expected;
    } cases[] = {{19, 500, 38000}, {32767, 1, INT32_MAX}, {-32768, 1, INT32_MIN}};
    for (const auto &c : cases) {
        std::vector<int> pairs = {c.mark, 500, c.mark, 500, c.mark, 999999};
        std::vector<int32_t> counts(3, c.count);
        const uint64_t location = reinterpret_cast<uintptr_t>(counts.data());
        // Eight words are enough here because word 7, the high half of the address, is the last
        // one used; subDevice announces that length as -8.
        uint32_t context[8] = {0, 0, 0, 0, 0, 0, static_cast<uint32_t>(location),
                               static_cast<uint32_t>(location >> 32)};
        char texts[3][255] = {};
        int device = -1, subDevice = -8, obc = -1, hex[4] = {};
        Signal signal(context, pairs.data(), 38000, 3, 0, texts[0], &device, &subDevice, &obc, hex, texts[1],
                      texts[2]);
        EXPECT_EQ(signal.getFreq(0, 3), c.expected) << c.count;
    }
}

}  // namespace
