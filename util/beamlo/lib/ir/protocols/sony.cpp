// Sony: bits in the marks after the leader, 1200 (1) or 600 (0); 12, 15 or
// 20 bits, command first, each field least-significant bit first.
#include "bits.h"
#include "handlers.h"

#include <logging.h>

namespace {

bool sony_is_one(uint16_t mark)
{
    return mark > 900;
}

// Marks from position 2; no shift after the mark at count - 2, so a frame
// that ends in a mark reads its last bit as a 0.
uint32_t sony_bits(const ir_t *ir)
{
    const int count = ir->count;
    uint32_t bits = 0;
    if (count < 4)
        return 0;
    const int end = 2 * ((count - 4) / 2) + 4;
    for (int pos = 2; pos < end; pos += 2) {
        bits |= sony_is_one(ir->buf[pos]) ? 1 : 0;
        if (pos != count - 2)
            bits <<= 1;
    }
    return bits;
}

int ir_sony_decode(ir_t *ir, ir_prot *p)
{
    const uint32_t bits = sony_bits(ir);
    LOG_V("Decoded: %s\n", bit_text(bits, 16).text);

    uint32_t device, subdevice = 0, function;
    const unsigned variant = (ir->count - 1) / 2;
    switch (variant) {
    case 12:
        function = lookup[(bits >> 4) & 0xFE];
        device = lookup[(bits << 3) & 0xFF];
        p->protocol = RC_PROTO_SONY12;
        LOG_D("SONY{12}\n");
        break;
    case 15:
        device = lookup[bits & 0xFF];
        function = lookup[(bits >> 7) & 0xFE];
        p->protocol = RC_PROTO_SONY15;
        LOG_D("SONY{15}\n");
        break;
    case 20:
        device = lookup[(bits >> 5) & 0xF8];
        subdevice = lookup[bits & 0xFF];
        function = lookup[(bits >> 12) & 0xFE];
        p->protocol = RC_PROTO_SONY20;
        LOG_D("SONY{20}\n");
        break;
    default:
        LOG_W("Sony invalid bitcount %u\n", ir->count);
        return 0;
    }
    const uint32_t scancode = device << 16 | subdevice << 8 | function;
    p->scancode = scancode;
    _log(3, "[I] Device: 0x%02X     SubDevice: 0x%02X   Function: 0x%02X  ~Command: 0x%02X  ScanCode: 0x%08X\n",
         device, subdevice, function, ~function & 0xFF, scancode);
    print_result_line("SONY", scancode);
    return static_cast<int>(scancode);
}

} // namespace

const IR_PROTOCOL_HANDLER sony_handler = {
    proto_bit(RC_PROTO_SONY12) | proto_bit(RC_PROTO_SONY15) | proto_bit(RC_PROTO_SONY20),
    ir_sony_decode, nullptr, nullptr, 38000, 0};
