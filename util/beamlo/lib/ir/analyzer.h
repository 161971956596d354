// First stage of the recogniser: analysers, one per protocol family, score
// each duration of a frame against the durations their family would send
// there. Analysers that stray too far are dropped; at the end of the frame
// the one with the smallest error names the protocol.
#pragma once

#include "ir_types.h"

#include <cstdint>

// Repeat state of the analysers that recognise repeat frames.
struct nec_data_t {
    uint8_t was_nec;          // 2 after a win, counted down by each reset
    uint8_t prev_edges_count; // durations of the last full frame
};

struct IR_PROTOCOL_ANALYZER;
typedef void (*analyze_fn)(uint16_t duration, ir_t *ir, IR_PROTOCOL_ANALYZER *a);
typedef rc_proto (*finish_fn)(uint16_t ticks, ir_t *ir, IR_PROTOCOL_ANALYZER *a);
typedef void (*reset_fn)(IR_PROTOCOL_ANALYZER *a);

struct IR_PROTOCOL_ANALYZER {
    const char *name;
    analyze_fn analyze;
    finish_fn finish; // null: names no protocol
    reset_fn reset;   // may be null
    nec_data_t *priv; // repeat state (kept between frames), or null
    uint16_t acc;     // accumulated error of the current frame
    uint8_t result;
};

// Scores one duration; ir->count holds its position.
uint8_t analyze_edge(uint16_t ticks, ir_t *ir);
// The protocol of the best analyser; ir->count holds the number of durations.
rc_proto analyze_finish(uint16_t ticks, ir_t *ir);
// Prepares for the next frame; analysers dropped in this one move to the end.
void reset_analyzer(void);
// Analyses a whole list (positions counted from 1).
rc_proto analyze_protocol(uint16_t *buf, uint16_t len);
void print_all_analyzers(void);

// Back to the start-up state: registration order, no errors, no repeat state.
void restart_analyzers(void);
