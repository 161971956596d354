// Configuration images and backup files: validation of both versions, the
// version-2 checksum and the conversion of a version-1 image to version 2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// 1 when `buf` is a version-1 image: its big-endian size word equals `len`
// and it is 5 to 1023 bytes long; else -1.
int valid_v1_config(unsigned char *buf, size_t len);

// 1 when `buf` is a valid version-2 image: magic, a length of 28 plus 16 per
// record agreeing with the header's record count, and the checksum; else -1.
int valid_v2_config(unsigned char *buf, size_t len);

// Checksum of a version-2 image of `len` (at least 16) bytes: crc32_slow from
// 0xFFFFFFFF over every byte from offset 16 to the end.
uint32_t config_crc(const uint8_t *buf, size_t len);

// Converts a version-1 image to a new version-2 image that the caller frees
// with free(); its length goes to *l. Null when `old` holds no records or is
// not made of whole records.
unsigned char *convert_config(unsigned char *old, size_t len, ssize_t *l);
