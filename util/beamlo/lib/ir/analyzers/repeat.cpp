/*
 * Keeps wins alive by a countdown: a win sets 2, its own reset leaves 1 for the next frame, and
 * another reset without a win clears the state and the stored count.
 */
#include "repeat.h"

int note_win(IR_PROTOCOL_ANALYZER *a, ir_t *ir, bool is_repeat)
{
    nec_data_t *state = a->priv;
    int repeat = 0;
    if (is_repeat) {
        ir->repeat = 1;
        repeat = 1;
    } else {
        state->prev_edges_count = ir->count;
    }
    state->was_nec = 2;
    return repeat;
}

bool te_within(const ir_t *ir, const nec_data_t *state, uint16_t te_min, uint16_t te_max)
{
    return state->was_nec && state->prev_edges_count && ir->te >= te_min && ir->te <= te_max;
}

void repeat_reset(IR_PROTOCOL_ANALYZER *a)
{
    nec_data_t *state = a->priv;
    if (state->was_nec && --state->was_nec == 0)
        state->prev_edges_count = 0;
}
