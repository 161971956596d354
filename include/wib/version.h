// Payload of the "getversion" reply.
//
// [0] u16 major  [2] u16 minor  [4] u16 patch  [6] u32 scm_hash  [10] char type[9]
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "le.h"

enum { VERSION_TYPE_SIZE = 9, VERSION_SIZE = 19 };

typedef struct __attribute__((packed)) {
    uint16_t major_version;
    uint16_t minor_version;
    uint16_t patch_version;
    uint32_t scm_hash;
    char type[VERSION_TYPE_SIZE];
} version_t;

#ifdef __cplusplus
static_assert(sizeof(version_t) == VERSION_SIZE, "version_t is 19 bytes");
#endif

// Reads a version from at least VERSION_SIZE bytes; the type text is
// always terminated, also when the receiver sent nine characters.
static inline void version_read(const uint8_t *p, version_t *v)
{
    v->major_version = wib::get_le16(p);
    v->minor_version = wib::get_le16(p + 2);
    v->patch_version = wib::get_le16(p + 4);
    v->scm_hash = wib::get_le32(p + 6);
    memcpy(v->type, p + 10, VERSION_TYPE_SIZE);
    v->type[VERSION_TYPE_SIZE - 1] = '\0';
}

static inline void version_write(const version_t *v, uint8_t *p)
{
    wib::put_le16(p, v->major_version);
    wib::put_le16(p + 2, v->minor_version);
    wib::put_le16(p + 4, v->patch_version);
    wib::put_le32(p + 6, v->scm_hash);
    memcpy(p + 10, v->type, VERSION_TYPE_SIZE);
}
