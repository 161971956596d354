// The receiver's own protocol: 4900 leader, 840 marks up to position 16, a
// 4480 mark at position 18; spaces and the bi-phase tail are not scored.
#include "analyzers.h"

#include <logging.h>

namespace {

constexpr uint16_t VYREL_LEADER = 4900;
constexpr uint16_t VYREL_MARK = 840;
constexpr uint16_t VYREL_SYNC = 4480;

void vyrel_analyze(uint16_t d, ir_t *ir, IR_PROTOCOL_ANALYZER *a)
{
    if (ir->count == 0)
        add_error(a, d, VYREL_LEADER);
    else if (ir->count % 2 == 1)
        return;
    else if (ir->count <= 16)
        add_error(a, d, VYREL_MARK);
    else if (ir->count == 18)
        add_error(a, d, VYREL_SYNC);
}

rc_proto vyrel_finish(uint16_t, ir_t *, IR_PROTOCOL_ANALYZER *)
{
    LOG_D("vyrel\n");
    return RC_PROTO_VYREL;
}

} // namespace

IR_PROTOCOL_ANALYZER vyrel_analyzer = {"vyrel", vyrel_analyze, vyrel_finish, nullptr, nullptr, 0, 0};
