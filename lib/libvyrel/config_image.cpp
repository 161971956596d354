/*
 * Decides whether a buffer holds a configuration image of either version, and rebuilds a version-1
 * image as a version-2 one. The validators only read the buffer and report 1 or -1. The converter
 * and the version-2 validator share config_crc, so both work with the same checksum range and
 * seed. No state is kept between calls.
 */
#include "config_image.h"

#include "crc.h"
#include "logging.h"

#include <wib/config_image.h>

#include <cstdlib>
#include <cstring>

using namespace wib;

int valid_v1_config(unsigned char *buf, size_t len)
{
    // The size word takes two bytes, so anything shorter must leave before it is read.
    if (len < 2)
        return -1;
    unsigned size = get_be16(buf);
    if (size != len) {
        LOG_D("size of file: %zu does not match size in file: %d\n", len, size);
        return -1;
    }
    // An image that is all head and no records passes here; convert_config is what refuses it as
    // empty.
    if (len < CONFIG_V1_HEAD || len >= CONFIG_V1_LIMIT) {
        LOG_D("not a version-1 image: %zu bytes\n", len);
        return -1;
    }
    LOG_I("found the first version of a config file\n");
    return 1;
}

uint32_t config_crc(const uint8_t *buf, size_t len)
{
    // The running value seeds the next piece. An image that ends at or before the start offset
    // skips the loop and yields the seed itself.
    uint32_t crc = 0xFFFFFFFF;
    // crc32_slow counts in 32 bits; feed larger images in pieces.
    for (size_t pos = CONFIG_CRC_START; pos < len;) {
        size_t piece = len - pos < 0x80000000u ? len - pos : 0x80000000u;
        crc = crc32_slow(buf + pos, static_cast<uint32_t>(piece), crc);
        pos += piece;
    }
    return crc;
}

// The record count must fit the length exactly.
static bool v2_length_matches(const header_t &h, size_t len)
{
    // The length test comes first because the unsigned subtraction would wrap on a shorter image.
    // For 60 bytes, 60 - 28 = 32 is two whole records, so the header must say 2.
    if (len < CONFIG_RECORDS_OFFSET || (len - CONFIG_RECORDS_OFFSET) % sizeof(ir_pattern_t))
        return false;
    // Dividing the length, rather than multiplying the stored count, means a huge count cannot
    // overflow into a match.
    return (len - CONFIG_RECORDS_OFFSET) / sizeof(ir_pattern_t) == h.size;
}

int valid_v2_config(unsigned char *buf, size_t len)
{
    // The size test guards both the magic read and read_header below.
    if (len < sizeof(header_t) || get_le32(buf) != CONFIG_MAGIC) {
        LOG_E("not a valid configuration\n");
        return -1;
    }
    header_t h = read_header(buf);
    if (!v2_length_matches(h, len)) {
        LOG_D("image of %zu bytes does not hold %u records\n", len, h.size);
        LOG_E("not a valid configuration\n");
        return -1;
    }
    uint32_t crc = config_crc(buf, len);
    LOG_D("Calculated CRC: 0x%08X\n", crc);
    LOG_D("Header CRC:     0x%08X\n", h.crc);
    if (crc != h.crc) {
        LOG_E("CRC mismatch. Calculated: 0x%08X != Header: 0x%08X\n", crc, h.crc);
        return -1;
    }
    LOG_I("found the second version of a config file\n");
    return 1;
}

// One version-1 record {hash, modifier, key} as a version-2 record. The
// marker keys become reports 2-4 with the usage left in the modifier byte.
static ir_pattern_t convert_record(const uint8_t *rec)
{
    // 130 is the inter-key value that normalisation treats as unset, and report 1 stands unless
    // the key is a marker. A record with modifier 0x02 and key KEY_REPORT3 comes out as report 3,
    // modifier 0x02, key 0.
    ir_pattern_t p{get_le32(rec), 130, 0, 0, 1, rec[4], rec[5]};
    switch (p.key) {
    case KEY_REPORT2: p.report_id = 2; p.key = 0; break;
    case KEY_REPORT3: p.report_id = 3; p.key = 0; break;
    case KEY_REPORT4: p.report_id = 4; p.key = 0; break;
    default: LOG_D("report id: %d\n", p.report_id); break;
    }
    LOG_D("hash: %X\n", p.hash);
    LOG_D("te: %X\n", p.te);
    LOG_D("mod: 0x%X\n", p.modifier);
    LOG_D("key: 0x%X\n", p.key);
    LOG_D("report id: %d\n", p.report_id);
    return p;
}

unsigned char *convert_config(unsigned char *old, size_t len, ssize_t *l)
{
    // Keeps the subtractions below from wrapping.
    if (len < CONFIG_V1_HEAD) {
        LOG_E("configuration file too short: %zu bytes\n", len);
        return nullptr;
    }
    if (len == CONFIG_V1_HEAD) {
        LOG_E("configuration file is empty\n");
        return nullptr;
    }
    if ((len - CONFIG_V1_HEAD) % CONFIG_V1_RECORD) {
        LOG_E("invalid configuration file: len %zu\n", len - CONFIG_V1_HEAD);
        return nullptr;
    }
    size_t keys = (len - CONFIG_V1_HEAD) / CONFIG_V1_RECORD;
    LOG_D("configuration has %d keys\n", static_cast<int>(keys));
    // Two records give 28 + 2 * 16 = 60 bytes, the length v2_length_matches expects for a count of
    // 2.
    size_t size = CONFIG_RECORDS_OFFSET + keys * sizeof(ir_pattern_t);
    *l = static_cast<ssize_t>(size);
    LOG_D("allocating %zd bytes for new config\n", *l);
    auto *img = static_cast<unsigned char *>(malloc(size));
    if (!img) {
        LOG_E("could not allocate memory\n");
        return nullptr;
    }
    // Gives every byte a defined value before the checksum runs over the image.
    memset(img, 0xFF, size);
    write_settings(img + CONFIG_SETTINGS_OFFSET, settings_t{0xFFFFFFFF, 15, 0});
    for (size_t i = 0; i < keys; i++) {
        const uint8_t *rec = old + CONFIG_V1_HEAD + i * CONFIG_V1_RECORD;
        write_pattern(img + CONFIG_RECORDS_OFFSET + i * sizeof(ir_pattern_t), convert_record(rec));
    }
    header_t h{CONFIG_MAGIC, 1, 0, static_cast<uint32_t>(keys), 0};
    write_header(img, h);
    // Settings and records must be in place by now. The header lies before the checksummed range,
    // so writing it again with the result does not invalidate that result.
    h.crc = config_crc(img, size);
    write_header(img, h);
    return img;
}
