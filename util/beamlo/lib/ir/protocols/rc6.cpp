// RC6 mode 6 (MCE): start bit, three mode bits, the double-width trailer,
// then 32 data bits, all bi-phase with 444 half-cells.
#include "bits.h"
#include "handlers.h"

#include <logging.h>

namespace {

constexpr int RC6_T = 888;
constexpr int RC6_T2 = 444;
constexpr int RC6_MODE_FIRST = 3; // the start bit's second half
constexpr uint32_t RC6_MODE_BITS = 3;
constexpr int RC6_TRAILER = 2; // durations of the trailer bit skipped
constexpr uint32_t RC6_DATA_BITS = 32;

int rc6_decode(ir_t *ir, ir_prot *p)
{
    uint32_t mode = 1; // the start bit
    uint32_t bits = 0;
    const int i = manchester_from(ir, RC6_MODE_FIRST, RC6_MODE_BITS, &mode, &bits, RC6_T, RC6_T2);

    uint32_t value = 0;
    manchester_from(ir, RC6_MODE_FIRST + i + RC6_TRAILER, RC6_DATA_BITS, &value, &bits, RC6_T,
                    RC6_T2);
    p->bits = bits;
    p->scancode = value;
    _log(3, "[I] MCE:   OEM1: 0x%02X   S: 0x%02X   D: 0x%02X   F: 0x%02X   scancode: 0x0%08X  T= %d\n",
         value >> 24, value >> 16, (value >> 8) & 0x7F, value & 0xFF, value, (value >> 15) & 1);
    print_result_line("MCE", value);
    return static_cast<int>(value);
}

} // namespace

const IR_PROTOCOL_HANDLER rc6_handler = {proto_bit(RC_PROTO_RC6_MCE), rc6_decode, nullptr, nullptr,
                                         36000, 1554};
