/*
 * Checks the readers and writers of the config image's header, settings and pattern records
 * against images built by a fixture, and the bound on how many records a given length can hold.
 */
#include "config_images.h"

#include <wib/config_image.h>

#include <gtest/gtest.h>

namespace {

TEST(ConfigRecords, ReadAFixtureImage)
{
    // The record's values stand in the order hash, report, modifier, key, te, next, lp.
    auto img = fixtures::make_v2({{0x11223344, 2, 0x23, 0x02, 7, 9, 1}}, {0x1F, 20, 3});
    header_t h = wib::read_header(img.data());
    EXPECT_EQ(h.magic, wib::CONFIG_MAGIC);
    EXPECT_EQ(h.major, 1);
    EXPECT_EQ(h.minor, 0);
    EXPECT_EQ(h.size, 1u);
    settings_t s = wib::read_settings(img.data() + wib::CONFIG_SETTINGS_OFFSET);
    EXPECT_EQ(s.rom_table, 0x1Fu);
    EXPECT_EQ(s.timing, 20u);
    EXPECT_EQ(s.general, 3u);
    ir_pattern_t p = wib::read_pattern(img.data() + wib::CONFIG_RECORDS_OFFSET);
    EXPECT_EQ(p.hash, 0x11223344u);
    EXPECT_EQ(p.te, 7u);
    EXPECT_EQ(p.next, 9u);
    EXPECT_EQ(p.lp, 1);
    EXPECT_EQ(p.report_id, 2);
    EXPECT_EQ(p.modifier, 0x23);
    EXPECT_EQ(p.key, 0x02);
}

TEST(ConfigRecords, WritersRoundTrip)
{
    auto img = fixtures::make_v2({{0xCAFEF00D, 4, 0x80, 0x00, 500, 2, 1}}, {5, 6, 7});
    std::vector<uint8_t> out(img.size());
    wib::write_header(out.data(), wib::read_header(img.data()));
    wib::write_settings(out.data() + 16, wib::read_settings(img.data() + 16));
    wib::write_pattern(out.data() + 28, wib::read_pattern(img.data() + 28));
    EXPECT_EQ(out, img);
}

TEST(ConfigRecords, RecordCountIsBoundedByLength)
{
    // Records of 16 bytes start at offset 28, and the smaller of the claimed and the fitting
    // number counts. For length 61, (61 - 28) / 16 gives 2 although 3 are claimed; at 43 not even
    // one fits.
    struct Case {
        size_t len;
        uint32_t claimed;
        size_t held;
    } cases[] = {{0, 5, 0}, {27, 5, 0}, {28, 5, 0}, {43, 5, 0}, {44, 5, 1},
                 {60, 1, 1}, {60, 0xFFFFFFFF, 2}, {61, 3, 2}, {92, 2, 2}};
    for (const auto &c : cases)
        EXPECT_EQ(wib::config_records_in(c.len, c.claimed), c.held) << c.len << " " << c.claimed;
}

} // namespace
