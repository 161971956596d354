// Bitwise checksums, most significant bit first, no reflection, no final XOR.
// crc16_slow and crc32_slow step two places at a time and test the
// second-highest bit: stored configuration images depend on that stepping.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// CRC-8, polynomial 0x07, from 0.
uint8_t crc8_slower(const uint8_t *buf, size_t len);
uint8_t crc8_slow(const uint8_t *data, uint32_t len, uint8_t crc);
uint16_t crc16_slow(const uint8_t *data, uint32_t len, uint16_t crc);
uint32_t crc32_slow(const uint8_t *data, uint32_t len, uint32_t crc);

#ifdef __cplusplus
}
#endif
