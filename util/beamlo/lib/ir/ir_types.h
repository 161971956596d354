// Frames and results of beamlo's own IR recogniser.
#pragma once

#include <cstdint>

// IR protocols; each value is the bit a handler sets in its mask.
enum rc_proto {
    RC_PROTO_UNKNOWN = 0,
    RC_PROTO_OTHER = 1,
    RC_PROTO_RC5 = 2,
    RC_PROTO_RC5X_20 = 3,
    RC_PROTO_RC5_SZ = 4,
    RC_PROTO_JVC = 5,
    RC_PROTO_SONY12 = 6,
    RC_PROTO_SONY15 = 7,
    RC_PROTO_SONY20 = 8,
    RC_PROTO_NEC = 9,
    RC_PROTO_NECX = 10,
    RC_PROTO_NEC32 = 11,
    RC_PROTO_SANYO = 12,
    RC_PROTO_MCIR2_KBD = 13,
    RC_PROTO_MCIR2_MSE = 14,
    RC_PROTO_RC6_0 = 15,
    RC_PROTO_RC6_6A_20 = 16,
    RC_PROTO_RC6_6A_24 = 17,
    RC_PROTO_RC6_6A_32 = 18,
    RC_PROTO_RC6_MCE = 19,
    RC_PROTO_SHARP = 20,
    RC_PROTO_XMP = 21,
    RC_PROTO_CEC = 22,
    RC_PROTO_IMON = 23,
    RC_PROTO_RCMM12 = 24,
    RC_PROTO_RCMM24 = 25,
    RC_PROTO_RCMM32 = 26,
    RC_PROTO_ORTEK = 27,
    RC_PROTO_DENON = 29,
    RC_PROTO_VYREL = 30,
    RC_PROTO_NOKIA = 31,
    RC_PROTO_TDC = 32,
    RC_PROTO_AMINO = 33,
};

// A decoding result.
struct ir_prot {
    rc_proto protocol;
    uint32_t scancode;
    uint32_t hash;
    uint32_t bits;
};

// Durations an analysis frame holds.
constexpr int IR_MAX_DURATIONS = 200;

// The analysis frame.
struct ir_t {
    uint8_t count;                   // durations in buf
    uint16_t buf[IR_MAX_DURATIONS];  // microseconds, mark first
    long ts;                         // time stamp, seconds (unused)
    long tf;                         // time stamp, microseconds (unused)
    uint16_t tp;                     // unused
    uint32_t hash;
    uint16_t te;      // milliseconds since the previous frame, as the receiver reports
    uint8_t repeat;   // set by an analyser that recognises a repeat frame
    ir_prot p;        // filled by the handler
};
