// Denon: 264 marks, 792 or 1848 spaces; repeats come 36 to 50 ms apart.
#include "repeat.h"

#include <logging.h>

namespace {

constexpr uint16_t DENON_MARK = 264;
constexpr uint16_t DENON_ZERO = 3 * DENON_MARK; // 792
constexpr uint16_t DENON_ONE = 7 * DENON_MARK;  // 1848

nec_data_t denon_state; // kept between frames: repeat recognition

void denon_analyze(uint16_t d, ir_t *ir, IR_PROTOCOL_ANALYZER *a)
{
    // Position 0 is a mark, so even positions are marks and odd ones spaces. 1320 is midway
    // between the two spaces: 1400 is scored against 1848 and adds 448.
    const uint16_t expected =
        ir->count % 2 == 0 ? DENON_MARK : (d > 1320 ? DENON_ONE : DENON_ZERO);
    add_error(a, d, expected);
}

rc_proto denon_finish(uint16_t, ir_t *ir, IR_PROTOCOL_ANALYZER *a)
{
    // te_within is evaluated first, on the state of the previous win, before note_win renews it.
    if (note_win(a, ir, te_within(ir, a->priv, 36, 50)))
        LOG_D("Denon [R]\n");
    else
        LOG_D("Denon\n");
    return RC_PROTO_DENON;
}

} // namespace

IR_PROTOCOL_ANALYZER denon_analyzer = {"denon", denon_analyze, denon_finish, repeat_reset,
                                       &denon_state, 0, 0};
