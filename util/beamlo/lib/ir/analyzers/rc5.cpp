// RC5: bi-phase with 889 half-cells; two equal half-cells merge into 1778.
#include "analyzers.h"

#include <logging.h>

namespace {

constexpr uint16_t RC5_UNIT = 889;

void rc5_analyze(uint16_t d, ir_t *ir, IR_PROTOCOL_ANALYZER *a)
{
    // 1332 is about midway between one and two half-cells. The first duration is scored as one
    // half-cell whatever its length, so 1778 there adds 889.
    const uint16_t expected = ir->count == 0 ? RC5_UNIT : (d <= 1332 ? RC5_UNIT : 2 * RC5_UNIT);
    add_error(a, d, expected);
}

rc_proto rc5_finish(uint16_t, ir_t *, IR_PROTOCOL_ANALYZER *)
{
    LOG_D("rc5\n");
    return RC_PROTO_RC5;
}

} // namespace

IR_PROTOCOL_ANALYZER rc5_analyzer = {"rc5", rc5_analyze, rc5_finish, nullptr, nullptr, 0, 0};
