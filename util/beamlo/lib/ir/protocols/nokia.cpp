// Nokia: 2-bit symbols in mark + space pairs after the leader; 12, 24 or 32
// bits. Other lengths are reported with their timing hash.
#include "../ir_hash.h"
#include "handlers.h"

#include <logging.h>

namespace {

// Symbol n covers sums from 272 + 169n to 440 + 169n: a pair of 444 gives 172 / 169 = 1.
constexpr int NOKIA_PAIR_BASE = 272; // mark + space of symbol 0, less a margin
constexpr int NOKIA_SYMBOL_STEP = 169;
constexpr uint32_t NOKIA32_TOGGLE = 1u << 15;

int nokia_decode(ir_t *ir, ir_prot *p)
{
    const int count = ir->count;
    uint32_t value = 0;
    uint32_t bits = 0;
    if (count >= 4) {
        // Pairs start at position 2, after the leader. A count of 27 gives 23 / 2 + 1 = 12 pairs,
        // so 24 bits; 15 and 35 give 12 and 32.
        const int pairs = (count - 4) / 2 + 1;
        for (int n = 0; n < pairs; n++) {
            const int mark = 2 + 2 * n;
            value |= static_cast<uint32_t>(
                (ir->buf[mark] + ir->buf[mark + 1] - NOKIA_PAIR_BASE) / NOKIA_SYMBOL_STEP);
            // With a closing mark, the last pair's space is at count - 2; no shift follows it, so
            // the last symbol stays in the two lowest bits.
            if (mark + 1 != count - 2)
                value <<= 2;
        }
        bits = 2 * pairs;
    }
    p->bits = bits;
    p->scancode = value;
    LOG_V("bits found %d\n", bits);

    const char *label;
    switch (bits) {
    case 24:
        label = "NOKIA";
        break;
    case 32:
        LOG_V("D:0x%02X  S:0x%02X  T:%d  X:0x%02X  F:0x%02X\n", value >> 24, (value >> 16) & 0xFF,
              (value >> 15) & 1, (value >> 8) & 0x7F, value & 0xFF);
        // The toggle bit is cleared so that both of its states give one scancode: 0x800F8422
        // becomes 0x800F0422.
        p->scancode = value & ~NOKIA32_TOGGLE;
        label = "NOKIA32";
        break;
    case 12:
        label = "NOKIA12";
        break;
    default:
        ir->hash = ir_hash(ir->buf, ir->count, IR_HASH_MAX_EDGE);
        p->scancode = ir->hash;
        p->protocol = RC_PROTO_UNKNOWN;
        label = "NOKIA-??";
        break;
    }
    print_result_line(label, p->scancode);
    return RC_PROTO_NOKIA;
}

} // namespace

const IR_PROTOCOL_HANDLER nokia_handler = {proto_bit(RC_PROTO_NOKIA), nokia_decode, nullptr,
                                           nullptr, 38000, 0};
