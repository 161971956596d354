#include "hid.h"

#include <errno.h>
#include <hidapi.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "logging.h"
#include "printable.h"
#include "timelib.h"
#include "wait_tick.h"

#include <wib/ir_transmit.h>

// The IR tool's build (VYREL_TRANSPORT_TOOL): the interface is always
// matched, the object has no read operation, and a failed reply read
// gives -1.
#ifdef VYREL_TRANSPORT_TOOL
static const bool TOOL_VARIANT = true;
#else
static const bool TOOL_VARIANT = false;
#endif

enum {
    REPORT_BUF_SIZE = 128,
    REPLY_TIMEOUT_MS = 10000,
    DRAIN_TIMEOUT_MS = 100,
    DRAIN_PASS_LIMIT_MS = 200,
    STRING_SIZE = 255,
    KEPT_REPORTS = 32,
    NEWER_REPLY_MS = 100,   // how long a reply behind the one read is looked for
    OWED_MAX = 8,
    OWED_EXCHANGES = 2,     // replies read without one behind them before owing ends
};

// Asked while a reply is awaited, when set: non-zero ends the wait.
static int (*wait_stop)(void) = nullptr;

void hid_set_wait_stop(int (*stop)(void))
{
    wait_stop = stop;
}

// Per-device state behind dev->priv: the open parameters first, then the IR
// frame reports that came while a reply was awaited or a drain ran, oldest
// first, for the next read; then the replies the receiver may still send to
// requests whose wait ended without them.
struct hid_state {
    libhid_priv params;
    uint8_t kept[KEPT_REPORTS][REPORT_SIZE_64];
    unsigned first;
    unsigned count;
    unsigned owed;       // reply waits ended without their reply
    unsigned owed_reads; // replies read since, with none behind them
};

static hid_device *handle_of(wib::dev_t *dev)
{
    return static_cast<hid_device *>(dev->handle);
}

static hid_state *state_of(wib::dev_t *dev)
{
    return static_cast<hid_state *>(dev->priv);
}

static uint8_t *oldest_kept(hid_state *s)
{
    return s->kept[s->first];
}

static void drop_oldest_kept(hid_state *s)
{
    s->first = (s->first + 1) % KEPT_REPORTS;
    s->count--;
}

// Keeps an IR frame report for the next read. When the room is full the
// oldest go, and with them the continuations whose first report went, so
// that the kept reports never begin inside a frame.
static void keep_report(wib::dev_t *dev, const uint8_t *report)
{
    hid_state *s = state_of(dev);
    if (!s)
        return;
    if (s->count == KEPT_REPORTS) {
        LOG_D("no room for input report %d: the oldest kept frame is dropped\n", report[0]);
        do
            drop_oldest_kept(s);
        while (s->count && ir_report_continues(oldest_kept(s)));
    }
    memcpy(s->kept[(s->first + s->count) % KEPT_REPORTS], report, REPORT_SIZE_64);
    s->count++;
}

int hid_take_kept(wib::dev_t *dev, uint8_t *buf)
{
    hid_state *s = state_of(dev);
    if (!s || !s->count)
        return 0;
    memcpy(buf, oldest_kept(s), REPORT_SIZE_64);
    drop_oldest_kept(s);
    return REPORT_SIZE_64;
}

// An IR frame answers no request; every other report of an unexpected ID
// is a stale reply or status, one of those owed when some are.
static void pass_over(wib::dev_t *dev, const uint8_t *report, int len)
{
    if (report[0] == REPORT_IR_FRAME && len == REPORT_SIZE_64) {
        keep_report(dev, report);
        return;
    }
    LOG_D("passed over input report %d\n", report[0]);
    hid_state *s = state_of(dev);
    if (s && s->owed)
        s->owed--;
}

// The "hidapi: <error>" line at a level, under the caller's name.
#define LOG_HIDAPI(LOG, h) LOG("hidapi: %s\n", printable(hid_error(h)).c_str())

// Report length of a named command of len, or 0 for a length no report
// carries.
static int cmd_report_len(uint32_t len)
{
    return len == 32 ? REPORT_SIZE_32 : len == 64 ? REPORT_SIZE_64 : 0;
}

int hid_send_packet(wib::dev_t *dev, uint8_t type, uint8_t *buf, uint32_t len)
{
    uint8_t id;
    int report_len;
    if (type == PKTYPE_CMD) {
        report_len = cmd_report_len(len);
        if (!report_len) {
            LOG_E("invalid cmd length\n");
            return -1;
        }
        id = report_len == REPORT_SIZE_32 ? REPORT_CMD_REQUEST_32 : REPORT_CMD_REQUEST_64;
    } else if (type == PKTYPE_DATA) {
        if (len > DATA_PAGE_MAX) {
            LOG_E("invalid data length: %u\n", len);
            return -1;
        }
        id = REPORT_DATA_PAGE;
        report_len = REPORT_SIZE_64;
    } else {
        LOG_V("Packet type: %d not supported\\n", type);
        return -1;
    }
    LOG_V("Report ID:  %d\n", id);
    LOG_V("Report len: %d\n", report_len);

    uint8_t report[REPORT_BUF_SIZE] = {0};
    report[0] = id;
    if (len)
        memcpy(report + 1, buf, len);
    int rc = hid_write(handle_of(dev), report, report_len);
    LOG_V("hid_write = %d\n", rc);
    if (rc < 0)
        LOG_HIDAPI(LOG_E, handle_of(dev));
    return rc;
}

// Reads the next report labelled id before end_us (brought forward to the
// wait deadline), in slices that tick when due (wait_tick.h). Returns the
// read's result; 0 when none came by then or the stop test ended the wait.
static int read_by(wib::dev_t *dev, uint8_t id, uint8_t *report, uint64_t end_us)
{
    for (;;) {
        const uint32_t left = time_ms_until(end_us);
        const uint32_t wait = time_wait_slice_ms(left);
        memset(report, 0, REPORT_SIZE_64);
        report[0] = id;
        const int rc = hid_read_timeout(handle_of(dev), report, REPORT_SIZE_64, int(wait));
        if (rc != 0 || wait == left || (wait_stop && wait_stop()))
            return rc;
    }
}

// Reads until a report with the wanted ID comes or the reply wait is over.
// A report of another ID answers no request of this exchange: an IR frame is
// kept for the next read, anything else is passed over, so that the reply
// behind it is not left for the next exchange to read. The read is of the
// longest report, so that a frame comes whole. The wait ends as a time-out
// once the stop test says so.
static int read_report_of(wib::dev_t *dev, uint8_t id, uint8_t *report)
{
    const uint64_t end = time_wait_end_us(uint64_t(REPLY_TIMEOUT_MS) * 1000u);
    for (;;) {
        const int rc = read_by(dev, id, report, end);
        if (rc <= 0 || report[0] == id)
            return rc;
        pass_over(dev, report, rc);
        if (wait_stop && wait_stop())
            return 0;
    }
}

// A reply wait ended without its reply: the receiver may still send it.
static void owe_reply(wib::dev_t *dev)
{
    hid_state *s = state_of(dev);
    if (!s)
        return;
    if (s->owed < OWED_MAX)
        s->owed++;
    s->owed_reads = 0;
}

// With replies owed, the one just read in report may be the late reply of
// an earlier request: replies answer in order, so while another report of
// the same ID and length comes right behind it, that newer one replaces it.
// Owing ends once a stale reply was met for each, or after OWED_EXCHANGES
// replies with none behind them (a request the receiver never answered).
static void take_newest_reply(wib::dev_t *dev, uint8_t *report, int len)
{
    hid_state *s = state_of(dev);
    if (!s || !s->owed)
        return;
    bool stale_met = false;
    const uint64_t end = time_wait_end_us(NEWER_REPLY_MS * 1000u);
    while (s->owed) {
        uint8_t next[REPORT_BUF_SIZE] = {0};
        const int rc = read_by(dev, report[0], next, end);
        if (rc <= 0)
            break;
        if (next[0] != report[0] || rc != len) {
            pass_over(dev, next, rc);
            continue;
        }
        LOG_D("stale reply of report %d passed over\n", report[0]);
        memcpy(report, next, REPORT_SIZE_64);
        s->owed--;
        stale_met = true;
    }
    if (stale_met)
        s->owed_reads = 0;
    else if (++s->owed_reads >= OWED_EXCHANGES)
        s->owed = 0;
}

int hid_recv_packet(wib::dev_t *dev, uint8_t type, uint8_t *buf, uint32_t len)
{
    uint8_t id;
    int report_len;
    if (type == PKTYPE_CMD) {
        report_len = cmd_report_len(len);
        if (!report_len) {
            LOG_E("invalid cmd length: %d\n", (int)len);
            return -1;
        }
        id = report_len == REPORT_SIZE_32 ? REPORT_CMD_REPLY_32 : REPORT_CMD_REPLY_64;
    } else if (type == PKTYPE_DATA) {
        if (len == 0 || len >= REPORT_BUF_SIZE) {
            LOG_E("length mismatch, report_len :%d request: %d\n", 1, (int)len);
            return -1;
        }
        id = REPORT_DATA_STATUS;
        report_len = REPORT_SIZE_DATA_STATUS;
    } else {
        LOG_E("%s: invalid packet type\n", __func__);
        LOG_HIDAPI(LOG_E, handle_of(dev));
        return -1;
    }
    LOG_V("Report ID:  %d\n", id);
    LOG_V("Report len: %d\n", report_len);

    uint8_t report[REPORT_BUF_SIZE] = {0};
    int rc = read_report_of(dev, id, report);
    if (rc == 0)
        owe_reply(dev);
    else if (rc == report_len)
        take_newest_reply(dev, report, rc);
    if (rc < 0) {
        LOG_E("---timeout---\n");
        LOG_HIDAPI(LOG_E, handle_of(dev));
        return TOOL_VARIANT ? -1 : rc;
    }
    LOG_V("retval = %d\n", rc);
    if (rc != report_len) {
        LOG_E("Wrong response length = %d\n", rc);
        LOG_HIDAPI(LOG_E, handle_of(dev));
        return -1;
    }
    memcpy(buf, report + 1, len);
    return type;
}

// Reads what is queued until a read of DRAIN_TIMEOUT_MS brings nothing, in
// three passes labelled with the reply IDs. A pass ends after
// DRAIN_PASS_LIMIT_MS even while reports keep coming, and the drain ends
// once the stop test says so. Stale replies are discarded; IR frames are
// kept for the next read.
static void drain(wib::dev_t *dev)
{
    static const uint8_t labels[] = {REPORT_CMD_REPLY_32, REPORT_DATA_STATUS, REPORT_CMD_REPLY_64};
    for (uint8_t id : labels) {
        const uint64_t start = time_now_us();
        for (;;) {
            if (wait_stop && wait_stop())
                return;
            uint8_t report[REPORT_SIZE_64];
            const int rc = read_by(dev, id, report, time_wait_end_us(DRAIN_TIMEOUT_MS * 1000u));
            if (rc <= 0)
                break;
            pass_over(dev, report, rc);
            if (time_now_us() - start >= DRAIN_PASS_LIMIT_MS * 1000u)
                break;
        }
    }
}

int hid_flush(wib::dev_t *dev)
{
    drain(dev);
    return 0;
}

int _hid_read(wib::dev_t *dev, uint8_t *buf, uint32_t len)
{
    (void)len;
    if (!buf) {
        LOG_E("provided invalid buf\n");
        return -1;
    }
    uint8_t report[REPORT_SIZE_64] = {0};
    report[0] = buf[0];
    int rc = hid_take_kept(dev, report);
    if (!rc)
        rc = read_by(dev, buf[0], report, time_wait_end_us(uint64_t(REPLY_TIMEOUT_MS) * 1000u));
    if (rc == 0) {
        LOG_V("---timeout---\n");
        LOG_HIDAPI(LOG_V, handle_of(dev));
        return -ETIMEDOUT;
    }
    if (rc == REPORT_SIZE_64) {
        if (report[0] == buf[0]) {
            memcpy(buf, report, sizeof report);
            return 0;
        }
        // A stray report of another ID is no frame.
        LOG_E("%s: wrong report id %d != %d\n", __func__, buf[0], REPORT_IR_FRAME);
        LOG_HIDAPI(LOG_D, handle_of(dev));
        return -ETIMEDOUT;
    }
    LOG_E("Wrong response length = %d\n", rc);
    LOG_HIDAPI(LOG_D, handle_of(dev));
    return -1;
}

static void log_details(const char *func, const hid_device_info *d)
{
    LOG_AS(4, "[D]", func, "  Manufacturer: %s\n", printable(d->manufacturer_string).c_str());
    LOG_AS(4, "[D]", func, "  Product:      %s\n", printable(d->product_string).c_str());
    LOG_AS(4, "[D]", func, "  Release:      %hx\n", d->release_number);
    LOG_AS(4, "[D]", func, "  Interface:    %d\n", d->interface_number);
}

static bool matches(const hid_device_info *d, const libhid_priv *priv)
{
    return d->vendor_id == priv->VID && d->product_id == priv->PID &&
           ((!TOOL_VARIANT && priv->iface == -1) || d->interface_number == priv->iface);
}

// Opens the first matching interface that opens.
static hid_device *hid_find(const libhid_priv *priv)
{
    hid_device_info *devs = hid_enumerate(0, 0);
    if (!devs)
        LOG_I("error, device list couldn't enumerate\n");
    hid_device *h = nullptr;
    for (hid_device_info *d = devs; d && !h; d = d->next) {
        if (!matches(d, priv))
            continue;
        h = hid_open_path(d->path);
        if (!h) {
            LOG_D("could not open device:\n");
            log_details(__func__, d);
            continue;
        }
        LOG_D("Device Used\n  type: %04hx %04hx\n  path: %s\n  serial_number: %s", d->vendor_id,
              d->product_id, d->path, printable(d->serial_number).c_str());
        log_details(__func__, d);
        LOG_D("  Usage Page:   %d\n", d->usage_page);
        LOG_D("  Usage:        %d\n", d->usage);
    }
    hid_free_enumeration(devs);
    return h;
}

static void log_strings(hid_device *h)
{
    wchar_t s[STRING_SIZE + 1];
    wmemset(s, 0, STRING_SIZE + 1);
    hid_get_manufacturer_string(h, s, STRING_SIZE);
    LOG_V("Manufacturer String: %s\n", printable(s).c_str());
    wmemset(s, 0, STRING_SIZE + 1);
    hid_get_product_string(h, s, STRING_SIZE);
    LOG_V("Product String: %s\n", printable(s).c_str());
    wmemset(s, 0, STRING_SIZE + 1);
    hid_get_serial_number_string(h, s, STRING_SIZE);
    LOG_V("Serial Number String: %s\n", printable(s).c_str());
    LOG_V("\n");
}

int hid_dev_open(wib::dev_t *dev, const libhid_priv *priv)
{
    if (!dev || !priv) {
        LOG_E("invalid device handle\n");
        return -1;
    }
    hid_init();
    hid_device *h = hid_find(priv);
    if (!h) {
        LOG_V("Device %X:%X not found\n", priv->VID, priv->PID);
        hid_exit();
        return -1;
    }
    log_strings(h);

    hid_state *state = static_cast<hid_state *>(calloc(1, sizeof *state));
    if (!state) {
        LOG_E("can't allocate memory\n");
        hid_close(h);
        hid_exit();
        return -1;
    }
    state->params = *priv;
    dev->read = TOOL_VARIANT ? nullptr : _hid_read;
    dev->send_wib = hid_send_packet;
    dev->recv_wib = hid_recv_packet;
    dev->flush = hid_flush;
    dev->close = hid_dev_close;
    dev->handle = h;
    dev->priv = state;
    drain(dev);
    return 0;
}

int hid_dev_close(wib::dev_t *dev)
{
    if (!dev->handle) {
        LOG_D("device already closed\n");
        return 0;
    }
    drain(dev);
    hid_close(handle_of(dev));
    hid_exit();
    dev->handle = nullptr;
    free(dev->priv);
    dev->priv = nullptr;
    return 0;
}
