/*
 * Translates characters and words into a usage and modifier for the older firmware, and lists the
 * keys stored in a version-1 image. Both lookups search key_table_p from the top and pass the row
 * to set_report; the listing searches the same table in reverse, from the stored bytes to a name.
 */
#include "translate_v1.h"

#include "key_rows.h"

#include <wib/config_image.h>
#include <wib/le.h>

#include <cstdio>

namespace keys_v1 {

// Supplies the comma after each row, as KEY_ROWS_SHARED puts none between its entries.
#define KEY_ROW_V1(word, c, mod, key) {word, static_cast<uint8_t>(c), mod, key},
// In the rows after the shared ones the key byte is a marker and the modifier byte holds the
// usage: "vol_up" gives keyReport {0x66, 0xE9}. Order matters, since the first match wins.
const key_table key_table_p[137] = {
    KEY_ROWS_SHARED(KEY_ROW_V1)
    {"eject", '0', 0xB8, 0x66},
    {"vol_up", '0', 0xE9, 0x66},
    {"vol_down", '0', 0xEA, 0x66},
    {"mute", '0', 0xE2, 0x66},
    {"play/pause", '0', 0xCD, 0x66},
    {"stop", '0', 0xB7, 0x66},
    {"rewind", '0', 0xB4, 0x66},
    {"fast_forward", '0', 0xB3, 0x66},
    {"next_track", '0', 0xB5, 0x66},
    {"prev_track", '0', 0xB6, 0x66},
    {"suspend", '0', 0x01, 0x67},
    {"browser_back", '0', 0x80, 0x68},
};
#undef KEY_ROW_V1
static_assert(sizeof(key_table_p) / sizeof(key_table_p[0]) == KEY_ROWS_SHARED_COUNT + 12,
              "older table has 137 rows");

} // namespace keys_v1

using keys_v1::key_table_p;

// Usage and modifier of a row, or zeroes for a missing one.
static bool set_report(int row, int *keyReport)
{
    // A miss overwrites both entries, so the caller's array never keeps an earlier key.
    keyReport[0] = row < 0 ? 0 : key_table_p[row].usb_hid;
    keyReport[1] = row < 0 ? 0 : key_table_p[row].key_mod;
    return row >= 0;
}

int translate_v1(int key, int *keyReport)
{
    if (set_report(search_table_key(key_table_p, key), keyReport))
        return 1;
    fprintf(stderr, "Not a valid keyboard key\n\n");
    print_usage();
    return 0;
}

int translate_word_v1(const char *word, int *keyReport)
{
    if (set_report(search_table_word(key_table_p, word), keyReport))
        return 1;
    fprintf(stderr, "Not a valid word: %s\n\n", word);
    print_usage();
    // A missing character gives 0 but a missing word -22, so compare either result with 1.
    return -22;
}

// First row with this usage and modifier, or -1.
static int search_table(uint8_t key, uint8_t mod)
{
    for (size_t i = 0; i < sizeof(key_table_p) / sizeof(key_table_p[0]); i++)
        if (key_table_p[i].usb_hid == key && key_table_p[i].key_mod == mod)
            return static_cast<int>(i);
    return -1;
}

int translate_mem_v1(const uint8_t *buffer, size_t size)
{
    // An image of just the head holds no records.
    if (size == wib::CONFIG_V1_HEAD) {
        printf("No Keys Found\n");
        return 0;
    }
    printf("\n");
    printf("Recorded Keys:\n");
    printf("Index  hash        key\n");
    printf("-----  ---------   ---\n");
    // Whole records only.
    for (size_t i = 0; wib::CONFIG_V1_HEAD + wib::CONFIG_V1_RECORD * (i + 1) <= size; i++) {
        const uint8_t *rec = buffer + wib::CONFIG_V1_HEAD + wib::CONFIG_V1_RECORD * i;
        uint32_t hash = wib::get_le32(rec);
        uint8_t mod = rec[4], key = rec[5];
        int row = search_table(key, mod);
        if (row > 0) {
            printf("%5d  %X   ", static_cast<int>(i), hash);
            print_row_name(key_table_p[row], " %c\n", " %s\n");
        } else {
            printf("%5d  %X    ", static_cast<int>(i), hash);
            print_modifier(mod);
            // Without a named row for the pair, the modifiers are spelled out and the key is
            // looked up by usage alone: modifier 0x01 with key 0x04 prints "left_ctrl A", as 'A'
            // comes before 'a' in the table.
            printf(" %c\n", char_of_usage(key_table_p, key));
        }
    }
    return 0;
}
