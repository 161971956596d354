// NEC: 9024/4512 leader (4512/2256 after a win: repeat frame), then 564
// marks with 564 or 1692 spaces.
#include "repeat.h"

#include <logging.h>

namespace {

constexpr uint16_t NEC_UNIT = 564;
constexpr uint16_t NEC_HEADER = 16 * NEC_UNIT;      // 9024
constexpr uint16_t NEC_HEADER_SPACE = 8 * NEC_UNIT; // 4512
constexpr uint16_t NEC_REPEAT_SPACE = 4 * NEC_UNIT; // 2256
constexpr uint16_t NEC_ONE = 3 * NEC_UNIT;          // 1692

nec_data_t nec_state; // kept between frames: repeat recognition

void nec_analyze(uint16_t d, ir_t *ir, IR_PROTOCOL_ANALYZER *a)
{
    uint16_t expected;
    // 6767 is about midway between the two leaders: 6000 is scored against 4512 and adds 1488. The
    // short space is accepted only after a win; otherwise 2256 would add another 2256.
    if (ir->count == 0)
        expected = d > 6767 ? NEC_HEADER : NEC_HEADER_SPACE;
    else if (ir->count == 1)
        expected = a->priv->was_nec && d <= 3383 ? NEC_REPEAT_SPACE : NEC_HEADER_SPACE;
    else
        expected = nearest(d, 1128, NEC_UNIT, NEC_ONE);
    add_error(a, d, expected);
}

rc_proto nec_finish(uint16_t, ir_t *ir, IR_PROTOCOL_ANALYZER *a)
{
    // A repeat has fewer durations than the last full frame. note_win leaves that count alone on a
    // repeat, so several repeats in a row compare with the same full frame.
    const bool repeat = a->priv->was_nec && ir->count < a->priv->prev_edges_count;
    if (note_win(a, ir, repeat))
        LOG_V("nec [r]\n");
    else
        LOG_V("nec\n");
    return RC_PROTO_NEC;
}

} // namespace

IR_PROTOCOL_ANALYZER nec_analyzer = {"NEC", nec_analyze, nec_finish, repeat_reset, &nec_state, 0, 0};
