/*
 * Builds two kinds of test image in memory, each a byte vector with fixed little-endian fields at
 * its start and a repeatable pattern behind them. An application image takes its fields from an
 * AppImage and carries a CRC of its tail; a raw image has just a short marker with a version.
 */
#include "firmware_image.h"

#include "crc.h"

#include <wib/le.h>

#include <algorithm>
#include <cstring>

namespace fwimage {

// A text field of `width` bytes, zero-filled; a text as long as the field
// keeps no terminating zero.
static void set_text(std::vector<uint8_t> &b, size_t at, size_t width, const std::string &s)
{
    std::fill(b.begin() + at, b.begin() + at + width, 0);
    memcpy(b.data() + at, s.data(), std::min(width, s.size()));
}

std::vector<uint8_t> make_app_image(const AppImage &spec)
{
    // A spec.size below the header length is raised to it, so the fixed offsets below stay inside
    // the buffer.
    const size_t header = spec.header_version == 1 ? 110 : 121;
    std::vector<uint8_t> b(std::max(spec.size, header));
    // The pattern wraps at 256: byte 121 is 850 mod 256 = 82.
    for (size_t i = header; i < b.size(); i++)
        b[i] = static_cast<uint8_t>(i * 7 + 3);
    wib::put_le32(&b[0], 0xBABECAFE);
    wib::put_le32(&b[4], static_cast<uint32_t>(spec.header_version));
    wib::put_le32(&b[8], static_cast<uint32_t>(header));
    wib::put_le32(&b[16], static_cast<uint32_t>(b.size()));
    wib::put_le16(&b[20], spec.major);
    wib::put_le16(&b[22], spec.minor);
    wib::put_le16(&b[24], spec.patch);
    wib::put_le32(&b[26], spec.scm_hash);
    wib::put_le16(&b[30], 0);
    set_text(b, 32, 30, spec.name);
    set_text(b, 62, 10, spec.app_type);
    set_text(b, 72, 10, spec.machine);
    set_text(b, 82, 10, spec.arch);
    set_text(b, 92, 10, spec.branch);
    // The two versions share the layout up to byte 101 and differ from 102 on.
    if (spec.header_version == 1) {
        wib::put_le32(&b[102], spec.build_timestamp);
        wib::put_le32(&b[106], 0);
    } else {
        b[102] = spec.encrypted ? 1 : 0;
        b[103] = spec.boot_flag;
        std::fill(b.begin() + 104, b.begin() + 112, 0);
        wib::put_le32(&b[112], spec.build_timestamp);
        wib::put_le32(&b[116], 0);
        b[120] = spec.tested;
    }
    uint32_t crc = 0xFFFFFFFF;
    // The sum starts past the header, so storing it at offset 12 doesn't alter it. An image of 256
    // bytes or less stores 0xFFFFFFFF.
    if (b.size() > 256)
        crc = crc32_slow(b.data() + 256, static_cast<uint32_t>(b.size() - 256), crc);
    wib::put_le32(&b[12], crc);
    return b;
}

std::vector<uint8_t> make_raw_image(size_t pages, uint16_t major, uint16_t minor, uint16_t patch)
{
    // Zero pages still give one page of 128 bytes, so the marker fits.
    std::vector<uint8_t> b(std::max<size_t>(pages, 1) * 128);
    for (size_t i = 0; i < b.size(); i++)
        b[i] = static_cast<uint8_t>(i * 5 + 1);
    set_text(b, 0, 8, "VYSIMFW");
    wib::put_le16(&b[8], major);
    wib::put_le16(&b[10], minor);
    wib::put_le16(&b[12], patch);
    wib::put_le16(&b[14], 0);
    return b;
}

} // namespace fwimage
