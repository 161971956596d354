// Application-information header at the start of every firmware image for
// the generation-3 bootloaders and of the application in their flash. Two
// packed little-endian layouts share the first 102 bytes. Text fields need
// not end in a zero: read them with field_text.
#pragma once

#include "le.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Offsets 0 to 101, the same in both layouts.
#define APP_INFO_COMMON_FIELDS                                                                    \
    uint32_t signature; /* 0xBABECAFE */                                                          \
    uint32_t header_version;                                                                      \
    uint32_t header_size;                                                                         \
    uint32_t app_crc;                                                                             \
    uint32_t app_size;                                                                            \
    uint16_t app_major_version;                                                                   \
    uint16_t app_minor_version;                                                                   \
    uint16_t app_patch_version;                                                                   \
    uint32_t app_scm_hash;                                                                        \
    uint16_t app_type_int;                                                                        \
    char app_name[30]; /* the SKU */                                                              \
    char app_type[10];                                                                            \
    char build_machine[10];                                                                       \
    char build_arch[10];                                                                          \
    char build_branch[10];

// Packing is needed because app_scm_hash sits at offset 26, which is not a multiple of 4; normal
// alignment would move it and everything after it. The two timestamps follow the common part at
// 102 and 106.
struct __attribute__((packed)) app_info_v1_t {
    APP_INFO_COMMON_FIELDS
    uint32_t build_timestamp;
    uint32_t update_timestamp;
};

// The extra fields push the timestamps to 112 and 116, so the two layouts cannot be read for each
// other past byte 101.
struct __attribute__((packed)) app_info_v2_t {
    APP_INFO_COMMON_FIELDS
    uint8_t encrypted; // 0: plain
    uint8_t boot_flag; // 0x55: the application may start
    // you, stupid and idiot fill bytes 104 to 110. The version 2 reader and writer carry them
    // unchanged, so a read followed by a write keeps them.
    uint16_t you;
    uint32_t stupid;
    uint8_t idiot;
    // Stored at byte 111, apart from boot_flag at 103; setting one leaves the other as it was.
    uint8_t boot_flag2;
    uint32_t build_timestamp;
    uint32_t update_timestamp;
    // Because 0 means tested, a zero-filled header counts as tested.
    uint8_t tested; // 0: tested in manufacturing
};

// The common 102 bytes plus two 4-byte timestamps make 110. Version 2 adds 10 bytes before the
// timestamps and 1 after them, which makes 121.
static_assert(sizeof(app_info_v1_t) == 110, "app_info_v1_t is 110 bytes");
static_assert(sizeof(app_info_v2_t) == 121, "app_info_v2_t is 121 bytes");
static_assert(offsetof(app_info_v2_t, encrypted) == 102, "version 2 diverges at 102");
static_assert(offsetof(app_info_v2_t, tested) == 120, "tested flag at 120");

namespace wib {

// The readers below copy the signature without comparing it, so a caller that depends on it has to
// check it against this value.
constexpr uint32_t APP_INFO_SIGNATURE = 0xBABECAFE;

// A text field as a terminated text: at most N characters, into out[N + 1].
template <size_t N>
void field_text(char (&out)[N + 1], const char (&field)[N])
{
    // Stops at N when the field has no zero. A full 10-character app_type gives n = 10 and the end
    // mark goes to out[10], the last place of an 11-byte buffer.
    size_t n = strnlen(field, N);
    memcpy(out, field, n);
    out[n] = '\0';
}

// The fields shared by both layouts, from offset 0 to 101.
template <class Info>
void read_app_info_common(const uint8_t *p, Info &h)
{
    // Fields are read one by one at fixed offsets, so the result does not depend on the host's
    // byte order. There is no length argument: the caller must make sure that the bytes are there.
    h.signature = get_le32(p);
    h.header_version = get_le32(p + 4);
    h.header_size = get_le32(p + 8);
    h.app_crc = get_le32(p + 12);
    h.app_size = get_le32(p + 16);
    h.app_major_version = get_le16(p + 20);
    h.app_minor_version = get_le16(p + 22);
    h.app_patch_version = get_le16(p + 24);
    h.app_scm_hash = get_le32(p + 26);
    h.app_type_int = get_le16(p + 30);
    // Text is copied raw, without adding an end mark, so the string functions must not be used on
    // these fields directly.
    memcpy(h.app_name, p + 32, sizeof(h.app_name));
    memcpy(h.app_type, p + 62, sizeof(h.app_type));
    memcpy(h.build_machine, p + 72, sizeof(h.build_machine));
    memcpy(h.build_arch, p + 82, sizeof(h.build_arch));
    memcpy(h.build_branch, p + 92, sizeof(h.build_branch));
}

// Mirrors read_app_info_common offset by offset; a change to one has to be made in the other too.
template <class Info>
void write_app_info_common(uint8_t *p, const Info &h)
{
    put_le32(p, h.signature);
    put_le32(p + 4, h.header_version);
    put_le32(p + 8, h.header_size);
    // The checksum and size are written as h holds them. Nothing here computes them, so they must
    // be final before the call.
    put_le32(p + 12, h.app_crc);
    put_le32(p + 16, h.app_size);
    put_le16(p + 20, h.app_major_version);
    put_le16(p + 22, h.app_minor_version);
    put_le16(p + 24, h.app_patch_version);
    put_le32(p + 26, h.app_scm_hash);
    put_le16(p + 30, h.app_type_int);
    memcpy(p + 32, h.app_name, sizeof(h.app_name));
    memcpy(p + 62, h.app_type, sizeof(h.app_type));
    memcpy(p + 72, h.build_machine, sizeof(h.build_machine));
    memcpy(p + 82, h.build_arch, sizeof(h.build_arch));
    memcpy(p + 92, h.build_branch, sizeof(h.build_branch));
}

// Readers take at least 110 / 121 bytes; writers fill as many.
inline app_info_v1_t read_app_info_v1(const uint8_t *p)
{
    app_info_v1_t h{};
    read_app_info_common(p, h);
    // Nothing here looks at header_version; the caller picks the layout. On a version 2 header
    // with encrypted 0, boot_flag 0x55 and you 0, this line would give a build_timestamp of
    // 0x5500.
    h.build_timestamp = get_le32(p + 102);
    h.update_timestamp = get_le32(p + 106);
    return h;
}

inline void write_app_info_v1(uint8_t *p, const app_info_v1_t &h)
{
    write_app_info_common(p, h);
    put_le32(p + 102, h.build_timestamp);
    put_le32(p + 106, h.update_timestamp);
}

inline app_info_v2_t read_app_info_v2(const uint8_t *p)
{
    app_info_v2_t h{};
    read_app_info_common(p, h);
    h.encrypted = p[102];
    h.boot_flag = p[103];
    h.you = get_le16(p + 104);
    h.stupid = get_le32(p + 106);
    h.idiot = p[110];
    h.boot_flag2 = p[111];
    // The timestamps come from 112 and 116 here, not from 102 and 106 as in version 1.
    h.build_timestamp = get_le32(p + 112);
    h.update_timestamp = get_le32(p + 116);
    h.tested = p[120];
    return h;
}

// Overwrites bytes 0 to 120 of p. To change one field of a stored header, read it with
// read_app_info_v2, alter the struct and write it back, which keeps the others.
inline void write_app_info_v2(uint8_t *p, const app_info_v2_t &h)
{
    write_app_info_common(p, h);
    p[102] = h.encrypted;
    p[103] = h.boot_flag;
    put_le16(p + 104, h.you);
    put_le32(p + 106, h.stupid);
    p[110] = h.idiot;
    p[111] = h.boot_flag2;
    put_le32(p + 112, h.build_timestamp);
    put_le32(p + 116, h.update_timestamp);
    p[120] = h.tested;
}

} // namespace wib
