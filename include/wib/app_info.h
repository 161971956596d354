// Application-information header at the start of a firmware image and of
// the application in a generation-3 bootloader's flash. Packed,
// little-endian; both versions share the first 102 bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "le.h"

enum {
    APP_INFO_SIGNATURE = 0xBABECAFEu,
    APP_INFO_V1_SIZE = 110,
    APP_INFO_V2_SIZE = 121,
    APP_INFO_NAME_SIZE = 30,
    APP_INFO_TEXT_SIZE = 10,
    APP_INFO_BOOT_OK = 0x55,
};

#define APP_INFO_COMMON_FIELDS               \
    uint32_t signature;                      \
    uint32_t header_version;                 \
    uint32_t header_size;                    \
    uint32_t app_crc;                        \
    uint32_t app_size;                       \
    uint16_t app_major_version;              \
    uint16_t app_minor_version;              \
    uint16_t app_patch_version;              \
    uint32_t app_scm_hash;                   \
    uint16_t app_type_int;                   \
    char app_name[APP_INFO_NAME_SIZE];       \
    char app_type[APP_INFO_TEXT_SIZE];       \
    char build_machine[APP_INFO_TEXT_SIZE];  \
    char build_arch[APP_INFO_TEXT_SIZE];     \
    char build_branch[APP_INFO_TEXT_SIZE];

typedef struct __attribute__((packed)) {
    APP_INFO_COMMON_FIELDS
    uint32_t build_timestamp;
    uint32_t update_timestamp;
} app_info_v1_t;

typedef struct __attribute__((packed)) {
    APP_INFO_COMMON_FIELDS
    uint8_t encrypted;
    uint8_t boot_flag;
    uint16_t you;
    uint32_t stupid;
    uint8_t idiot;
    uint8_t boot_flag2;
    uint32_t build_timestamp;
    uint32_t update_timestamp;
    uint8_t tested;
} app_info_v2_t;

#undef APP_INFO_COMMON_FIELDS

#ifdef __cplusplus
static_assert(sizeof(app_info_v1_t) == APP_INFO_V1_SIZE, "app_info_v1_t is 110 bytes");
static_assert(sizeof(app_info_v2_t) == APP_INFO_V2_SIZE, "app_info_v2_t is 121 bytes");
#endif

// The shared first 102 bytes, read into and written from either version.
#define APP_INFO_COMMON_IO(h, p, get32, get16, text)           \
    get32(signature, 0); get32(header_version, 4);             \
    get32(header_size, 8); get32(app_crc, 12);                 \
    get32(app_size, 16); get16(app_major_version, 20);         \
    get16(app_minor_version, 22); get16(app_patch_version, 24); \
    get32(app_scm_hash, 26); get16(app_type_int, 30);          \
    text(app_name, 32); text(app_type, 62);                    \
    text(build_machine, 72); text(build_arch, 82);             \
    text(build_branch, 92);

#define APP_INFO_R32(f, o) h->f = wib_get_le32(p + (o))
#define APP_INFO_R16(f, o) h->f = wib_get_le16(p + (o))
#define APP_INFO_RTXT(f, o) memcpy(h->f, p + (o), sizeof h->f)
#define APP_INFO_W32(f, o) wib_put_le32(p + (o), h->f)
#define APP_INFO_W16(f, o) wib_put_le16(p + (o), h->f)
#define APP_INFO_WTXT(f, o) memcpy(p + (o), h->f, sizeof h->f)

// Signature and header version of a header of at least 8 bytes.
static inline uint32_t app_info_signature(const uint8_t *p) { return wib_get_le32(p); }
static inline uint32_t app_info_version(const uint8_t *p) { return wib_get_le32(p + 4); }

// Readers refuse (-1) a buffer shorter than the header.
static inline int app_info_v1_read(const uint8_t *p, size_t len, app_info_v1_t *h)
{
    if (!p || len < APP_INFO_V1_SIZE)
        return -1;
    APP_INFO_COMMON_IO(h, p, APP_INFO_R32, APP_INFO_R16, APP_INFO_RTXT)
    h->build_timestamp = wib_get_le32(p + 102);
    h->update_timestamp = wib_get_le32(p + 106);
    return 0;
}

static inline int app_info_v2_read(const uint8_t *p, size_t len, app_info_v2_t *h)
{
    if (!p || len < APP_INFO_V2_SIZE)
        return -1;
    APP_INFO_COMMON_IO(h, p, APP_INFO_R32, APP_INFO_R16, APP_INFO_RTXT)
    h->encrypted = p[102];
    h->boot_flag = p[103];
    h->you = wib_get_le16(p + 104);
    h->stupid = wib_get_le32(p + 106);
    h->idiot = p[110];
    h->boot_flag2 = p[111];
    h->build_timestamp = wib_get_le32(p + 112);
    h->update_timestamp = wib_get_le32(p + 116);
    h->tested = p[120];
    return 0;
}

// Writers refuse (-1) a buffer shorter than the header.
static inline int app_info_v1_write(const app_info_v1_t *h, uint8_t *p, size_t len)
{
    if (!p || len < APP_INFO_V1_SIZE)
        return -1;
    APP_INFO_COMMON_IO(h, p, APP_INFO_W32, APP_INFO_W16, APP_INFO_WTXT)
    wib_put_le32(p + 102, h->build_timestamp);
    wib_put_le32(p + 106, h->update_timestamp);
    return 0;
}

static inline int app_info_v2_write(const app_info_v2_t *h, uint8_t *p, size_t len)
{
    if (!p || len < APP_INFO_V2_SIZE)
        return -1;
    APP_INFO_COMMON_IO(h, p, APP_INFO_W32, APP_INFO_W16, APP_INFO_WTXT)
    p[102] = h->encrypted;
    p[103] = h->boot_flag;
    wib_put_le16(p + 104, h->you);
    wib_put_le32(p + 106, h->stupid);
    p[110] = h->idiot;
    p[111] = h->boot_flag2;
    wib_put_le32(p + 112, h->build_timestamp);
    wib_put_le32(p + 116, h->update_timestamp);
    p[120] = h->tested;
    return 0;
}

#undef APP_INFO_R32
#undef APP_INFO_R16
#undef APP_INFO_RTXT
#undef APP_INFO_W32
#undef APP_INFO_W16
#undef APP_INFO_WTXT
#undef APP_INFO_COMMON_IO
