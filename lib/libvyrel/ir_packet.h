// One raw IR frame as the firmware 4.9 frame poll assembles it from input
// report 7 (see vy_ir_packet_poll).
#pragma once

#include <stdint.h>

enum { IR_PACKET_DURATIONS = 256 };

struct ir_packet {
    uint16_t buf[IR_PACKET_DURATIONS]; // durations in microseconds, mark first
    uint16_t len;                      // durations stored
    uint16_t elapsed;                  // the receiver's elapsed value of the frame
};

#ifdef __cplusplus
static_assert(sizeof(ir_packet) == 516, "ir_packet is 516 bytes");
#endif
