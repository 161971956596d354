// TDC: bi-phase with 315 half-cells; two equal half-cells merge into 630.
#include "analyzers.h"

#include <logging.h>

namespace {

constexpr uint16_t TDC_UNIT = 315;

void tdc_analyze(uint16_t d, ir_t *ir, IR_PROTOCOL_ANALYZER *a)
{
    // The first duration is held to one half-cell. Later ones split halfway between 315 and 630:
    // 472 is scored against 315, 473 against 630.
    const uint16_t expected = ir->count == 0 ? TDC_UNIT : (d > 472 ? 2 * TDC_UNIT : TDC_UNIT);
    add_error(a, d, expected);
}

rc_proto tdc_finish(uint16_t, ir_t *, IR_PROTOCOL_ANALYZER *)
{
    LOG_D("TDC\n");
    return RC_PROTO_TDC;
}

} // namespace

IR_PROTOCOL_ANALYZER tdc_analyzer = {"TDC", tdc_analyze, tdc_finish, nullptr, nullptr, 0, 0};
