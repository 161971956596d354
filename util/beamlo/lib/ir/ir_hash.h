// Timing hash: a frame reduced to G (above max_edge), L (long) and S (short)
// symbols, hashed with djb2. Small changes of timing give the same hash.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t ir_hash(const uint16_t *buf, size_t len, uint16_t max_edge);
