/*
 * Turns one frame into text, straight from its durations or, for Pronto, after a checked copy has
 * gone through the recogniser. The recognised protocol sets the Pronto repeat count and ending: a
 * fixed tail for the NEC kinds, else a gap made from the elapsed value. Empty frames are reported
 * as invalid, except by print_raw, which ends the line.
 */
#include "common/printers.h"

#include <ir_types.h>
#include <protocols.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr uint16_t MAX_DURATION_US = 14000;
constexpr unsigned PRONTO_CARRIER_WORD = 0x006D;
constexpr unsigned PRONTO_UNIT_US = 26; // of carrier word 0x006D
constexpr unsigned PRONTO_MAX_WORD = 0xFFFF;
// The gap after an NEC frame, then the NEC repeat frame as two pairs.
const char *const NEC_REPEAT_TAIL = "05F1 0156 0056 0015 0E4A\n";

void print_invalid(void)
{
    printf("error: invalid packet\n");
}

// The durations with sep between them, then a line end.
void print_joined(const ir_packet *p, const char *sep)
{
    for (int i = 0; i < p->len - 1; i++)
        printf("%d%s", p->buf[i], sep);
    // Needs a len of at least 1, or this reads before buf; callers turn empty frames away first.
    printf("%d\n", p->buf[p->len - 1]);
}

bool is_nec_family(rc_proto protocol)
{
    return protocol == RC_PROTO_NEC || protocol == RC_PROTO_NECX || protocol == RC_PROTO_NEC32;
}

} // namespace

bool to_analysis_frame(const ir_packet *p, ir_t *ir)
{
    // The length is checked first, as it bounds both the scan and the copy below.
    if (p->len == 0 || p->len > IR_MAX_DURATIONS)
        return false;
    if (std::any_of(p->buf, p->buf + p->len, [](uint16_t d) { return d > MAX_DURATION_US; }))
        return false;
    *ir = ir_t{};
    ir->count = p->len;
    std::copy_n(p->buf, p->len, ir->buf);
    ir->te = p->elapsed;
    return true;
}

void print_raw(ir_packet *p)
{
    if (get_elapsed_flag())
        printf("+%d\n", p->elapsed * 1000);
    for (int i = 0; i < p->len; i++)
        printf("%c%d ", i % 2 ? '-' : '+', p->buf[i]);
    printf("\n");
}

void print_comma_delim(ir_packet *p)
{
    if (p->len == 0)
        return print_invalid();
    if (get_elapsed_flag())
        printf("%d ms\n", p->elapsed);
    print_joined(p, ",");
}

void print_analysir(ir_packet *p)
{
    if (p->len == 0)
        return print_invalid();
    if (get_elapsed_flag())
        printf(":e:%d\n", p->elapsed);
    printf("0,");
    print_joined(p, ", ");
}

void print_pronto(ir_packet *p)
{
    ir_t ir;
    if (!to_analysis_frame(p, &ir))
        return print_invalid();
    const rc_proto protocol = ir_decode_packet(&ir);
    const bool nec = is_nec_family(protocol);
    // The pair count includes a closing gap: 67 durations give 67 / 2 + 1 = 34 pairs, the 68th
    // word being the gap printed after them.
    printf("0000 %04X %04X %s", PRONTO_CARRIER_WORD, p->len / 2 + 1, nec ? "0002 " : "0000 ");
    for (int i = 0; i < p->len; i++)
        printf("%04X ", p->buf[i] / PRONTO_UNIT_US);
    // Elapsed 40 gives 40000 / 26 = 1538, word 0602; 1704 is the first value capped to FFFF.
    if (nec)
        printf("%s", NEC_REPEAT_TAIL);
    else
        printf("%04X\n", std::min(p->elapsed * 1000u / PRONTO_UNIT_US, PRONTO_MAX_WORD));
}
