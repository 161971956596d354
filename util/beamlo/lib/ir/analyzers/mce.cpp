// RC6 mode 6 (MCE): 2664/888 leader, start and mode bits of 444 half-cells,
// the double-width trailer bit, then 444 or 888.
#include "analyzers.h"

#include <logging.h>

namespace {

constexpr uint16_t MCE_UNIT = 444;

void mce_analyze(uint16_t d, ir_t *ir, IR_PROTOCOL_ANALYZER *a)
{
    uint16_t expected;
    switch (ir->count) {
    case 0:
        expected = 6 * MCE_UNIT;
        break;
    case 1:
    case 7:
    case 9:
        expected = 2 * MCE_UNIT;
        break;
    case 2: case 3: case 4: case 5: case 6: case 8:
        expected = MCE_UNIT;
        break;
    default:
        expected = d > 665 ? 2 * MCE_UNIT : MCE_UNIT;
        break;
    }
    add_error(a, d, expected);
}

rc_proto mce_finish(uint16_t, ir_t *, IR_PROTOCOL_ANALYZER *)
{
    LOG_D("mce\n");
    return RC_PROTO_RC6_MCE;
}

} // namespace

IR_PROTOCOL_ANALYZER mce_analyzer = {"mce", mce_analyze, mce_finish, nullptr, nullptr, 0, 0};
