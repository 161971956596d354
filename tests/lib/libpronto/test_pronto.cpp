#include "pronto.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Words = std::vector<uint16_t>;

std::vector<uint16_t> durations(const pronto_part &p)
{
    return std::vector<uint16_t>(p.durations, p.durations + p.count);
}

Words with_pairs(uint16_t freq, uint16_t once, uint16_t repeat, uint16_t value)
{
    Words w = {0x0000, freq, once, repeat};
    w.resize(4 + 2u * (once + repeat), value);
    return w;
}

TEST(Pronto, OneIntroPairAt109)
{
    const Words w = {0x0000, 0x006D, 0x0001, 0x0000, 0x0156, 0x00AB};
    pronto_code c;
    ASSERT_EQ(pronto_convert(w.data(), w.size(), &c), 0);
    EXPECT_EQ(c.unit_us, 26u);
    EXPECT_EQ(c.khz, 38);
    EXPECT_EQ(c.once_entries, 2u);
    EXPECT_EQ(c.repeat_entries, 0u);
    EXPECT_EQ(durations(c.once), std::vector<uint16_t>{8892});
    EXPECT_EQ(c.once.gap_ms, 4u); // 4446 us
    EXPECT_EQ(pronto_gap_ik(&c.once), 4000);
    EXPECT_EQ(c.repeat.count, 0);
}

TEST(Pronto, OnceAndRepeatParts)
{
    // NEC-like: header pair, one bit pair, stop mark and gap; repeat frame.
    const Words w = {0x0000, 0x006D, 0x0003, 0x0002, 0x0156, 0x00AB, 0x0015, 0x0040,
                     0x0015, 0x05F1, 0x0156, 0x0056, 0x0015, 0x0E4A};
    pronto_code c;
    ASSERT_EQ(pronto_convert(w.data(), w.size(), &c), 0);
    EXPECT_EQ(durations(c.once), (std::vector<uint16_t>{8892, 4446, 546, 1664, 546}));
    EXPECT_EQ(c.once.gap_ms, 39u); // 1521 x 26 = 39546 us
    EXPECT_EQ(durations(c.repeat), (std::vector<uint16_t>{8892, 2236, 546}));
    // 3658 x 26 = 95108 us: the gap keeps its milliseconds, the delay saturates.
    EXPECT_EQ(c.repeat.gap_ms, 95u);
    EXPECT_EQ(pronto_gap_ik(&c.repeat), 0xFFFF);
}

TEST(Pronto, UnmodulatedHasNoCarrier)
{
    const Words w = {0x0100, 0x006D, 0x0001, 0x0000, 0x0156, 0x00AB};
    pronto_code c;
    ASSERT_EQ(pronto_convert(w.data(), w.size(), &c), 0);
    EXPECT_EQ(c.khz, 0);
    EXPECT_EQ(durations(c.once), std::vector<uint16_t>{8892});
}

TEST(Pronto, LowCarrierUnitIsComputedWide)
{
    // 0xFFFF x 1000000 does not fit 32 bits.
    const Words w = {0x0000, 0xFFFF, 0x0001, 0x0000, 0x0001, 0x0001};
    pronto_code c;
    ASSERT_EQ(pronto_convert(w.data(), w.size(), &c), 0);
    EXPECT_EQ(c.unit_us, 15810u);
    EXPECT_EQ(durations(c.once), std::vector<uint16_t>{15810});
    EXPECT_EQ(c.once.gap_ms, 15u);
}

TEST(Pronto, RepeatOnly)
{
    const Words w = {0x0000, 0x006D, 0x0000, 0x0001, 0x0015, 0x0040};
    pronto_code c;
    ASSERT_EQ(pronto_convert(w.data(), w.size(), &c), 0);
    EXPECT_EQ(c.once.count, 0);
    EXPECT_EQ(durations(c.repeat), std::vector<uint16_t>{546});
    EXPECT_EQ(c.repeat.gap_ms, 1u);
}

struct Refused {
    const char *what;
    Words words;
    int result;
};

TEST(Pronto, RefusedCodes)
{
    const Refused cases[] = {
        {"empty", {}, PRONTO_BAD_SIZE},
        {"type", {0x5000, 0x006D, 0x0001, 0x0000, 0x0156, 0x00AB}, PRONTO_BAD_TYPE},
        {"short header", {0x0000, 0x006D}, PRONTO_BAD_SIZE},
        {"one word too many", {0x0000, 0x006D, 0x0001, 0x0000, 0x0156, 0x00AB, 0x0001},
         PRONTO_BAD_SIZE},
        {"zero frequency", {0x0000, 0x0000, 0x0001, 0x0000, 0x0156, 0x00AB},
         PRONTO_BAD_FREQUENCY},
        {"no pairs", {0x0000, 0x006D, 0x0000, 0x0000}, PRONTO_NO_PAIRS},
        {"mark over 65535 us", {0x0000, 0x006D, 0x0001, 0x0000, 0x0A00, 0x0010},
         PRONTO_DURATION_TOO_LONG},
        {"51 once pairs", with_pairs(0x006D, 51, 0, 0x0015), PRONTO_PART_TOO_LONG},
        {"51 repeat pairs", with_pairs(0x006D, 1, 51, 0x0015), PRONTO_PART_TOO_LONG},
    };
    for (const Refused &r : cases) {
        pronto_code c;
        EXPECT_EQ(pronto_convert(r.words.data(), r.words.size(), &c), r.result) << r.what;
        EXPECT_STRNE(pronto_error_text(r.result), "unknown error") << r.what;
    }
}

TEST(Pronto, FiftyPairsFitOnePart)
{
    const Words w = with_pairs(0x006D, 50, 0, 0x0015);
    pronto_code c;
    ASSERT_EQ(pronto_convert(w.data(), w.size(), &c), 0);
    EXPECT_EQ(c.once.count, 99);
}

TEST(Pronto, HeaderKnownBeforeSizeCheck)
{
    const Words w = {0x0000, 0x006D, 0x0022, 0x0002, 0x0156};
    pronto_code c;
    ASSERT_EQ(pronto_convert(w.data(), w.size(), &c), PRONTO_BAD_SIZE);
    EXPECT_EQ(c.once_entries, 68u);
    EXPECT_EQ(c.repeat_entries, 4u);
    EXPECT_EQ(c.khz, 38);
}

} // namespace
