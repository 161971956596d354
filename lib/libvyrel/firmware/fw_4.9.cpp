// Firmware 4.9: key triples that carry a 16-bit usage, and the raw IR
// frame poll on input report 7.
#include "firmware.h"

#include <errno.h>

#include <wib/ir_transmit.h>
#include <wib/le.h>

#include "fw4_commands.h"
#include "ir_packet.h"
#include "logging.h"

enum { REPORT_BUF = 128, IR_REPORT_ID = 7, NO_RECEIVER = -19 };

// Keys 0x66-0x68 send report 2-4 with the modifier's high byte as the key
// byte, so a consumer usage travels whole; other keys go as given.
static int vy_ver4p9_set_record_api(int mode, int modifier, int key, int wait)
{
    const char *cmd = vy_ver4_record_cmd(mode);
    if (!cmd) {
        LOG_E("unknown mode: %d\n", mode);
        return -1;
    }
    const uint8_t report = vy_ver4_report_of_key(key);
    const uint8_t key_byte = report == 1 ? (uint8_t)key : (uint8_t)(modifier >> 8);
    const record_t r = {report, (uint8_t)modifier, key_byte};
    return vy_ver4_record_triple(__func__, cmd, r, true, wait);
}

// Adds the report's durations from at, at most max: 1 when a 0 ended the
// frame. Durations beyond the frame's room are dropped until its end.
static int add_durations(ir_packet *p, const uint8_t *report, int at, int max)
{
    for (int i = 0; i < max; i++) {
        const uint16_t d = wib::get_le16(report + at + 2 * i);
        if (d == 0 && p->len > 0)
            return 1;
        if (p->len < IR_PACKET_DURATIONS)
            p->buf[p->len++] = d;
    }
    return 0;
}

// The frame whose first report came and whose end has not, or null: a
// continuation belongs to it and to no other frame.
static const ir_packet *open_frame;

void vy_ir_frame_forget(void)
{
    open_frame = nullptr;
}

// Adds a first report's or a continuation's durations; a continuation that
// came without its first report (passed over or lost) is dropped.
static int add_report(ir_packet *p, const uint8_t *report)
{
    int rc;
    if (!ir_report_continues(report)) {
        p->len = 0;
        p->elapsed = wib::get_le16(report + 3);
        rc = add_durations(p, report, IR_REPORT_FIRST_AT, IR_REPORT_FIRST_MAX);
    } else if (open_frame == p) {
        rc = add_durations(p, report, IR_REPORT_NEXT_AT, IR_REPORT_NEXT_MAX);
    } else {
        LOG_D("continuation without its first report dropped\n");
        return 0;
    }
    open_frame = rc ? nullptr : p;
    return rc;
}

// Reads one report 7 into the frame: 1 complete, 0 not yet (or nothing
// came), -1 the receiver is gone, -19 its transport was released (a
// receiver switched to its bootloader).
static int vy_ver4_ir_packet_poll(vy_iface_t *iface, ir_packet *p)
{
    if (!iface || !iface->dev)
        return NO_RECEIVER;
    uint8_t report[REPORT_BUF] = {IR_REPORT_ID};
    const int rc = dev_read(iface->dev, report, IR_REPORT_SIZE);
    if (rc == -ETIMEDOUT)
        return 0;
    if (rc < 0) {
        LOG_E("Device Closed, Watiing...\n");
        vy_ir_frame_forget();
        return -1;
    }
    return add_report(p, report);
}

vy_iface_t *vy_fw_ver4p9_init(void)
{
    vy_iface_t *iface = vy_fw_ver4p8_init();
    if (!iface)
        return nullptr;
    iface->vy_set_record_api = vy_ver4p9_set_record_api;
    iface->vy_ir_packet_poll = vy_ver4_ir_packet_poll;
    return iface;
}
