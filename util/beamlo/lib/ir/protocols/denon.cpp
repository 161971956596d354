// Denon and Sharp: 15 bits in the spaces (5 address bits, 8 command bits,
// 2 extension bits, each least-significant bit first); the extension names
// the variant.
#include "../ir_hash.h"
#include "bits.h"
#include "handlers.h"

#include <logging.h>

#include <cstdio>

namespace {

constexpr int DENON_FRAME = 31;

bool denon_is_one(uint16_t space)
{
    return space >= 1585 && space <= 2111;
}

struct denon_variant {
    const char *label;
    rc_proto protocol;
    bool inverted; // the command byte is sent inverted
};

// By the two extension bits.
const denon_variant variants[4] = {
    {"DENON{1}", RC_PROTO_DENON, false},
    {"SHARP{1}", RC_PROTO_SHARP, true},
    {"SHARP{2}", RC_PROTO_SHARP, false},
    {"DENON{2}", RC_PROTO_DENON, true},
};

int ir_denon_decode(ir_t *ir, ir_prot *p)
{
    if (ir->count != DENON_FRAME) {
        LOG_E("invalid bit count, expect 31 != %d\n", ir->count);
        p->scancode = 0;
        return 0;
    }
    const uint32_t bits = read_every_other(ir, 1, 29, denon_is_one);
    const uint32_t high = lookup[bits >> 8] & 0x1F;
    const uint32_t low = lookup[(bits >> 2) & 0xFF];
    const denon_variant &v = variants[bits & 3];
    LOG_D("%s\n", v.label);

    const uint32_t scancode = high << 8 | (v.inverted ? 255 - low : low);
    const uint32_t hash = ir_hash(ir->buf, ir->count, IR_HASH_MAX_EDGE);
    printf(":: %-8s :: %-13s - scancode: 0x%08X : 0x%08X\n", "VYREL", v.label, scancode, hash);
    p->protocol = v.protocol;
    p->scancode = scancode;
    return static_cast<int>(scancode);
}

} // namespace

const IR_PROTOCOL_HANDLER denon_handler = {proto_bit(RC_PROTO_SHARP) | proto_bit(RC_PROTO_DENON),
                                           ir_denon_decode, nullptr, nullptr, 38000, 0};
