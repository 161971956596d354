/*
 * Takes a frame of durations through analysis, dispatch and decoding. The analysers see the
 * durations one by one and name a protocol, ir_decode looks for the first registered handler with
 * that protocol's bit in its mask, and the handler fills an ir_prot and prints the result. When no
 * mask matches, the fallback with an empty mask reduces the frame to a timing hash. The registry
 * is built once, on first use, and only read afterwards.
 */
#include "protocols.h"

#include "analyzer.h"
#include "ir_hash.h"
#include "protocols/handlers.h"

#include <logging.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr uint16_t ANALYZE_TICKS = 100;

// Mirrors each index bit by bit, bit 0 going to bit 7: 0x06 becomes 0x40 | 0x20 = 0x60. Handlers
// use it for bytes sent least-significant bit first.
constexpr std::array<uint8_t, 256> make_lookup()
{
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; i++) {
        int reversed = 0;
        for (int bit = 0; bit < 8; bit++)
            if (i & (1 << bit))
                reversed |= 0x80 >> bit;
        table[i] = static_cast<uint8_t>(reversed);
    }
    return table;
}

int ir_general_hash(ir_t *ir, ir_prot *p)
{
    ir->hash = ir_hash(ir->buf, ir->count, IR_HASH_MAX_EDGE);
    p->scancode = ir->hash;
    p->protocol = RC_PROTO_UNKNOWN;
    print_result_line("UNKNOWN", ir->hash);
    return 0;
}

// A mask of 0 can't match in ir_decode, so this entry's place in the order doesn't matter; it is
// reached through registry().unknown.
const IR_PROTOCOL_HANDLER unknown_handler = {0, ir_general_hash, nullptr, nullptr, 38000, 0};

struct protocol {
    const char *category;
    const char *name;
    const IR_PROTOCOL_HANDLER *iface;
};

// Registration order: the first handler whose mask matches decodes.
const protocol protocol_registration_order[] = {
    {"irprotocol", "VYREL", &tdc_handler},   {"irprotocol", "NOKIA", &nokia_handler},
    {"irprotocol", "VYREL", &vyrel_handler}, {"irprotocol", "RC6", &rc6_handler},
    {"irprotocol", "RC5", &rc5_handler},     {"irprotocol", "ir_prot_none", &unknown_handler},
    {"irprotocol", "NEC", &nec_handler},     {"irprotocol", "DENON", &denon_handler},
    {"irprotocol", "SONY", &sony_handler},   {"irprotocol", "XMP", &xmp_handler},
};

struct protocol_registry {
    std::vector<const protocol *> registered_protocols;
    const protocol *unknown = nullptr;

    protocol_registry()
    {
        for (const protocol &p : protocol_registration_order)
            _register_protocol_irprotocol(&p);
    }

    void _register_protocol_irprotocol(const protocol *p)
    {
        LOG_D("registering: %s\n", p->name);
        registered_protocols.push_back(p);
        // An empty mask marks the fallback. ir_decode calls unknown without a null check, so the
        // table must keep one such entry; with several, the last would win.
        if (p->iface->protocols == 0) {
            LOG_D("caching unknown handler\n");
            unknown = p;
        }
    }
};

const protocol_registry &registry()
{
    static const protocol_registry instance;
    return instance;
}

} // namespace

const std::array<uint8_t, 256> lookup = make_lookup();

void print_result_line(const char *label, uint32_t scancode)
{
    printf(":: %-8s :: %-13s - scancode: 0x%08X\n", "VYREL", label, scancode);
}

// The handler's own return value is dropped, so a frame that a handler rejects still gives 0 here.
int ir_decode(ir_t *event, rc_proto matched, ir_prot *p)
{
    const protocol_registry &r = registry();
    for (const protocol *reg : r.registered_protocols) {
        if (reg->iface->protocols & proto_bit(matched)) {
            LOG_V("handler match: %s\n", reg->name);
            reg->iface->decode(event, p);
            return 0;
        }
    }
    r.unknown->iface->decode(event, p);
    return -1;
}

rc_proto ir_decode_packet(ir_t *ir)
{
    // The frame holds at most IR_MAX_DURATIONS durations.
    const uint8_t count = std::min<uint8_t>(ir->count, IR_MAX_DURATIONS);
    for (uint8_t i = 0; i < count; i++) {
        // count serves as the current position while the analysers run: a frame of 5 is fed with 0
        // to 4. The real length must be back before analyze_finish and the handlers, which test
        // it.
        ir->count = i;
        analyze_edge(ir->buf[i], ir);
    }
    ir->count = count;
    const rc_proto protocol = analyze_finish(ANALYZE_TICKS, ir);
    reset_analyzer();
    ir_decode(ir, protocol, &ir->p);
    return protocol;
}

rc_proto ir_decode_buf(uint16_t *buf, uint8_t len)
{
    // A zeroed local frame, so buf is left as it was; the scancode goes no further than the
    // printed line.
    ir_t ir = {};
    ir.count = std::min<uint8_t>(len, IR_MAX_DURATIONS);
    std::copy_n(buf, ir.count, ir.buf);
    const rc_proto protocol = analyze_protocol(ir.buf, ir.count);
    ir_prot p = {};
    ir_decode(&ir, protocol, &p);
    return protocol;
}

int ir_encode(rc_proto, uint32_t, ir_t *, unsigned)
{
    return 0;
}

void print_all_protocols(void)
{
    printf("Enabled Protocols\n");
    printf("-----------------\n");
    for (const protocol *reg : registry().registered_protocols)
        printf("%s\n", reg->name);
}

int manchester_decode(const uint16_t *buf, int len, uint32_t bit_count, uint32_t *bits,
                      uint32_t *bits_collected, int T, int T2)
{
    *bits_collected = 0;
    if (len <= 0 || bit_count == 0)
        return 0;
    // Only the sum counts, so T and T2 may come in either order; 1778 and 889 give 1333.
    const int threshold = (T + T2) / 2;
    int i = 0;
    while (*bits_collected < bit_count && i < len) {
        // A final short mark is not a bit.
        if (i == len - 1 && i % 2 == 0 && buf[i] < threshold)
            break;
        // The first bit is read against the caller's seed in *bits. Seeded with 3, the durations
        // 1778, 889, 889 give 0 (change), then 0 (no change).
        const uint32_t previous = *bits & 1;
        uint32_t bit;
        if (buf[i] > threshold) {
            bit = previous ^ 1; // a whole cell: the level changes
            i += 1;
        } else {
            bit = previous; // two half-cells
            i += 2;
        }
        *bits = (*bits << 1) | bit;
        (*bits_collected)++;
    }
    // Can be len + 1, when a short last duration at an odd index is stepped over as a pair.
    return i;
}
