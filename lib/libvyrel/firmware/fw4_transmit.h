// IR transmission of firmware 4.2 and later: the "irtranset" set-up and the
// chunks of durations that follow it, shared by the three generations of
// the transmit operation and by the wake signal of 4.8.
#pragma once

#include <stdint.h>

// What differs between the transmit generations.
struct ir_tx_gen {
    uint32_t payload;  // command length, 32 or 64
    uint32_t chunk;    // bytes of durations per command
    bool busy_check;   // a set-up reply of 0 means a transmission is running
};

// Inter-key delay of 4.2 to 4.9, in microseconds: a value below 66 is taken
// for milliseconds, then anything below 40000 is raised to 40000.
uint16_t vy_ik_to_us(const char *func, uint16_t ik);
// Inter-key delay of 4.10, in milliseconds: a value of 1000 or more is taken
// for microseconds (remainder dropped).
uint16_t vy_ik_to_ms(const char *func, uint16_t ik);

// Announces len durations with ik and repeat, then sends them. 0 sent; -12
// the set-up failed; -2 the receiver is busy (gen.busy_check); -1 a chunk
// failed or buf is null.
int vy_ir_transmit(const char *func, const ir_tx_gen &gen, const uint16_t *buf, uint16_t len,
                   uint16_t ik, uint8_t repeat);

// Sends count durations with cmd in chunks of at most chunk bytes, each
// copied to the start of a payload of payload bytes whose remaining bytes
// keep the previous chunk's contents. 0, or -1 after fail_msg (logged under
// func) when a command failed.
int vy_send_chunks(const char *func, const char *cmd, const char *fail_msg, const uint16_t *buf,
                   uint32_t count, uint32_t payload, uint32_t chunk);
