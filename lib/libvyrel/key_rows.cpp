/*
 * Prints the two pieces of text that both key-name tables need: the usage help for an unknown key,
 * and the names of the modifiers set in a byte.
 */
#include "key_rows.h"

#include <cstdio>

void print_usage(void)
{
    fputs("usage:\n", stdout);
    fputs(" vyrel record 'word'", stdout);
    fputs("Available Options:\t\n", stdout);
    fputs("  escape, return, enter, escape, backspace, delete, \n"
          "  tab, space, F[1-12], printscreen, scroll, pause, \n"
          "  insert, home, pageup, pagedown, end, right, left, \n"
          "  down, up, wake, media keys:\n"
          "  eject, vol_up, vol_down, mute, play/pause, stop, \n"
          "  fastforward, rewind\n",
          stdout);
}

void print_modifier(uint8_t mod)
{
    static const char *const names[8] = {"left_ctrl",  "left_shift",  "left_alt",  "left_cmd",
                                         "right_ctrl", "right_shift", "right_alt", "right_cmd"};
    bool first = true;
    for (int bit = 0; bit < 8; bit++) {
        // Bit 0 is left_ctrl and bit 7 right_cmd: 0x05 prints "left_ctrl+left_alt", and 0 prints
        // nothing.
        if (!(mod & (1u << bit)))
            continue;
        printf("%s%s", first ? "" : "+", names[bit]);
        first = false;
    }
}
