// Key-name table of firmware 0.x to 3.x: a word or character to a usage and
// a modifier, with the marker keys 0x66-0x68 for reports 2-4.
#pragma once

#include <cstddef>
#include <cstdint>

namespace keys_v1 {
struct key_table {
    char opt[25];    // the word, "-" for a single character
    uint8_t ascii;   // the character
    uint8_t key_mod; // modifier byte
    uint8_t usb_hid; // key byte
};
extern const key_table key_table_p[137];
} // namespace keys_v1

// Character lookup. 1 found, 0 missing; keyReport[0] = usage, [1] = modifier.
int translate_v1(int key, int *keyReport);

// Word lookup. 1 found, -22 missing; keyReport as above.
int translate_word_v1(const char *word, int *keyReport);

// Prints the stored keys of a version-1 image of `size` bytes. Returns 0.
int translate_mem_v1(const uint8_t *buffer, size_t size);
