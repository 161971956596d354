/*
 * Pins the byte layout of the images that make_app_image builds by comparing slices of them with
 * literal bytes. Multi-byte fields are little-endian, so FE CA BE BA reads as 0xBABECAFE. The
 * cases cover both header versions and a name wider than its field.
 */
#include "firmware_images.h"
#include "hex_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using fixtures::AppImage;
using fixtures::make_app_image;

namespace {

// The range is not checked: at + n must not pass the end of b.
std::vector<uint8_t> slice(const std::vector<uint8_t> &b, size_t at, size_t n)
{
    return {b.begin() + at, b.begin() + at + n};
}

TEST(AppImage, Version2HeaderBytes)
{
    AppImage spec;
    spec.size = 264;
    auto img = make_app_image(spec);
    ASSERT_EQ(img.size(), 264u);
    // signature, version 2, header size 121, crc over bytes 256-263, size 264
    EXPECT_EQ(slice(img, 0, 20), hex_bytes("FE CA BE BA 02 00 00 00 79 00 00 00 C0 B6 F1 78 08 01 00 00"));
    // version 4.9.8, scm hash, type 0, then the name
    EXPECT_EQ(slice(img, 20, 12), hex_bytes("04 00 09 00 08 00 CD AB 34 12 00 00"));
    // Read as a C string, so the comparison also needs a zero byte after the name.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&img[32])), "Vyrel 2.0 [frint]");
    EXPECT_EQ(img[61], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&img[92])), "master");
    // not encrypted, may start; build time; tested flag erased
    EXPECT_EQ(slice(img, 102, 2), hex_bytes("00 55"));
    EXPECT_EQ(slice(img, 112, 9), hex_bytes("00 F1 53 65 00 00 00 00 FF"));
    EXPECT_EQ(slice(img, 256, 8), hex_bytes("03 0A 11 18 1F 26 2D 34"));
}

TEST(AppImage, Version1HeaderEndsWithTimestamps)
{
    AppImage spec;
    spec.header_version = 1;
    spec.size = 256;
    auto img = make_app_image(spec);
    // 6E is 110, right after the 8-byte time that starts at 102.
    EXPECT_EQ(slice(img, 4, 8), hex_bytes("01 00 00 00 6E 00 00 00"));
    EXPECT_EQ(slice(img, 12, 4), hex_bytes("FF FF FF FF")); // nothing past the header area
    EXPECT_EQ(slice(img, 102, 8), hex_bytes("00 F1 53 65 00 00 00 00"));
}

TEST(AppImage, FullWidthNameKeepsNoTerminator)
{
    AppImage spec;
    // Of the 40 characters, 30 fit into bytes 32 to 61.
    spec.name = std::string(40, 'N');
    auto img = make_app_image(spec);
    EXPECT_EQ(slice(img, 32, 30), std::vector<uint8_t>(30, 'N'));
    EXPECT_EQ(img[62], 'r'); // app_type follows at once
}

} // namespace
