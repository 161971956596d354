// Rows and helpers shared by the two key-name tables (translate_v1 for
// firmware 0.x to 3.x, translate_v2 for firmware 4.x).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

// Rows 0 to 124, the same in both tables: X(word, character, modifier, usage).
// Rows 0-90 are single characters of a US keyboard under the word "-"
// (0x02 = left shift); rows 91 on are words with the character '0', which a
// character lookup never reaches since row 15 comes first.
#define KEY_ROWS_SHARED(X)                                                                        \
    X("-", '!', 0x02, 0x1E) X("-", '"', 0x02, 0x34) X("-", '#', 0x02, 0x20)                        \
    X("-", '$', 0x02, 0x21) X("-", '%', 0x02, 0x22) X("-", '&', 0x02, 0x24)                        \
    X("-", '\'', 0x00, 0x34) X("-", '(', 0x02, 0x26) X("-", ')', 0x02, 0x27)                       \
    X("-", '*', 0x02, 0x25) X("-", '+', 0x02, 0x2E) X("-", ',', 0x00, 0x36)                        \
    X("-", '-', 0x00, 0x2D) X("-", '.', 0x00, 0x37) X("-", '/', 0x00, 0x38)                        \
    X("-", '0', 0x00, 0x27) X("-", '1', 0x00, 0x1E) X("-", '2', 0x00, 0x1F)                        \
    X("-", '3', 0x00, 0x20) X("-", '4', 0x00, 0x21) X("-", '5', 0x00, 0x22)                        \
    X("-", '6', 0x00, 0x23) X("-", '7', 0x00, 0x24) X("-", '8', 0x00, 0x25)                        \
    X("-", '9', 0x00, 0x26) X("-", ':', 0x02, 0x33) X("-", ';', 0x00, 0x33)                        \
    X("-", '<', 0x02, 0x36) X("-", '=', 0x00, 0x2E) X("-", '>', 0x02, 0x37)                        \
    X("-", '?', 0x02, 0x38) X("-", '@', 0x02, 0x1F)                                                \
    X("-", 'A', 0x02, 0x04) X("-", 'B', 0x02, 0x05) X("-", 'C', 0x02, 0x06)                        \
    X("-", 'D', 0x02, 0x07) X("-", 'E', 0x02, 0x08) X("-", 'F', 0x02, 0x09)                        \
    X("-", 'G', 0x02, 0x0A) X("-", 'H', 0x02, 0x0B) X("-", 'I', 0x02, 0x0C)                        \
    X("-", 'J', 0x02, 0x0D) X("-", 'L', 0x02, 0x0F) X("-", 'M', 0x02, 0x10)                        \
    X("-", 'N', 0x02, 0x11) X("-", 'O', 0x02, 0x12) X("-", 'P', 0x02, 0x13)                        \
    X("-", 'Q', 0x02, 0x14) X("-", 'R', 0x02, 0x15) X("-", 'S', 0x02, 0x16)                        \
    X("-", 'T', 0x02, 0x17) X("-", 'U', 0x02, 0x18) X("-", 'V', 0x02, 0x19)                        \
    X("-", 'W', 0x02, 0x1A) X("-", 'X', 0x02, 0x1B) X("-", 'Y', 0x02, 0x1C)                        \
    X("-", 'Z', 0x02, 0x1D)                                                                        \
    X("-", 'a', 0x00, 0x04) X("-", 'b', 0x00, 0x05) X("-", 'c', 0x00, 0x06)                        \
    X("-", 'd', 0x00, 0x07) X("-", 'e', 0x00, 0x08) X("-", 'f', 0x00, 0x09)                        \
    X("-", 'g', 0x00, 0x0A) X("-", 'h', 0x00, 0x0B) X("-", 'i', 0x00, 0x0C)                        \
    X("-", 'j', 0x00, 0x0D) X("-", 'l', 0x00, 0x0F) X("-", 'm', 0x00, 0x10)                        \
    X("-", 'n', 0x00, 0x11) X("-", 'o', 0x00, 0x12) X("-", 'p', 0x00, 0x13)                        \
    X("-", 'q', 0x00, 0x14) X("-", 'r', 0x00, 0x15) X("-", 's', 0x00, 0x16)                        \
    X("-", 't', 0x00, 0x17) X("-", 'u', 0x00, 0x18) X("-", 'v', 0x00, 0x19)                        \
    X("-", 'w', 0x00, 0x1A) X("-", 'x', 0x00, 0x1B) X("-", 'y', 0x00, 0x1C)                        \
    X("-", 'z', 0x00, 0x1D)                                                                        \
    X("-", '[', 0x00, 0x2F) X("-", '\\', 0x00, 0x31) X("-", ']', 0x00, 0x30)                       \
    X("-", '^', 0x02, 0x23) X("-", '_', 0x02, 0x2D) X("-", '`', 0x00, 0x35)                        \
    X("-", '{', 0x02, 0x2F) X("-", '|', 0x02, 0x31) X("-", '}', 0x02, 0x30)                        \
    X("return", '0', 0x00, 0x28) X("escape", '0', 0x00, 0x29) X("delete", '0', 0x00, 0x4C)         \
    X("backspace", '0', 0x00, 0x2A) X("tab", '0', 0x00, 0x2B) X("space", '0', 0x00, 0x2C)          \
    X("F1", '0', 0x00, 0x3A) X("F2", '0', 0x00, 0x3B) X("F3", '0', 0x00, 0x3C)                     \
    X("F4", '0', 0x00, 0x3D) X("F5", '0', 0x00, 0x3E) X("F6", '0', 0x00, 0x3F)                     \
    X("F7", '0', 0x00, 0x40) X("F8", '0', 0x00, 0x41) X("F9", '0', 0x00, 0x42)                     \
    X("F10", '0', 0x00, 0x43) X("F11", '0', 0x00, 0x44) X("F12", '0', 0x00, 0x45)                  \
    X("print_screen", '0', 0x00, 0x46) X("scroll", '0', 0x00, 0x47) X("pause", '0', 0x00, 0x48)    \
    X("insert", '0', 0x00, 0x49) X("home", '0', 0x00, 0x4A) X("pageup", '0', 0x00, 0x4B)           \
    X("end", '0', 0x00, 0x4D) X("pagedown", '0', 0x00, 0x4E) X("right", '0', 0x00, 0x4F)           \
    X("left", '0', 0x00, 0x50) X("down", '0', 0x00, 0x51) X("up", '0', 0x00, 0x52)                 \
    X("enter", '0', 0x00, 0x58) X("apostrophe", '0', 0x00, 0x34) X("power", '0', 0x00, 0xFE)       \
    X("wake", '0', 0x00, 0xFF)

constexpr size_t KEY_ROWS_SHARED_COUNT = 125;
constexpr size_t KEY_OPT_SIZE = 25;

// The usage text printed when a key or word is not in the table.
void print_usage(void);

// Names of the set modifier bits in bit order, joined by "+".
void print_modifier(uint8_t mod);

// First row whose character is `c`, or -1.
template <class Row, size_t N>
int search_table_key(const Row (&table)[N], int c)
{
    for (size_t i = 0; i < N; i++)
        if (table[i].ascii == c)
            return static_cast<int>(i);
    return -1;
}

// First row whose word is exactly `word`, or -1.
template <class Row, size_t N>
int search_table_word(const Row (&table)[N], const char *word)
{
    for (size_t i = 0; i < N; i++)
        if (strcmp(table[i].opt, word) == 0)
            return static_cast<int>(i);
    return -1;
}

// Character of the first row with usage `key`; row 0's when none has it.
template <class Row, size_t N>
char char_of_usage(const Row (&table)[N], uint8_t key)
{
    for (size_t i = 0; i < N; i++)
        if (table[i].usb_hid == key)
            return static_cast<char>(table[i].ascii);
    return static_cast<char>(table[0].ascii);
}

// A row's name in a dump: its character for a "-" row, else its word.
template <class Row>
void print_row_name(const Row &row, const char *char_fmt, const char *word_fmt)
{
    if (strcmp(row.opt, "-") == 0)
        printf(char_fmt, row.ascii);
    else
        printf(word_fmt, row.opt);
}
