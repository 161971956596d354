// Key-name table of firmware 4.x: a word or character to a whole key triple.
// Report-2 rows hold a 16-bit consumer usage, low byte in the modifier.
#pragma once

#include <wib/record.h>

#include <cstddef>
#include <cstdint>

namespace keys_v2 {
struct key_table {
    char opt[25];      // the word, "-" for a single character
    uint8_t ascii;     // the character
    uint8_t report_id; // HID report 1-4
    uint8_t key_mod;   // modifier byte
    uint8_t usb_hid;   // key byte
};
extern const key_table key_table_p[155];
} // namespace keys_v2

// Character lookup. 1 found, -22 missing (r zeroed).
int translate_v2(int key, record_t *r);

// Word lookup. 1 found, -22 missing (r zeroed).
int translate_word_v2(const char *word, record_t *r);

// Prints the stored keys of a version-2 image of `len` bytes; never reads a
// record beyond `len`, whatever the header's count says. Returns 0.
int translate_mem_v2(const uint8_t *buffer, size_t len);
