// Sony: 2400 leader, 600 spaces, marks of 600 (0) or 1200 (1).
#include "analyzers.h"

#include <logging.h>

namespace {

constexpr uint16_t SONY_UNIT = 600;

// ir->count is the position of d in the frame, not a length, while edges are fed in; after the
// leader at 0, odd positions are spaces.
void sony_analyze(uint16_t d, ir_t *ir, IR_PROTOCOL_ANALYZER *a)
{
    uint16_t expected;
    if (ir->count == 0)
        expected = 4 * SONY_UNIT;
    else if (ir->count % 2 == 1)
        expected = SONY_UNIT;
    else
        expected = nearest(d, 900, SONY_UNIT, 2 * SONY_UNIT);
    add_error(a, d, expected);
}

// Names SONY12 for any length; the handler tells 12, 15 and 20 bits apart from the count.
rc_proto sony_finish(uint16_t, ir_t *, IR_PROTOCOL_ANALYZER *)
{
    LOG_D("sony\n");
    return RC_PROTO_SONY12;
}

} // namespace

IR_PROTOCOL_ANALYZER sony_analyzer = {"sony", sony_analyze, sony_finish, nullptr, nullptr, 0, 0};
