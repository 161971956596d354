/*
 * Translates characters and words into the report, modifier and key of a record for firmware 4.x,
 * and lists the records of a stored configuration. Lookups go from key_table_p through
 * fill_record; the listing decodes each record and lets print_key find its name with
 * search_record. Several words and codes occur more than once in the table, and the first match
 * wins, so row order is part of the behaviour.
 */
#include "translate_v2.h"

#include "key_rows.h"
#include "logging.h"

#include <wib/config_image.h>

#include <cstdio>

namespace keys_v2 {

// The shared rows carry no report number; they all belong to report 1, filled in here.
#define KEY_ROW_V2(word, c, mod, key) {word, static_cast<uint8_t>(c), 1, mod, key},
// Report 2 rows split a 16-bit usage, low byte in the modifier and high byte in the key:
// "media_home" is 0x23, 0x02 for 0x0223. The last four rows repeat earlier words with key 0x68; a
// word lookup stops at the earlier ones, but a stored report 1 record with that key finds its name
// here.
const key_table key_table_p[155] = {
    KEY_ROWS_SHARED(KEY_ROW_V2)
    {"eject", '0', 2, 0xB8, 0x00},
    {"vol_up", '0', 2, 0xE9, 0x00},
    {"vol_down", '0', 2, 0xEA, 0x00},
    {"mute", '0', 2, 0xE2, 0x00},
    {"play/pause", '0', 2, 0xCD, 0x00},
    {"stop", '0', 2, 0xB7, 0x00},
    {"menu_pick", '0', 2, 0x41, 0x00},
    {"menu_up", '0', 2, 0x42, 0x00},
    {"menu_left", '0', 2, 0x44, 0x00},
    {"menu_right", '0', 2, 0x45, 0x00},
    {"menu_down", '0', 2, 0x43, 0x00},
    {"media_select", '0', 2, 0x43, 0x00},
    {"media_home", '0', 2, 0x23, 0x02},
    {"media_back", '0', 2, 0x24, 0x02},
    {"media_forward", '0', 2, 0x25, 0x02},
    {"ac_search", '0', 2, 0x21, 0x02},
    {"rewind", '0', 2, 0xB4, 0x00},
    {"fast_forward", '0', 2, 0xB3, 0x00},
    {"MOVIESEL1", '0', 2, 0xB8, 0x01},
    {"next_track", '0', 2, 0xB5, 0x00},
    {"prev_track", '0', 2, 0xB6, 0x00},
    {"suspend", '0', 3, 0x01, 0x00},
    {"browser_back", '0', 4, 0x80, 0x00},
    {"browser_fwd", '0', 4, 0x40, 0x00},
    {"browser_home", '0', 4, 0x20, 0x00},
    {"MOVIESEL1", '0', 4, 0x10, 0x00},
    {"browser_back", '0', 4, 0x80, 0x68},
    {"browser_fwd", '0', 4, 0x40, 0x68},
    {"browser_home", '0', 4, 0x20, 0x68},
    {"MOVIESEL1", '0', 4, 0x10, 0x68},
};
#undef KEY_ROW_V2
static_assert(sizeof(key_table_p) / sizeof(key_table_p[0]) == KEY_ROWS_SHARED_COUNT + 30,
              "newer table has 155 rows");

} // namespace keys_v2

using keys_v2::key_table_p;
constexpr size_t ROWS = sizeof(key_table_p) / sizeof(key_table_p[0]);

// Fills `r` from a row, or zeroes it and prints the usage text when missing.
static int fill_record(int row, record_t *r)
{
    // The callers log the unknown key before coming here, so the message precedes the usage text.
    // Unlike translate_v1, a missing character gives -22 too.
    if (row < 0) {
        *r = record_t{0, 0, 0};
        print_usage();
        return -22;
    }
    *r = record_t{key_table_p[row].report_id, key_table_p[row].key_mod, key_table_p[row].usb_hid};
    return 1;
}

int translate_v2(int key, record_t *r)
{
    int row = search_table_key(key_table_p, key);
    if (row < 0)
        LOG_E("not a valid keyboard key: %c\n", key);
    return fill_record(row, r);
}

int translate_word_v2(const char *word, record_t *r)
{
    int row = search_table_word(key_table_p, word);
    if (row < 0)
        LOG_E("not a valid keyboard key: %s\n", word);
    return fill_record(row, r);
}

// Row naming a stored record: report 1 by modifier and key, other reports
// by report and modifier only. -1 when none.
static int search_record(const ir_pattern_t &p)
{
    for (size_t i = 0; i < ROWS; i++) {
        const keys_v2::key_table &t = key_table_p[i];
        // Report 1 compares the key but not the row's report, which lets it match the 0x68 rows.
        // For report 4, modifier 0x80 is "browser_back" whatever the key byte holds.
        bool hit = p.report_id == 1 ? t.key_mod == p.modifier && t.usb_hid == p.key
                                    : t.report_id == p.report_id && t.key_mod == p.modifier;
        if (hit)
            return static_cast<int>(i);
    }
    return -1;
}

static void print_key(const ir_pattern_t &p)
{
    int row = search_record(p);
    if (row > 0) {
        print_row_name(key_table_p[row], "%c\n", "%s\n");
    } else if (p.report_id == 2 && row < 0) {
        // An unnamed report 2 usage is put together again from its halves: modifier 0x92 with key
        // 0x01 prints 0x192.
        printf("0x%02X\n", p.modifier + 256 * p.key);
    } else {
        print_modifier(p.modifier);
        // The character comes from the first row with this usage, whatever its modifier, so key
        // 0x04 shows as 'A'.
        printf("%-2c\n", char_of_usage(key_table_p, p.key));
    }
}

int translate_mem_v2(const uint8_t *buffer, size_t len)
{
    printf("\n");
    printf("Recorded Keys:\n");
    printf("Index  hash       IK   ID  key\n");
    printf("-----  --------   ---  --  ------------\n");
    // The header is read only when the buffer is long enough to hold one; otherwise the claimed
    // size is 0.
    uint32_t claimed = len >= sizeof(header_t) ? wib::read_header(buffer).size : 0;
    // The count takes both the real length and the size the header claims, and it alone bounds the
    // reads in the loop.
    size_t count = wib::config_records_in(len, claimed);
    for (size_t i = 0; i < count; i++) {
        ir_pattern_t p = wib::read_pattern(buffer + wib::CONFIG_RECORDS_OFFSET + i * sizeof(ir_pattern_t));
        printf("%5d  %08X   ", static_cast<int>(i), p.hash);
        printf("%03d  ", static_cast<int>(p.te));
        printf("%02d  ", p.report_id);
        print_key(p);
    }
    return 0;
}
