// Payloads of the generation-3 bootloader's flash commands.
//
// "flash_info" reply: [0] u32 bootloader_size_kb  [4] u32 flash_size_kb  [8] u32 page_size_b
// "erasesec" request: [0] u32 addr (page number)
// "program" request:  [0] u32 addr  [4] u32 num_pages
#pragma once

#include <stdint.h>

#include "le.h"

// Payload sizes in bytes, for buffers; they must match the packed structs, which the assertions
// below check in C++.
enum { FLASH_DESC_SIZE = 12, ERASE_SECTOR_SIZE = 4, CMD_PROGRAM_SIZE = 8 };

// The units differ: two sizes are in KB and the page size is in bytes. With 512 KB of flash and
// 2048-byte pages there are 512 * 1024 / 2048 = 256 pages.
typedef struct __attribute__((packed)) {
    uint32_t bootloader_size_kb;
    uint32_t flash_size_kb;
    uint32_t page_size_b;
} flash_desc_t;

typedef struct __attribute__((packed)) {
    // With 2048-byte pages, byte offset 0x8000 is given as page 16.
    uint32_t addr;
} erase_sector_t;

typedef struct __attribute__((packed)) {
    uint32_t addr;
    uint32_t num_pages;
} cmd_program_t;

#ifdef __cplusplus
static_assert(sizeof(flash_desc_t) == FLASH_DESC_SIZE, "flash_desc_t is 12 bytes");
static_assert(sizeof(erase_sector_t) == ERASE_SECTOR_SIZE, "erase_sector_t is 4 bytes");
static_assert(sizeof(cmd_program_t) == CMD_PROGRAM_SIZE, "cmd_program_t is 8 bytes");
#endif

// Readers take the bytes first and writers the struct first. Neither checks a length, so p must
// have room for the full payload, 12 bytes here.
static inline void flash_desc_read(const uint8_t *p, flash_desc_t *f)
{
    f->bootloader_size_kb = wib::get_le32(p);
    f->flash_size_kb = wib::get_le32(p + 4);
    f->page_size_b = wib::get_le32(p + 8);
}

static inline void flash_desc_write(const flash_desc_t *f, uint8_t *p)
{
    wib::put_le32(p, f->bootloader_size_kb);
    wib::put_le32(p + 4, f->flash_size_kb);
    wib::put_le32(p + 8, f->page_size_b);
}

static inline void erase_sector_write(const erase_sector_t *e, uint8_t *p)
{
    wib::put_le32(p, e->addr);
}

static inline void erase_sector_read(const uint8_t *p, erase_sector_t *e)
{
    e->addr = wib::get_le32(p);
}

static inline void cmd_program_write(const cmd_program_t *c, uint8_t *p)
{
    wib::put_le32(p, c->addr);
    wib::put_le32(p + 4, c->num_pages);
}

// Needs 8 bytes at p; num_pages is passed on without a range check.
static inline void cmd_program_read(const uint8_t *p, cmd_program_t *c)
{
    c->addr = wib::get_le32(p);
    c->num_pages = wib::get_le32(p + 4);
}
