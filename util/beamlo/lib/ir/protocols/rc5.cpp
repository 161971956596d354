// RC5 and its extended forms: bi-phase with 889 half-cells after the two
// start bits; the number of bits read names the variant.
#include "bits.h"
#include "handlers.h"

#include <logging.h>

namespace {

constexpr int RC5_T = 1778;
constexpr int RC5_T2 = 889;
// Both start bits are ones and seed the value; the reader compares the first bit with the lower
// one, and they stay above the bits read.
constexpr uint32_t RC5_START_BITS = 3;
constexpr int RC5_FIRST = 2; // the second start bit's second half
constexpr uint32_t RC5_MAX_BITS = 18;

int rc5_decode(ir_t *ir, ir_prot *p)
{
    uint32_t value = RC5_START_BITS;
    uint32_t bits = 0;
    manchester_from(ir, RC5_FIRST, RC5_MAX_BITS, &value, &bits, RC5_T, RC5_T2);

    uint32_t command = value & 0x3F;
    uint32_t system = (value >> 6) & 0x1F;
    uint32_t xdata = 0;
    uint32_t scancode;
    int toggle;
    switch (bits) {
    case 11:
    case 12:
        // With 12 bits read, the command is in bits 0 to 5, the system in 6 to 10 and the toggle
        // in 11: 0x3175 gives system 0x05, command 0x35 and scancode 0x0535.
        scancode = system << 8 | command;
        toggle = (value >> 11) & 1;
        p->protocol = RC_PROTO_RC5;
        print_result_line("RC5", scancode);
        break;
    case 13:
        // The mask drops the toggle (bit 12) and the upper start bit (14) but keeps the lower one
        // (13), so 0x2000 is set in each of these scancodes.
        scancode = value & 0x2FFF;
        toggle = (value >> 12) & 1;
        p->protocol = RC_PROTO_RC5_SZ;
        print_result_line("RC5-SZ", scancode);
        break;
    case 18:
        // The six extra bits sit between command and system, which moves the system up to bit 12.
        xdata = (value >> 6) & 0x3F;
        system = (value >> 12) & 0x1F;
        scancode = system << 16 | xdata << 8 | command;
        toggle = (value >> 17) & 1;
        p->protocol = RC_PROTO_RC5X_20;
        print_result_line("RC5X", scancode);
        break;
    default:
        // Other lengths leave p untouched.
        return 0;
    }
    p->bits = bits;
    p->scancode = scancode;
    LOG_V("command: 0x%04X  system: 0x%04X  scancode: 0x%04X  xdata: 0x%04X T:%d\n", command,
          system, scancode, xdata, toggle);
    return static_cast<int>(scancode);
}

} // namespace

const IR_PROTOCOL_HANDLER rc5_handler = {proto_bit(RC_PROTO_RC5), rc5_decode, nullptr, nullptr,
                                         36000, 0};
