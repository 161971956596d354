// Ortek: 1920 leader, then bi-phase cells of 480 and 960; repeats come 44 to
// 52 ms apart.
#include "repeat.h"

#include <logging.h>

namespace {

constexpr uint16_t ORTEK_UNIT = 480;

nec_data_t ortek_state; // kept between frames: repeat recognition

void ortek_analyze(uint16_t d, ir_t *ir, IR_PROTOCOL_ANALYZER *a)
{
    const uint16_t expected =
        ir->count == 0 ? 4 * ORTEK_UNIT : nearest(d, 720, ORTEK_UNIT, 2 * ORTEK_UNIT);
    add_error(a, d, expected);
}

rc_proto ortek_finish(uint16_t, ir_t *ir, IR_PROTOCOL_ANALYZER *a)
{
    if (note_win(a, ir, te_within(ir, a->priv, 44, 52)))
        LOG_D("ortek [R]\n");
    else
        LOG_D("ortek\n");
    return RC_PROTO_ORTEK;
}

} // namespace

IR_PROTOCOL_ANALYZER ortek_analyzer = {"ortek", ortek_analyze, ortek_finish, repeat_reset,
                                       &ortek_state, 0, 0};
