// Sharp: 264 marks, 792 or 1848 spaces; repeats come 36 to 50 ms apart.
#include "repeat.h"

#include <logging.h>

namespace {

constexpr uint16_t SHARP_MARK = 264;
constexpr uint16_t SHARP_ZERO = 3 * SHARP_MARK; // 792
constexpr uint16_t SHARP_ONE = 7 * SHARP_MARK;  // 1848

nec_data_t sharp_state; // kept between frames: repeat recognition

void sharp_analyze(uint16_t d, ir_t *ir, IR_PROTOCOL_ANALYZER *a)
{
    uint16_t expected;
    // Position 1 must be the long space. Elsewhere the length alone decides, not the parity: 528
    // and 1320 are the midpoints between neighbouring lengths, so 500 is scored as a mark and adds
    // 236.
    if (ir->count == 1)
        expected = SHARP_ONE;
    else if (d < 528)
        expected = SHARP_MARK;
    else
        expected = nearest(d, 1320, SHARP_ZERO, SHARP_ONE);
    add_error(a, d, expected);
}

rc_proto sharp_finish(uint16_t, ir_t *ir, IR_PROTOCOL_ANALYZER *a)
{
    // The time is checked against the previous win before note_win stores this one.
    if (note_win(a, ir, te_within(ir, a->priv, 36, 50)))
        LOG_D("sharp [R]\n");
    else
        LOG_D("sharp\n");
    return RC_PROTO_SHARP;
}

} // namespace

IR_PROTOCOL_ANALYZER sharp_analyzer = {"sharp", sharp_analyze, sharp_finish, repeat_reset,
                                       &sharp_state, 0, 0};
