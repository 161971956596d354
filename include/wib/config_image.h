// Version-2 configuration image of firmware 4.x, also the backup-file format:
// header_t, settings_t, then one ir_pattern_t per stored button, packed and
// little-endian. The structs hold host values; the readers and writers below
// convert them from and to the image bytes.
#pragma once

#include "le.h"

#include <cstddef>
#include <cstdint>

struct __attribute__((packed)) header_t {
    uint32_t magic;
    uint16_t major;
    uint16_t minor;
    uint32_t size; // number of ir_pattern_t records that follow
    uint32_t crc;  // crc32_slow of every byte from offset 16 to the end
};

struct __attribute__((packed)) settings_t {
    uint32_t rom_table;
    uint32_t timing;
    uint32_t general;
};

struct __attribute__((packed)) ir_pattern_t {
    uint32_t hash;
    uint32_t te; // inter-key delay, the dump's "IK"
    uint32_t next;
    uint8_t lp;
    uint8_t report_id;
    uint8_t modifier;
    uint8_t key;
};

static_assert(sizeof(header_t) == 16, "header_t is 16 bytes");
static_assert(sizeof(settings_t) == 12, "settings_t is 12 bytes");
static_assert(sizeof(ir_pattern_t) == 16, "ir_pattern_t is 16 bytes");

namespace wib {

constexpr uint32_t CONFIG_MAGIC = 0xDEADBEEF;
constexpr size_t CONFIG_SETTINGS_OFFSET = sizeof(header_t);
constexpr size_t CONFIG_RECORDS_OFFSET = sizeof(header_t) + sizeof(settings_t);
// The checksum covers the settings and the records.
constexpr size_t CONFIG_CRC_START = sizeof(header_t);

inline header_t read_header(const uint8_t *p)
{
    return header_t{get_le32(p), get_le16(p + 4), get_le16(p + 6), get_le32(p + 8),
                    get_le32(p + 12)};
}

inline void write_header(uint8_t *p, const header_t &h)
{
    put_le32(p, h.magic);
    put_le16(p + 4, h.major);
    put_le16(p + 6, h.minor);
    put_le32(p + 8, h.size);
    put_le32(p + 12, h.crc);
}

inline settings_t read_settings(const uint8_t *p)
{
    return settings_t{get_le32(p), get_le32(p + 4), get_le32(p + 8)};
}

inline void write_settings(uint8_t *p, const settings_t &s)
{
    put_le32(p, s.rom_table);
    put_le32(p + 4, s.timing);
    put_le32(p + 8, s.general);
}

inline ir_pattern_t read_pattern(const uint8_t *p)
{
    return ir_pattern_t{get_le32(p), get_le32(p + 4), get_le32(p + 8), p[12], p[13], p[14], p[15]};
}

inline void write_pattern(uint8_t *p, const ir_pattern_t &r)
{
    put_le32(p, r.hash);
    put_le32(p + 4, r.te);
    put_le32(p + 8, r.next);
    p[12] = r.lp;
    p[13] = r.report_id;
    p[14] = r.modifier;
    p[15] = r.key;
}

// Version-1 image (configuration memory of firmware 0.x to 3.x): a 5-byte
// head {u16 size, big-endian, the image's length; 3 settings bytes}, then
// 6-byte records {u32 hash, little-endian; u8 modifier; u8 key}.
constexpr size_t CONFIG_V1_HEAD = 5;
constexpr size_t CONFIG_V1_RECORD = 6;
constexpr size_t CONFIG_V1_LIMIT = 1024; // size of the configuration memory
// Marker keys of a version-1 record for HID reports 2, 3 and 4.
constexpr uint8_t KEY_REPORT2 = 0x66;
constexpr uint8_t KEY_REPORT3 = 0x67;
constexpr uint8_t KEY_REPORT4 = 0x68;

// Records that an image of `len` bytes really holds, whatever its header says.
inline size_t config_records_in(size_t len, uint32_t claimed)
{
    if (len < CONFIG_RECORDS_OFFSET)
        return 0;
    size_t room = (len - CONFIG_RECORDS_OFFSET) / sizeof(ir_pattern_t);
    return claimed < room ? claimed : room;
}

} // namespace wib
