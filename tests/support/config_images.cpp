/*
 * Builds version-1 and version-2 configuration images byte by byte, and derives damaged copies
 * from them. The builders append fields in order through put32, while changes to a finished image
 * go through set32 or at() at fixed offsets. A version-2 image gets its checksum last, because
 * that covers the settings and records behind it. The damaging functions take the image by value,
 * so the caller's copy stays intact.
 */
#include "config_images.h"

#include "crc.h"

namespace fixtures {

static void put32(Bytes &b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

static void set32(Bytes &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

Bytes make_v1(const std::vector<V1Key> &keys, std::array<uint8_t, 3> settings)
{
    // The length counts its own two bytes as well: one key gives 5 + 6 = 11, stored as 00 0B.
    size_t len = 5 + 6 * keys.size();
    Bytes b{static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(len), settings[0], settings[1], settings[2]};
    for (const V1Key &k : keys) {
        put32(b, k.hash);
        b.push_back(k.mod);
        b.push_back(k.key);
    }
    return b;
}

Bytes make_v2(const std::vector<V2Key> &keys, V2Settings settings)
{
    Bytes b;
    put32(b, 0xDEADBEEF);
    b.insert(b.end(), {1, 0, 0, 0}); // major 1, minor 0
    put32(b, static_cast<uint32_t>(keys.size()));
    put32(b, 0); // checksum, below
    put32(b, settings.rom_table);
    put32(b, settings.timing);
    put32(b, settings.general);
    for (const V2Key &k : keys) {
        put32(b, k.hash);
        put32(b, k.te);
        put32(b, k.next);
        b.insert(b.end(), {k.lp, k.report, k.mod, k.key});
    }
    reseal_v2(b);
    return b;
}

void reseal_v2(Bytes &img)
{
    set32(img, 12, crc32_slow(img.data() + 16, static_cast<uint32_t>(img.size() - 16), 0xFFFFFFFF));
}

Bytes v2_bad_crc(Bytes img)
{
    // Byte 20 is the low byte of timing, so the default 15 becomes 14 under the old checksum.
    img.at(20) ^= 0x01;
    return img;
}

Bytes v2_claiming(Bytes img, uint32_t count)
{
    set32(img, 8, count);
    reseal_v2(img);
    return img;
}

Bytes v1_of_length(size_t len)
{
    Bytes b(len, 0);
    return len < 2 ? b : v1_size_word(b, static_cast<uint16_t>(len));
}

Bytes truncated(Bytes img, size_t cut)
{
    img.resize(img.size() - cut);
    return img;
}

Bytes junk_tail(Bytes img, size_t extra)
{
    for (size_t i = 0; i < extra; i++)
        img.push_back(static_cast<uint8_t>(0xA5 + i));
    return img;
}

Bytes v1_size_word(Bytes img, uint16_t size)
{
    img.at(0) = static_cast<uint8_t>(size >> 8);
    img.at(1) = static_cast<uint8_t>(size);
    return img;
}

Bytes v2_truncated(Bytes img, size_t cut)
{
    img = truncated(img, cut);
    // Below 16 bytes the checksum field is incomplete, and the unsigned size minus 16 would wrap.
    if (img.size() >= 16)
        reseal_v2(img);
    return img;
}

Bytes v2_junk_tail(Bytes img, size_t extra)
{
    img = junk_tail(img, extra);
    reseal_v2(img);
    return img;
}

} // namespace fixtures
