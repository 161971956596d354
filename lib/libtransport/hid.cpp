#include "hid.h"

#include <errno.h>
#include <hidapi.h>
#include <stdio.h>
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
    OWED_MAX = 8, // names kept; beyond, every request counts as owed one
};

// The request sent ahead of one whose reply could be taken for a reply
// still owed: no receiver knows it, and every receiver answers it (as an
// unknown command), echoing its name. Whatever comes before that answer
// answers earlier requests. Each sync of an open receiver is numbered
// ("vy_sync0", "vy_sync1"...), so that a late answer to an earlier sync is
// never taken for the last one's.
static const char SYNC_CMD[] = "vy_sync";
enum { SYNC_NUMBERS = 1000 };
// Stands for the name of a data page's status, which echoes none.
static const uint8_t DATA_STATUS_NAME[CMD_NAME_SIZE] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                        0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Asked while a reply is awaited, when set: non-zero ends the wait.
static int (*wait_stop)(void) = nullptr;

void hid_set_wait_stop(int (*stop)(void))
{
    wait_stop = stop;
}

// Per-device state behind dev->priv: the open parameters first, then the IR
// frame reports that came while a reply was awaited or a drain ran, oldest
// first, for the next read; then the replies the receiver may still send to
// requests whose wait ended without them, by the name they echo.
struct hid_state {
    libhid_priv params;
    uint8_t kept[KEPT_REPORTS][REPORT_SIZE_64];
    unsigned first;
    unsigned count;
    uint8_t owed_names[OWED_MAX][CMD_NAME_SIZE];
    unsigned owed;                  // reply waits ended without their reply
    uint8_t awaited[CMD_NAME_SIZE]; // name of the request last written
    bool synced;                    // a sync request went out ahead of it
    uint8_t sync_name[CMD_NAME_SIZE]; // name of the sync request last written
    unsigned syncs;                 // sync requests written since the open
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

static bool is_reply_id(uint8_t id)
{
    return id == REPORT_CMD_REPLY_32 || id == REPORT_CMD_REPLY_64;
}

// Whether the report answers a sync request, any of them.
static bool is_sync_reply(const uint8_t *report, int len)
{
    return report[0] == REPORT_CMD_REPLY_32 && len == REPORT_SIZE_32 &&
           strncmp(reinterpret_cast<const char *>(report + 1), SYNC_CMD, strlen(SYNC_CMD)) == 0;
}

// Whether a reply echoing name may still come for an earlier request.
static bool owes(const hid_state *s, const uint8_t *name)
{
    if (s->owed >= OWED_MAX)
        return true;
    for (unsigned i = 0; i < s->owed; i++)
        if (memcmp(s->owed_names[i], name, CMD_NAME_SIZE) == 0)
            return true;
    return false;
}

// A reply echoing name came for an earlier request: one fewer is owed.
static void met_owed(hid_state *s, const uint8_t *name)
{
    for (unsigned i = 0; i < s->owed && s->owed < OWED_MAX; i++)
        if (memcmp(s->owed_names[i], name, CMD_NAME_SIZE) == 0) {
            memmove(s->owed_names[i], s->owed_names[i + 1], (s->owed - i - 1) * CMD_NAME_SIZE);
            s->owed--;
            return;
        }
}

// An IR frame answers no request and is kept; every other report of an
// unexpected ID, or a stale reply, is passed over (a reply owed is met).
static void pass_over(wib::dev_t *dev, const uint8_t *report, int len)
{
    if (report[0] == REPORT_IR_FRAME && len == REPORT_SIZE_64) {
        keep_report(dev, report);
        return;
    }
    LOG_D("passed over input report %d\n", report[0]);
    hid_state *s = state_of(dev);
    if (s && is_reply_id(report[0]) && len > CMD_NAME_SIZE)
        met_owed(s, report + 1);
}

// Whether a reply of the awaited ID answers an earlier request: a sync's
// reply, or one echoing another name that is owed. A reply echoing the
// awaited name is taken (a sync went ahead where that name was owed).
static bool stale_reply(const hid_state *s, const uint8_t *report, int len)
{
    if (!s || !is_reply_id(report[0]) || len <= CMD_NAME_SIZE)
        return false;
    if (is_sync_reply(report, len))
        return true;
    return memcmp(report + 1, s->awaited, CMD_NAME_SIZE) != 0 && owes(s, report + 1);
}

// The "hidapi: <error>" line at a level, under the caller's name.
#define LOG_HIDAPI(LOG, h) LOG("hidapi: %s\n", printable(hid_error(h)).c_str())

// Report length of a named command of len, or 0 for a length no report
// carries.
static int cmd_report_len(uint32_t len)
{
    return len == 32 ? REPORT_SIZE_32 : len == 64 ? REPORT_SIZE_64 : 0;
}

// Notes the request about to be written. When a reply echoing its name (a
// data status: any status) is still owed, its own reply could not be told
// from that one: a sync request goes ahead of it. Returns 0, or the failed
// write's result.
static int sync_if_owed(wib::dev_t *dev, const uint8_t *name)
{
    hid_state *s = state_of(dev);
    if (!s)
        return 0;
    memcpy(s->awaited, name, CMD_NAME_SIZE);
    s->synced = s->owed && owes(s, name);
    if (!s->synced)
        return 0;
    LOG_D("a reply of the same name is owed: sync request first\n");
    memset(s->sync_name, 0, sizeof s->sync_name);
    snprintf(reinterpret_cast<char *>(s->sync_name), sizeof s->sync_name, "%s%u", SYNC_CMD,
             s->syncs++ % SYNC_NUMBERS);
    uint8_t sync[REPORT_BUF_SIZE] = {REPORT_CMD_REQUEST_32};
    memcpy(sync + 1, s->sync_name, sizeof s->sync_name);
    const int rc = hid_write(handle_of(dev), sync, REPORT_SIZE_32);
    const int write_errno = errno;
    if (rc < 0)
        LOG_HIDAPI(LOG_E, handle_of(dev));
    errno = write_errno;
    return rc < 0 ? rc : 0;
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

    const int synced = sync_if_owed(dev, type == PKTYPE_CMD ? buf : DATA_STATUS_NAME);
    if (synced < 0)
        return synced;
    uint8_t report[REPORT_BUF_SIZE] = {0};
    report[0] = id;
    if (len)
        memcpy(report + 1, buf, len);
    int rc = hid_write(handle_of(dev), report, report_len);
    const int write_errno = errno;
    LOG_V("hid_write = %d\n", rc);
    if (rc < 0)
        LOG_HIDAPI(LOG_E, handle_of(dev));
    errno = write_errno; // the caller tells a receiver gone by it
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

// Reads until the reply of the request written last comes or the reply
// wait is over. Behind a sync request, whatever comes before its reply is
// passed over. Then a report of another ID answers no request of this
// exchange: an IR frame is kept for the next read, anything else is passed
// over, so that the reply behind it is not left for the next exchange to
// read; so is a stale reply. The read is of the longest report, so that a
// frame comes whole. The wait ends as a time-out once the stop test says so.
static int read_reply(wib::dev_t *dev, uint8_t id, uint8_t *report)
{
    const uint64_t end = time_wait_end_us(uint64_t(REPLY_TIMEOUT_MS) * 1000u);
    hid_state *s = state_of(dev);
    while (s && s->synced) {
        const int rc = read_by(dev, REPORT_CMD_REPLY_32, report, end);
        if (rc <= 0)
            return rc;
        if (is_sync_reply(report, rc) && memcmp(report + 1, s->sync_name, CMD_NAME_SIZE) == 0) {
            s->synced = false;
            s->owed = 0; // replies come in order: none is owed any more
        } else {
            pass_over(dev, report, rc);
        }
        if (wait_stop && wait_stop())
            return 0;
    }
    for (;;) {
        const int rc = read_by(dev, id, report, end);
        if (rc <= 0 || (report[0] == id && !stale_reply(s, report, rc)))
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
        memcpy(s->owed_names[s->owed++], s->awaited, CMD_NAME_SIZE);
}

// The reply of the request written last came: replies come in order, so
// none of an earlier request is owed any more.
static void reply_came(wib::dev_t *dev, const uint8_t *report, uint8_t type)
{
    hid_state *s = state_of(dev);
    if (s && (type == PKTYPE_DATA || memcmp(report + 1, s->awaited, CMD_NAME_SIZE) == 0))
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
    int rc;
    try {
        rc = read_reply(dev, id, report);
    } catch (...) { // a wait tick that throws: the reply may still come
        owe_reply(dev);
        throw;
    }
    if (rc == 0)
        owe_reply(dev);
    else if (rc == report_len)
        reply_came(dev, report, type);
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

// Closes the handle and frees the device's state.
static void release(wib::dev_t *dev)
{
    hid_close(handle_of(dev));
    hid_exit();
    dev->handle = nullptr;
    free(dev->priv);
    dev->priv = nullptr;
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
    try {
        drain(dev);
    } catch (...) { // a wait tick that throws: nothing stays open
        release(dev);
        throw;
    }
    return 0;
}

int hid_dev_close(wib::dev_t *dev)
{
    if (!dev->handle) {
        LOG_D("device already closed\n");
        return 0;
    }
    try {
        drain(dev);
    } catch (...) { // a wait tick that throws: closed all the same
        release(dev);
        throw;
    }
    release(dev);
    return 0;
}
