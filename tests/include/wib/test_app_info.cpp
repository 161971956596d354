/*
 * Builds firmware images from a spec and reads their headers back through the wib readers,
 * comparing the fields with the spec or with the fixture's own defaults. Text fields pass through
 * field_text() before they are compared as C strings. The writers are checked by copying a header
 * from an image into a buffer of filler bytes.
 */
#include "firmware_images.h"

#include <wib/app_info.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using fixtures::AppImage;
using fixtures::make_app_image;

namespace {

TEST(AppInfo, ReadsVersion2FieldsOfAFixture)
{
    AppImage spec;
    spec.encrypted = true;
    spec.boot_flag = 0x00;
    spec.tested = 0x00;
    auto img = make_app_image(spec);
    app_info_v2_t h = wib::read_app_info_v2(img.data());
    EXPECT_EQ(h.signature, wib::APP_INFO_SIGNATURE);
    EXPECT_EQ(h.header_version, 2u);
    EXPECT_EQ(h.app_size, spec.size);
    // The spec leaves the version, hash, time and texts alone, so these expected values come from
    // the fixture.
    EXPECT_EQ(h.app_major_version, 4);
    EXPECT_EQ(h.app_minor_version, 9);
    EXPECT_EQ(h.app_patch_version, 8);
    EXPECT_EQ(h.app_scm_hash, 0x1234ABCDu);
    EXPECT_EQ(h.encrypted, 1);
    EXPECT_EQ(h.boot_flag, 0);
    EXPECT_EQ(h.build_timestamp, 1700000000u);
    EXPECT_EQ(h.tested, 0);
    char name[31], branch[11];
    wib::field_text(name, h.app_name);
    wib::field_text(branch, h.build_branch);
    EXPECT_STREQ(name, "Vyrel 2.0 [frint]");
    EXPECT_STREQ(branch, "master");
}

TEST(AppInfo, ReadsVersion1Timestamps)
{
    AppImage spec;
    spec.header_version = 1;
    // Four different bytes, so a reader that mixed up their order would give another number.
    spec.build_timestamp = 0x01020304;
    auto img = make_app_image(spec);
    app_info_v1_t h = wib::read_app_info_v1(img.data());
    EXPECT_EQ(h.header_version, 1u);
    EXPECT_EQ(h.header_size, 110u);
    EXPECT_EQ(h.build_timestamp, 0x01020304u);
    EXPECT_EQ(h.update_timestamp, 0u);
}

TEST(AppInfo, FullWidthTextsStopAtTheFieldEnd)
{
    AppImage spec;
    spec.name = std::string(30, 'N');
    spec.app_type = std::string(10, 'T');
    // Twelve letters for a field of ten: the text read back is cut to ten. Each buffer has one
    // byte more than its field, for the terminator that a full field has no room for.
    spec.branch = std::string(12, 'B');
    auto img = make_app_image(spec);
    app_info_v2_t h = wib::read_app_info_v2(img.data());
    char name[31], type[11], branch[11];
    wib::field_text(name, h.app_name);
    wib::field_text(type, h.app_type);
    wib::field_text(branch, h.build_branch);
    EXPECT_EQ(std::string(name), std::string(30, 'N'));
    EXPECT_EQ(std::string(type), std::string(10, 'T'));
    EXPECT_EQ(std::string(branch), std::string(10, 'B'));
}

TEST(AppInfo, WritersRoundTripBothLayouts)
{
    for (int hv : {1, 2}) {
        AppImage spec;
        spec.header_version = hv;
        auto img = make_app_image(spec);
        // The filler shows an overrun: the byte right after the header must still be 0xEE once the
        // writer is done.
        std::vector<uint8_t> out(img.size(), 0xEE);
        size_t header;
        if (hv == 1) {
            wib::write_app_info_v1(out.data(), wib::read_app_info_v1(img.data()));
            header = sizeof(app_info_v1_t);
        } else {
            wib::write_app_info_v2(out.data(), wib::read_app_info_v2(img.data()));
            header = sizeof(app_info_v2_t);
        }
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + header),
                  std::vector<uint8_t>(img.begin(), img.begin() + header))
            << "version " << hv;
        EXPECT_EQ(out[header], 0xEE) << "writes past the header, version " << hv;
    }
}

} // namespace
