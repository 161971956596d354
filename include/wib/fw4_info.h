// Replies of the firmware 4.5 information commands (little-endian, packed).
//
// "versionx": [0] char branch[13]  [13] char dirty[13], each NUL-terminated
// "irhist":   [0] u32 last_hash, the hash of the last IR signal seen
#pragma once

#include <stdint.h>

enum { VERSIONX_TEXT_SIZE = 13, VERSIONX_SIZE = 26, IR_INFO_SIZE = 4 };

typedef struct __attribute__((packed)) {
    char branch[VERSIONX_TEXT_SIZE];
    char dirty[VERSIONX_TEXT_SIZE];
} versionx_t;

typedef struct __attribute__((packed)) {
    uint32_t last_hash;
} ir_info_t;

#ifdef __cplusplus
static_assert(sizeof(versionx_t) == VERSIONX_SIZE, "versionx_t is 26 bytes");
static_assert(sizeof(ir_info_t) == IR_INFO_SIZE, "ir_info_t is 4 bytes");
#endif
