// Repeat recognition shared by the analysers of protocols with repeat frames.
#pragma once

#include "analyzers.h"

// Marks a repeat frame when this analyser won the previous frame (that frame's
// duration count is known) and is_repeat agrees; otherwise remembers this
// frame's count. Returns 1 for a repeat.
int note_win(IR_PROTOCOL_ANALYZER *a, ir_t *ir, bool is_repeat);
// A frame that came te_min to te_max ms after the analyser's previous win.
bool te_within(const ir_t *ir, const nec_data_t *state, uint16_t te_min, uint16_t te_max);
// Counts the win down; the state survives one following frame.
void repeat_reset(IR_PROTOCOL_ANALYZER *a);
