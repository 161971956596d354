// The key triple that firmware 4.x records and stores: HID report 1-4, a
// modifier byte and a key byte (reports 2-4 carry their usage or bits there).
#pragma once

#include <cstdint>

struct __attribute__((packed)) record_t {
    uint8_t report_id;
    uint8_t modifier;
    uint8_t key;
};
static_assert(sizeof(record_t) == 3, "record_t is 3 bytes on the wire");
