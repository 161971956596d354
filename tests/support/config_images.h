// Builders of configuration images for tests: valid version-1 and version-2
// images and deliberately broken ones. They write every byte from their own
// offsets, not from the library's records.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fixtures {

using Bytes = std::vector<uint8_t>;

struct V1Key {
    uint32_t hash;
    uint8_t mod;
    uint8_t key;
};

// Head {u16 big-endian length, three settings bytes}, then the records.
Bytes make_v1(const std::vector<V1Key> &keys, std::array<uint8_t, 3> settings = {0x36, 0xC0, 0x00});

struct V2Key {
    uint32_t hash;
    uint8_t report = 1;
    uint8_t mod = 0;
    uint8_t key = 0;
    uint32_t te = 130;
    uint32_t next = 0;
    uint8_t lp = 0;
};

struct V2Settings {
    uint32_t rom_table = 0xFFFFFFFF;
    uint32_t timing = 15;
    uint32_t general = 0;
};

// A valid image: magic, format 1.0, the record count and the checksum.
Bytes make_v2(const std::vector<V2Key> &keys, V2Settings settings = {});

// Stores the checksum of bytes 16 to the end, so that only the damage a test
// means to show is wrong.
void reseal_v2(Bytes &img);

// A version-1 head of `len` bytes whose size word says `len`, zeros after it
// (lengths outside what a receiver writes, for the limits).
Bytes v1_of_length(size_t len);

// Broken images of either version, nothing fixed up afterwards.
Bytes truncated(Bytes img, size_t cut);                // last `cut` bytes gone
Bytes junk_tail(Bytes img, size_t extra);              // `extra` bytes appended
Bytes v1_size_word(Bytes img, uint16_t size);          // head's size word replaced

// Broken version-2 images, resealed where the damage is not the checksum.
Bytes v2_bad_crc(Bytes img);                           // a settings byte changed
Bytes v2_claiming(Bytes img, uint32_t count);          // header count changed
Bytes v2_truncated(Bytes img, size_t cut);
Bytes v2_junk_tail(Bytes img, size_t extra);

} // namespace fixtures
