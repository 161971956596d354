/*
 * Compares the CRC functions with fixed results, then checks empty, all-zero and long input. The
 * 8-bit CRC exists in two versions, which are held against the same values and, for long input,
 * against each other. The slow versions take a start value, so a CRC can be continued over a
 * second piece of data.
 */
#include "crc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

const uint8_t *bytes(const char *s) { return reinterpret_cast<const uint8_t *>(s); }

struct CheckValue {
    const char *input;
    uint8_t crc8;
    uint16_t crc16_from_0;
    uint16_t crc16_from_ffff;
    uint32_t crc32_from_ffffffff;
    uint32_t crc32_from_0;
};

class CrcCheckValues : public ::testing::TestWithParam<CheckValue> {};

TEST_P(CrcCheckValues, MatchTheReferenceTable)
{
    const CheckValue &c = GetParam();
    // strlen ends at the first zero byte, so table inputs can't contain one.
    const uint32_t n = uint32_t(strlen(c.input));
    // This version takes no start value and has to agree with crc8_slow started from 0.
    EXPECT_EQ(crc8_slower(bytes(c.input), n), c.crc8);
    EXPECT_EQ(crc8_slow(bytes(c.input), n, 0), c.crc8);
    EXPECT_EQ(crc16_slow(bytes(c.input), n, 0), c.crc16_from_0);
    EXPECT_EQ(crc16_slow(bytes(c.input), n, 0xFFFF), c.crc16_from_ffff);
    EXPECT_EQ(crc32_slow(bytes(c.input), n, 0xFFFFFFFF), c.crc32_from_ffffffff);
    EXPECT_EQ(crc32_slow(bytes(c.input), n, 0), c.crc32_from_0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CrcCheckValues,
    ::testing::Values(CheckValue{"123456789", 0xF4, 0xDC40, 0xD6B5, 0x86546B6C, 0xB74CB007},
                      CheckValue{"abc", 0x5F, 0x4AF5, 0x1AF5, 0x58351DAB, 0xAB26C6B0}));

TEST(Crc, EmptyInputReturnsTheInitialValue)
{
    // With length 0 the pointer must not be read, so null is allowed here.
    EXPECT_EQ(crc32_slow(nullptr, 0, 0xFFFFFFFF), 0xFFFFFFFFu);
    EXPECT_EQ(crc16_slow(nullptr, 0, 0x1234), 0x1234);
    EXPECT_EQ(crc8_slow(nullptr, 0, 0x5A), 0x5A);
    EXPECT_EQ(crc8_slower(nullptr, 0), 0);
}

TEST(Crc, Crc8OfZerosAndOfOne)
{
    const std::vector<uint8_t> zeros(130, 0);
    EXPECT_EQ(crc8_slower(zeros.data(), zeros.size()), 0x00);
    const uint8_t one = 0x01;
    // The single bit moves up to 0x80 in seven shifts, and the eighth pushes it out and leaves the
    // polynomial 0x07.
    EXPECT_EQ(crc8_slower(&one, 1), 0x07);
}

TEST(Crc, Crc8OfLongInputsEnds)
{
    // 300 bytes: the byte counter must not wrap at 256.
    std::vector<uint8_t> data(300);
    // The cast keeps the low byte: i = 37 gives 260, stored as 4.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7 + 1);
    const uint8_t whole = crc8_slower(data.data(), data.size());
    // 255 bytes still fit an 8-bit counter. Going on from this CRC over the other 45 bytes must
    // give the same as one pass over all 300.
    const uint8_t first = crc8_slower(data.data(), 255);
    EXPECT_EQ(crc8_slow(data.data() + 255, 45, first), whole);
}

} // namespace
