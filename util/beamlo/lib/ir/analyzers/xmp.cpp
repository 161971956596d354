// XMP: 210 marks; the spaces carry nibbles and are not scored, except the
// 13800 gap between the two halves.
#include "analyzers.h"

#include <logging.h>

namespace {

constexpr uint16_t XMP_MARK = 210;
constexpr uint16_t XMP_GAP = 13800;
constexpr uint8_t XMP_GAP_POSITION = 17;

void xmp_analyze(uint16_t d, ir_t *ir, IR_PROTOCOL_ANALYZER *a)
{
    if (ir->count % 2 == 0)
        add_error(a, d, XMP_MARK);
    else if (ir->count == XMP_GAP_POSITION)
        add_error(a, d, XMP_GAP);
}

rc_proto xmp_finish(uint16_t, ir_t *, IR_PROTOCOL_ANALYZER *)
{
    LOG_V("xmp\n");
    return RC_PROTO_XMP;
}

} // namespace

IR_PROTOCOL_ANALYZER xmp_analyzer = {"xmp", xmp_analyze, xmp_finish, nullptr, nullptr, 0, 0};
