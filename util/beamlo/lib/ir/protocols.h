// Second stage of the recogniser: the analysers name a protocol, and the
// first registered handler for it decodes the frame. Frames no handler
// claims are reduced to a timing hash.
#pragma once

#include "ir_types.h"

#include <array>
#include <cstdint>

typedef int (*ir_decode_fn)(ir_t *ir, ir_prot *p);

struct IR_PROTOCOL_HANDLER {
    uint64_t protocols; // bit n for each rc_proto n decoded; 0: the fallback
    ir_decode_fn decode;
    void *hash;   // no handler hashes
    void *encode; // no handler encodes
    uint32_t carrier;     // Hz
    uint32_t min_timeout; // microseconds
};

// Analyses and decodes one frame; returns the protocol the analysers chose.
rc_proto ir_decode_packet(ir_t *ir);
// Dispatch only: 0 when a registered handler took the frame, -1 when the
// fallback did.
int ir_decode(ir_t *event, rc_proto matched, ir_prot *p);
// Analyses and decodes a plain list (positions counted from 1).
rc_proto ir_decode_buf(uint16_t *buf, uint8_t len);
// There is no encoder: always 0.
int ir_encode(rc_proto protocol, uint32_t scancode, ir_t *ir, unsigned max);
void print_all_protocols(void);

// lookup[i] is i with its 8 bits in reverse order.
extern const std::array<uint8_t, 256> lookup;

// Bi-phase reader: appends up to bit_count bits to *bits (each bit read
// against the previous one, the lowest of *bits), counts them in
// *bits_collected and returns the index reached in buf.
int manchester_decode(const uint16_t *buf, int len, uint32_t bit_count, uint32_t *bits,
                      uint32_t *bits_collected, int T, int T2);

// Longest duration the handlers' timing hashes count as a normal one.
constexpr uint16_t IR_HASH_MAX_EDGE = 2400;

// The line every handler prints for a decoded frame.
void print_result_line(const char *label, uint32_t scancode);
