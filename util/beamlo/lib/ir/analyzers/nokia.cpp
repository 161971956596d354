// Nokia: 412/276 leader, then 164 marks; the spaces carry the symbols and
// are not scored.
#include "analyzers.h"

#include <logging.h>

namespace {

constexpr uint16_t NOKIA_LEADER = 412;
constexpr uint16_t NOKIA_LEADER_SPACE = 276;
constexpr uint16_t NOKIA_MARK = 164;

void nokia_analyze(uint16_t d, ir_t *ir, IR_PROTOCOL_ANALYZER *a)
{
    if (ir->count == 0)
        add_error(a, d, NOKIA_LEADER);
    else if (ir->count == 1)
        add_error(a, d, NOKIA_LEADER_SPACE);
    else if (ir->count % 2 == 0)
        add_error(a, d, NOKIA_MARK);
}

rc_proto nokia_finish(uint16_t, ir_t *, IR_PROTOCOL_ANALYZER *)
{
    LOG_V("Nokia\n");
    return RC_PROTO_NOKIA;
}

} // namespace

IR_PROTOCOL_ANALYZER nokia_analyzer = {"nokia", nokia_analyze, nokia_finish, nullptr, nullptr, 0, 0};
