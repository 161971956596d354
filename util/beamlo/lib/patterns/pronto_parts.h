// A Pronto code split, with the library's converter, into the two parts the
// tool plays: the once part and the repeat part, each in microseconds and
// without the gap that ends it. Shared by sendir and decode.
#pragma once

#include <pronto.h>

#include <stdint.h>

enum { PRONTO_PART_MAX = 99 }; // durations one part may hold

struct pronto_parts {
    pronto_info_t info;
    uint16_t once[PRONTO_PART_MAX];
    uint32_t once_n;      // durations in once, the gap left out
    uint32_t once_gap_ms; // the gap after the once part
    uint16_t again[PRONTO_PART_MAX];
    uint32_t again_n;
    uint32_t again_gap_ms;
};

// Converts count words. Logs the part sizes ("[D] sendPronto intros: %d",
// "repeats= %d", "khz= %d") and a refused code ("[E] Pronto Hex is
// invalid, ...") under the function name func. Returns PRONTO_OK or the
// converter's PRONTO_ERR_ code; a first word of another type
// (PRONTO_ERR_TYPE) is not logged.
int pronto_to_parts(const uint16_t *words, uint32_t count, const char *func, pronto_parts *parts);
