/*
 * Checks how configuration images are recognised and how version 1 files are converted to version
 * 2, working on bytes in memory without a receiver. Images come from builder functions or
 * hand-written hex, and the builders are compared with literal bytes because other tests rely on
 * them. Acceptance tries the version 1 check before the version 2 check, while the conversion
 * tests compare whole results. Log texts are read from captured standard error, and debug lines
 * need the global log level raised for the length of a test.
 */
#include "config_image.h"
#include "config_images.h"
#include "hex_bytes.h"
#include "logging.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using fixtures::Bytes;
using fixtures::make_v1;
using fixtures::make_v2;

namespace {

// The 11-byte version-1 file with one key (hash 0x12345678, 'A' unshifted)
// and its conversion, worked out by hand.
const char *const kWorkedV1 = "00 0B 36 C0 00 78 56 34 12 00 41";
// 44 bytes: a 16-byte header with the record count at offset 8 and the checksum at 12, 12 bytes of
// settings, and one 16-byte record. The record starts with the hash and ends in 00 01 00 41, where
// 01 is the report id, 00 the modifier and 41 the key.
const char *const kWorkedV2 = "EF BE AD DE 01 00 00 00 01 00 00 00 B0 6D 90 5F"
                              " FF FF FF FF 0F 00 00 00 00 00 00 00"
                              " 78 56 34 12 82 00 00 00 00 00 00 00 00 01 00 41";

// Sets the global log level and restores the former one at the end of the scope, also when a fatal
// assertion leaves the test early.
struct LogLevel {
    explicit LogLevel(int level) : saved(get_loglevel()) { set_loglevel(level); }
    ~LogLevel() { set_loglevel(saved); }
    int saved;
};

// Which version a firmware 4.x load accepts: version 1 first, then 2.
int accepted_version(Bytes b)
{
    if (valid_v1_config(b.data(), b.size()) == 1)
        return 1;
    if (valid_v2_config(b.data(), b.size()) == 1)
        return 2;
    return -1;
}

// Runs a conversion and owns the result: the bytes are copied and the library's buffer is freed.
// After a refusal image is empty; len starts at -1 so that a length never written shows.
struct Convert {
    Bytes image;
    ssize_t len = -1;
    explicit Convert(Bytes v1)
    {
        unsigned char *out = convert_config(v1.data(), v1.size(), &len);
        if (out)
            image.assign(out, out + len);
        free(out);
    }
};

TEST(ConfigCrc, PinnedValues)
{
    // An image without records, and the worked conversion.
    EXPECT_EQ(config_crc(make_v2({}).data(), 28), 0xFB1CC6B7u);
    Bytes worked = hex_bytes(kWorkedV2);
    EXPECT_EQ(config_crc(worked.data(), worked.size()), 0x5F906DB0u);
    // The header alone is not covered.
    EXPECT_EQ(config_crc(worked.data(), 16), 0xFFFFFFFFu);
}

TEST(ConfigFixtures, EmptyVersion2ImageBytes)
{
    // Bytes 12 to 15 are the pinned checksum 0xFB1CC6B7 in little-endian order.
    EXPECT_EQ(make_v2({}), hex_bytes("EF BE AD DE 01 00 00 00 00 00 00 00 B7 C6 1C FB"
                                     " FF FF FF FF 0F 00 00 00 00 00 00 00"));
    EXPECT_EQ(make_v1({{0x12345678, 0x00, 0x41}}), hex_bytes(kWorkedV1));
}

struct AcceptCase {
    const char *name;
    Bytes image;
    int version; // 1, 2, or -1 refused
};

void PrintTo(const AcceptCase &c, std::ostream *os) { *os << c.name; }

class Acceptance : public ::testing::TestWithParam<AcceptCase> {};

TEST_P(Acceptance, ChoosesTheVersionOrRefuses)
{
    EXPECT_EQ(accepted_version(GetParam().image), GetParam().version) << GetParam().name;
}

// 28 + 2 * 16 = 60 bytes; the base that the damaged version 2 images are made from.
Bytes two_keys() { return make_v2({{0x11111111, 1, 0x00, 0x04}, {0x22222222, 2, 0xE9, 0x00}}); }

// Version 1 is accepted from 5 to 1023 bytes if its size word matches. Whole records are not
// required: 1023 leaves a part record after the 5-byte head. Version 2 needs at least 28 bytes,
// and its count must match the length exactly. The huge count guards the multiplication:
// 0x10000001 * 16 wraps to 16 in 32 bits and would look like a single record.
INSTANTIATE_TEST_SUITE_P(
    Images, Acceptance,
    ::testing::Values(
        AcceptCase{"v1 worked file", hex_bytes(kWorkedV1), 1},
        AcceptCase{"v1 head only, 5 bytes", make_v1({}), 1},
        AcceptCase{"v1 of 1019 bytes", fixtures::v1_of_length(1019), 1},
        AcceptCase{"v1 of 1023 bytes", fixtures::v1_of_length(1023), 1},
        AcceptCase{"v1 of 1024 bytes", fixtures::v1_of_length(1024), -1},
        AcceptCase{"v1 of 1031 bytes", fixtures::v1_of_length(1031), -1},
        AcceptCase{"v1 size word one short", fixtures::v1_size_word(hex_bytes(kWorkedV1), 10), -1},
        AcceptCase{"v1 truncated", fixtures::truncated(hex_bytes(kWorkedV1), 1), -1},
        AcceptCase{"v1 junk tail", fixtures::junk_tail(hex_bytes(kWorkedV1), 6), -1},
        AcceptCase{"v2 junk tail, not resealed", fixtures::junk_tail(make_v2({}), 16), -1},
        AcceptCase{"v2 without records", make_v2({}), 2},
        AcceptCase{"v2 with two records", two_keys(), 2},
        AcceptCase{"v2 worked conversion", hex_bytes(kWorkedV2), 2},
        AcceptCase{"v2 bad crc", fixtures::v2_bad_crc(two_keys()), -1},
        AcceptCase{"v2 claims more records", fixtures::v2_claiming(two_keys(), 3), -1},
        AcceptCase{"v2 claims fewer records", fixtures::v2_claiming(two_keys(), 1), -1},
        AcceptCase{"v2 claims a huge count", fixtures::v2_claiming(two_keys(), 0x10000001), -1},
        AcceptCase{"v2 truncated by one byte", fixtures::v2_truncated(two_keys(), 1), -1},
        AcceptCase{"v2 truncated by a record", fixtures::v2_truncated(two_keys(), 16), -1},
        AcceptCase{"v2 header alone, 16 bytes", fixtures::v2_truncated(make_v2({}), 12), -1},
        AcceptCase{"v2 of 27 bytes", fixtures::v2_truncated(make_v2({}), 1), -1},
        AcceptCase{"v2 junk tail", fixtures::v2_junk_tail(two_keys(), 3), -1},
        AcceptCase{"v2 whole junk record", fixtures::v2_junk_tail(two_keys(), 16), -1},
        AcceptCase{"bad magic", [] { Bytes b = two_keys(); b[0] = 0xEE; return b; }(), -1},
        AcceptCase{"0 bytes", Bytes{}, -1},
        AcceptCase{"1 byte", Bytes{0x01}, -1},
        AcceptCase{"2 bytes, size word 2", fixtures::v1_of_length(2), -1},
        AcceptCase{"3 bytes, size word 3", fixtures::v1_of_length(3), -1},
        AcceptCase{"4 bytes, size word 4", fixtures::v1_of_length(4), -1},
        AcceptCase{"15 bytes of magic and zeros", [] { Bytes b = make_v2({}); b.resize(15); return b; }(), -1}));

TEST(Acceptance, Version2ImageIsNotTakenForVersion1)
{
    // The size mismatch is a debug line, so it does not appear at the default level.
    LogLevel debug(4);
    Bytes img = two_keys();
    testing::internal::CaptureStderr();
    EXPECT_EQ(valid_v1_config(img.data(), img.size()), -1);
    std::string log = testing::internal::GetCapturedStderr();
    // Version 1 begins with a big-endian size word. The first magic bytes EF BE read as 0xEFBE =
    // 61374, which cannot match the 60 bytes given, so trying version 1 first does not misjudge
    // this image.
    EXPECT_NE(log.find("): size of file: 60 does not match size in file: 61374\n"), std::string::npos) << log;
}

TEST(Acceptance, CrcMismatchIsLoggedWithBothValues)
{
    Bytes img = fixtures::v2_bad_crc(make_v2({}));
    testing::internal::CaptureStderr();
    EXPECT_EQ(valid_v2_config(img.data(), img.size()), -1);
    std::string log = testing::internal::GetCapturedStderr();
    // With a start position of 0, rfind matches at the very beginning or not at all, so this is a
    // prefix test.
    EXPECT_EQ(log.rfind("[E] lib/libvyrel/config_image.cpp valid_v2_config(", 0), 0u) << log;
    EXPECT_NE(log.find("): CRC mismatch. Calculated: 0x"), std::string::npos) << log;
    // The header still shows the checksum of the intact image: the damage is in the bytes it
    // covers.
    EXPECT_NE(log.find(" != Header: 0xFB1CC6B7\n"), std::string::npos) << log;
}

TEST(Conversion, WorkedExample)
{
    Convert c(hex_bytes(kWorkedV1));
    EXPECT_EQ(c.len, 44);
    EXPECT_EQ(c.image, hex_bytes(kWorkedV2));
}

TEST(Conversion, MatchesAnIndependentlyBuiltImageAndValidates)
{
    // The key codes 0x66, 0x67 and 0x68 select report ids 2, 3 and 4; the modifier byte is carried
    // over and the key becomes 0. Other keys, such as 0x04, keep modifier and key under report id
    // 1. The three extra head bytes are given unusual values to show that they do not reach the
    // result.
    Bytes v1 = make_v1({{0xAABBCCDD, 0xE9, 0x66}, {0x01020304, 0x01, 0x67}, {0x0A0B0C0D, 0x80, 0x68},
                        {0x99887766, 0x03, 0x04}},
                       {0x12, 0x34, 0x56});
    Convert c(v1);
    Bytes expected = make_v2({{0xAABBCCDD, 2, 0xE9, 0x00},
                              {0x01020304, 3, 0x01, 0x00},
                              {0x0A0B0C0D, 4, 0x80, 0x00},
                              {0x99887766, 1, 0x03, 0x04}});
    EXPECT_EQ(c.image, expected);
    EXPECT_EQ(c.len, 28 + 4 * 16);
    EXPECT_EQ(valid_v2_config(c.image.data(), c.image.size()), 1);
}

TEST(Conversion, ConsumerKeyRecordEnds)
{
    Convert c(make_v1({{0x12345678, 0xE9, 0x66}}));
    ASSERT_EQ(c.image.size(), 44u);
    // The last four bytes of a record are a zero, the report id 2, the code E9 and the cleared
    // key.
    EXPECT_EQ(Bytes(c.image.end() - 4, c.image.end()), hex_bytes("00 02 E9 00"));
}

TEST(Conversion, RecordLogLines)
{
    LogLevel debug(4);
    testing::internal::CaptureStderr();
    Convert c(hex_bytes(kWorkedV1));
    std::string log = testing::internal::GetCapturedStderr();
    for (const char *line : {"): configuration has 1 keys\n", "): allocating 44 bytes for new config\n",
                             "): hash: 12345678\n", "): te: 82\n", "): mod: 0x0\n", "): key: 0x41\n",
                             "): report id: 1\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

struct RefusedConversion {
    size_t len;
    const char *message;
};

TEST(Conversion, RefusesEmptyAndPartialFiles)
{
    // The length left after the 5-byte head must be a nonzero multiple of 6. 12 leaves 7 and 16
    // leaves 11, both broken records; 5 leaves nothing, and anything shorter lacks a full head.
    // The empty file passes acceptance as version 1 but is refused here.
    const RefusedConversion cases[] = {
        {5, "): configuration file is empty\n"},
        {12, "): invalid configuration file: len 7\n"},
        {16, "): invalid configuration file: len 11\n"},
        {0, "): configuration file too short: 0 bytes\n"},
        {4, "): configuration file too short: 4 bytes\n"},
    };
    for (const auto &rc : cases) {
        Bytes v1 = fixtures::v1_of_length(rc.len);
        ssize_t len = -1;
        testing::internal::CaptureStderr();
        unsigned char *out = convert_config(v1.data(), v1.size(), &len);
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(out, nullptr) << rc.len;
        // Does nothing for the expected null, and releases the buffer if the check above fails.
        free(out);
        EXPECT_NE(log.find(rc.message), std::string::npos) << rc.len << ": " << log;
    }
}

} // namespace
