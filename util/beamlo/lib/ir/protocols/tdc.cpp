// TDC: 17 bi-phase bits with 315 half-cells from the frame's start.
#include "bits.h"
#include "handlers.h"

#include <logging.h>

namespace {

constexpr int TDC_T = 630;
constexpr int TDC_T2 = 315;
constexpr uint32_t TDC_BITS = 17;

int tdc_decode(ir_t *ir, ir_prot *p)
{
    uint32_t value = 0;
    uint32_t bits = 0;
    // The seed is 0, so a long first duration reads as 1 and two short ones as 0.
    manchester_from(ir, 0, TDC_BITS, &value, &bits, TDC_T, TDC_T2);
    p->bits = bits;
    if (bits != TDC_BITS) {
        LOG_E("invalid number of bits expected: %d != %d\n", TDC_BITS, bits);
        p->scancode = 0;
        return 0;
    }
    // The shift leaves bit 0 clear and makes 18 bits, which the field positions below count on: a
    // value of 0x1F000 becomes 0x3E000, whose command is 0x3E000 >> 13 = 0x1F.
    const uint32_t scancode = value << 1;
    p->scancode = scancode;
    p->protocol = RC_PROTO_VYREL;
    _log(3, "[I] F: 0x%02X  SDevice: 0x%02X  Command: 0x%02X\n", scancode & 0x7F,
         (scancode >> 8) & 0x1F, (scancode >> 13) & 0x1F);
    print_result_line("TDC", scancode);
    return static_cast<int>(scancode);
}

} // namespace

const IR_PROTOCOL_HANDLER tdc_handler = {proto_bit(RC_PROTO_TDC), tdc_decode, nullptr, nullptr,
                                         36000, 89000};
