// Firmware image builders for the tests (tools/firmware_gen).
#pragma once

#include "firmware_image.h"

namespace fixtures {

using fwimage::AppImage;
using fwimage::make_app_image;
using fwimage::make_raw_image;

// Damaged copies of an image: one byte changed, cut to n bytes, n bytes
// of 0xFF added.
inline std::vector<uint8_t> with(std::vector<uint8_t> img, size_t at, uint8_t value)
{
    img.at(at) = value;
    return img;
}

inline std::vector<uint8_t> prefix(std::vector<uint8_t> img, size_t n)
{
    img.resize(n);
    return img;
}

inline std::vector<uint8_t> longer(std::vector<uint8_t> img, size_t n)
{
    img.resize(img.size() + n, 0xFF);
    return img;
}

} // namespace fixtures
