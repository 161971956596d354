// Transport packet and named command, and their HID reports.
//
// Request:  [report ID][name, 11 bytes, NUL-filled][status 0][payload]
// Reply:    [report ID][name echoed][status][payload]
// Lengths 32 and 64 travel as 33- and 65-byte reports (payload 20 or 52).
#pragma once

#include <stdint.h>

enum {
    PKTYPE_NONE = 0,
    PKTYPE_RESET = 1,
    PKTYPE_CMD = 2,
    PKTYPE_DATA = 3,
    PKTYPE_INVALID = 255,
};

enum {
    CMD_NAME_SIZE = 11,     // at most 10 characters and the NUL
    CMD_PAYLOAD_SIZE = 52,
    CMD_HEADER_SIZE = 12,   // name and status
    PKT_DATA_SIZE = 128,
    DATA_PAGE_MAX = 64,
};

// Command status byte of a reply.
enum {
    CMD_STATUS_OK = 0,
    CMD_STATUS_UNKNOWN = 254,
    CMD_STATUS_FAILED = 255,
};

// HID report IDs.
enum {
    REPORT_CMD_REPLY_32 = 1,
    REPORT_CMD_REQUEST_32 = 2,
    REPORT_DATA_STATUS = 3,
    REPORT_DATA_PAGE = 4,
    REPORT_CMD_REPLY_64 = 5,
    REPORT_CMD_REQUEST_64 = 6,
    REPORT_IR_FRAME = 7,
};

// Report sizes, ID included.
enum {
    REPORT_SIZE_32 = 33,
    REPORT_SIZE_64 = 65,
    REPORT_SIZE_DATA_STATUS = 2,
};

typedef struct __attribute__((packed)) {
    char cmd[CMD_NAME_SIZE];
    uint8_t status;
    uint8_t data[CMD_PAYLOAD_SIZE];
} cmd_pkt_t;

typedef struct __attribute__((packed)) {
    uint8_t type;
    uint8_t len;
    uint8_t data[PKT_DATA_SIZE];
} pkt_t;

#ifdef __cplusplus
static_assert(sizeof(cmd_pkt_t) == 64, "cmd_pkt_t is 64 bytes");
static_assert(sizeof(pkt_t) == 130, "pkt_t is 130 bytes");
#endif
