// Payloads of the firmware 4.x named commands (little-endian, packed).
#pragma once

#include <stdint.h>

#include "le.h"

// "cfg1_peek" {addr} and "cfg1_poke" {addr, data}: one configuration byte.
struct __attribute__((packed)) poke_t {
    uint32_t addr;
    uint32_t data;
};

// "debug_pipe": cmd 0 query, 1 enable, 2 disable.
struct __attribute__((packed)) log_pipe {
    uint8_t cmd;
    uint32_t pipe;
    uint32_t _pipe;
};

// "cfg1_read" request: len bytes of the image from addr.
struct __attribute__((packed)) cfg1_read_t {
    uint32_t addr;
    uint32_t len;
};

// "cfg1_write" request head; the data bytes follow from byte 5.
struct __attribute__((packed)) cfg1_write_head_t {
    uint32_t addr;
    uint8_t len;
};

static_assert(sizeof(poke_t) == 8, "poke_t is 8 bytes");
static_assert(sizeof(log_pipe) == 9, "log_pipe is 9 bytes");
static_assert(sizeof(cfg1_read_t) == 8, "cfg1_read_t is 8 bytes");
static_assert(sizeof(cfg1_write_head_t) == 5, "cfg1_write_head_t is 5 bytes");

enum { LOG_PIPE_QUERY = 0, LOG_PIPE_ENABLE = 1, LOG_PIPE_DISABLE = 2, LOG_PIPE_MAX = 32 };

namespace wib {

inline void write_poke(uint8_t *p, const poke_t &v)
{
    put_le32(p, v.addr);
    put_le32(p + 4, v.data);
}

inline void write_log_pipe(uint8_t *p, const log_pipe &v)
{
    p[0] = v.cmd;
    put_le32(p + 1, v.pipe);
    put_le32(p + 5, v._pipe);
}

inline void write_cfg1_read(uint8_t *p, const cfg1_read_t &v)
{
    put_le32(p, v.addr);
    put_le32(p + 4, v.len);
}

inline void write_cfg1_write_head(uint8_t *p, const cfg1_write_head_t &v)
{
    put_le32(p, v.addr);
    p[4] = v.len;
}

} // namespace wib
