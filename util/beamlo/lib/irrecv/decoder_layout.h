// Fixed frame schemes shared by the decoders: a header, then pairs of
// durations of which one element carries the bit.
#pragma once

#include "irrecv.h"

// Which tolerance a duration is tested with, whatever its true polarity.
enum class Window { Mark, Space };

struct Timing {
    int duration; // 0 ends a header
    Window window;
};

// One element of a bit pair: a bit element tells 1 from 0 by its duration,
// a constant element (zero == 0) only has to match.
struct PairElement {
    Window window;
    int one;
    int zero;
    bool ends_bits; // a mismatch ends the bits instead of rejecting the frame
};

constexpr PairElement constant(Window window, int duration, bool ends_bits = false)
{
    return {window, duration, 0, ends_bits};
}

constexpr PairElement bit(Window window, int one, int zero, bool ends_bits = false)
{
    return {window, one, zero, ends_bits};
}

struct Layout {
    decode_type_t type;
    int rawlen;         // least raw length, or the only one
    bool exact_rawlen;
    Timing header[4];   // from index 1
    int first_pair;     // raw index of the first pair
    PairElement first;
    PairElement second;
    int pairs;          // fixed number of pairs; 0: pairs while below rawlen - tail,
                        // bit count (index reached - 1) / 2
    int tail;
    int min_bits;
    int stop_mark;      // 0: none
};

bool match_window(Window window, int measured, int desired);

void set_result(decode_results *results, decode_type_t type, uint32_t value, int bits);

// Value and bit count of every repeat frame.
constexpr uint32_t REPEAT = 0xFFFFFFFF;
