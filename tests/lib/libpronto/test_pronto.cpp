// Pronto words to timing parts.
#include <gtest/gtest.h>

#include <vector>

#include "pronto.h"

namespace {

using Words = std::vector<uint16_t>;

// Follows one code through all three calls: pronto_info reads the header, pronto_check accepts the
// durations, and pronto_part extracts the once part (0) and the repeat part (1).
TEST(Pronto, NecLikeCodeSplitsIntoPartsAndGaps)
{
    // 0x006D: 26 us per period. Once: 1 pair; repeat: 2 pairs.
    const Words w = {0x0000, 0x006D, 1, 2, 0x0156, 0x00AB, 0x0156, 0x0055, 0x0016, 0x0E4A};
    pronto_info_t info;
    ASSERT_EQ(pronto_info(w.data(), w.size(), &info), PRONTO_OK);
    EXPECT_EQ(info.unit, 26u);
    EXPECT_EQ(info.khz, 38);
    // Lengths count words, not pairs, so one pair gives 2 and two pairs give 4.
    EXPECT_EQ(info.intro_len, 2u);
    EXPECT_EQ(info.repeat_len, 4u);
    ASSERT_EQ(pronto_check(w.data(), w.size(), &info), PRONTO_OK);

    uint16_t out[8];
    uint32_t count, gap;
    ASSERT_EQ(pronto_part(w.data(), &info, 0, out, 8, &count, &gap), PRONTO_OK);
    // The last word of a part comes back as the gap and not in the buffer, so two words leave one
    // duration.
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(out[0], 342 * 26);
    // Durations are in microseconds but the gap is in whole milliseconds: 171 * 26 = 4446 us gives
    // 4.
    EXPECT_EQ(gap, 171u * 26 / 1000);
    ASSERT_EQ(pronto_part(w.data(), &info, 1, out, 8, &count, &gap), PRONTO_OK);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(out[0], 342 * 26);
    EXPECT_EQ(out[1], 85 * 26);
    EXPECT_EQ(out[2], 22 * 26);
    EXPECT_EQ(gap, 0xE4Au * 26 / 1000) << "a gap over 65 ms is kept whole: 95 ms";
}

TEST(Pronto, UnitIsComputedWideForLowCarriers)
{
    const Words w = {0x0000, 0xFFFF, 1, 0, 1, 1};
    pronto_info_t info;
    ASSERT_EQ(pronto_info(w.data(), w.size(), &info), PRONTO_OK);
    // The product, 65535000000, does not fit in 32 bits. Adding half the divisor rounds to the
    // nearest, here 15810 us, a carrier far below 1 kHz, hence the 0 below.
    EXPECT_EQ(info.unit, (uint32_t)((0xFFFFull * 1000000 + 2072573) / 4145146));
    EXPECT_EQ(info.khz, 0);
}

TEST(Pronto, UnmodulatedHasNoCarrier)
{
    // The same frequency word as in the first test still sets the unit; only the type word 0x0100
    // takes the carrier away.
    const Words w = {0x0100, 0x006D, 1, 0, 10, 10};
    pronto_info_t info;
    ASSERT_EQ(pronto_info(w.data(), w.size(), &info), PRONTO_OK);
    EXPECT_EQ(info.khz, 0);
    EXPECT_EQ(info.unit, 26u);
}

struct Refusal {
    const char *name;
    Words words;
    size_t length;   // 0: the words' size
    int error;
};

void PrintTo(const Refusal &r, std::ostream *os)
{
    *os << r.name;
}

class ProntoRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(ProntoRefusal, IsRefused)
{
    const Refusal &r = GetParam();
    const size_t length = r.length ? r.length : r.words.size();
    pronto_info_t info;
    int rc = pronto_info(r.words.empty() ? nullptr : r.words.data(), length, &info);
    // The check needs the info filled in by a successful first call, so a refusal there is already
    // the result.
    if (rc == PRONTO_OK)
        rc = pronto_check(r.words.data(), length, &info);
    EXPECT_EQ(rc, r.error);
}

// A header of four words plus two per pair must match the length exactly: one pair needs 6 words,
// so 7 are refused. The long mark is 2560 * 26 = 66560 us, more than a uint16_t holds.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProntoRefusal,
    ::testing::Values(Refusal{"null", {}, 6, PRONTO_ERR_SIZE},
                      Refusal{"three_words", {0, 0x6D, 0}, 0, PRONTO_ERR_SIZE},
                      Refusal{"type", {0x5000, 0x6D, 1, 0, 1, 1}, 0, PRONTO_ERR_TYPE},
                      Refusal{"zero_frequency", {0, 0, 1, 0, 1, 1}, 0, PRONTO_ERR_FREQUENCY},
                      Refusal{"size_long", {0, 0x6D, 1, 0, 1, 1, 1}, 0, PRONTO_ERR_SIZE},
                      Refusal{"size_short", {0, 0x6D, 2, 0, 1, 1}, 0, PRONTO_ERR_SIZE},
                      Refusal{"no_pairs", {0, 0x6D, 0, 0}, 0, PRONTO_ERR_EMPTY},
                      Refusal{"long_mark", {0, 0x6D, 1, 0, 0x0A00, 1}, 0, PRONTO_ERR_DURATION}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Pronto, PartLargerThanTheBufferIsRefused)
{
    // Three pairs are six words; the last becomes the gap, so the buffer needs room for exactly
    // five.
    Words w = {0, 0x6D, 3, 0, 1, 1, 1, 1, 1, 1};
    pronto_info_t info;
    ASSERT_EQ(pronto_info(w.data(), w.size(), &info), PRONTO_OK);
    uint16_t out[5];
    uint32_t count, gap;
    EXPECT_EQ(pronto_part(w.data(), &info, 0, out, 4, &count, &gap), PRONTO_ERR_SIZE);
    EXPECT_EQ(pronto_part(w.data(), &info, 0, out, 5, &count, &gap), PRONTO_OK);
    EXPECT_EQ(count, 5u);
}

}  // namespace
