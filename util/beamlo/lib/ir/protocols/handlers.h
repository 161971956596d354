// The protocol handlers, registered in protocols.cpp.
#pragma once

#include "../protocols.h"

// A const object is local to its file by default; these extern declarations, included where the
// handlers are defined, let protocols.cpp link to them.
extern const IR_PROTOCOL_HANDLER tdc_handler;
extern const IR_PROTOCOL_HANDLER nokia_handler;
extern const IR_PROTOCOL_HANDLER vyrel_handler;
extern const IR_PROTOCOL_HANDLER rc6_handler;
extern const IR_PROTOCOL_HANDLER rc5_handler;
extern const IR_PROTOCOL_HANDLER nec_handler;
extern const IR_PROTOCOL_HANDLER denon_handler;
extern const IR_PROTOCOL_HANDLER sony_handler;
extern const IR_PROTOCOL_HANDLER xmp_handler;

// The 1 must be 64 bits wide, as protocol values go up to 33.
constexpr uint64_t proto_bit(rc_proto protocol)
{
    return uint64_t{1} << protocol;
}
