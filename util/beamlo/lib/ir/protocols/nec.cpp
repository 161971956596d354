// NEC: 32 bits in the spaces after the leader, four bytes sent
// least-significant bit first; a 3-duration frame is a repeat.
#include "bits.h"
#include "handlers.h"

#include <logging.h>

#include <cstdio>

namespace {

// Leader mark and space, 32 mark and space pairs, and a closing mark: 2 + 64 + 1. The data spaces
// are thus at 3, 5, ... 65.
constexpr int NEC_FRAME = 67;
constexpr int NEC_REPEAT_FRAME = 3;
constexpr uint8_t APPLE_ADR2 = 0x87;

bool nec_is_one(uint16_t space)
{
    return space >= 1129;
}

int ir_nec_decode(ir_t *ir, ir_prot *p)
{
    // A repeat carries no code, so p is left as the caller passed it.
    if (ir->count == NEC_REPEAT_FRAME) {
        printf("NEC Repeat\n");
        return 0;
    }
    if (ir->count != NEC_FRAME) {
        LOG_E("length mismatch expected %d != %d\n", NEC_FRAME, ir->count);
        return 0;
    }
    const uint32_t bits = read_every_other(ir, 3, 65, nec_is_one);
    // The reader puts the first bit received on top, which mirrors each byte: address 0x04 arrives
    // as 0x20, and lookup turns it back.
    const uint8_t adr = lookup[bits >> 24];
    const uint8_t adr2 = lookup[(bits >> 16) & 0xFF];
    const uint8_t cmd = lookup[(bits >> 8) & 0xFF];
    const uint8_t cmd2 = lookup[bits & 0xFF];
    // The last byte sent ends up highest: 0x04, 0xFB, 0x08, 0xF7 give 0xF708FB04.
    const uint32_t scancode = uint32_t{cmd2} << 24 | uint32_t{cmd} << 16 | uint32_t{adr2} << 8 | adr;
    LOG_D("Decoded{%d}: %s\n", ir->count, bit_text(bits, 32).text);

    const char *label;
    // This test must come first, since the complement checks below would label such a frame NEC32
    // or NECX. Plain NEC needs both byte pairs to be complements.
    if (adr2 == APPLE_ADR2) {
        p->protocol = RC_PROTO_NEC32;
        label = "NEC32 {Apple}";
        LOG_AS(4, "[D]", "ir_nec_bytes_to_scancode",
               "APPLE -- ID:0x%02X CODE:0x%02X TYPE:0x%02X EVENT:0x%02X\n", cmd2, cmd, APPLE_ADR2,
               adr);
    } else if ((cmd ^ cmd2) != 0xFF) {
        p->protocol = RC_PROTO_NEC32;
        label = "NEC32";
    } else if ((adr ^ adr2) != 0xFF) {
        p->protocol = RC_PROTO_NECX;
        label = "NECX";
    } else {
        p->protocol = RC_PROTO_NEC;
        label = "NEC";
    }
    p->scancode = scancode;
    print_result_line(label, scancode);
    return static_cast<int>(scancode);
}

} // namespace

const IR_PROTOCOL_HANDLER nec_handler = {
    proto_bit(RC_PROTO_NEC) | proto_bit(RC_PROTO_NECX) | proto_bit(RC_PROTO_NEC32),
    ir_nec_decode, nullptr, nullptr, 38000, 0};
