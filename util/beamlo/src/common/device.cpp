#include "common/device.h"

#include <hid.h>
#include <hidapi.h>
#include <interrupt.h>
#include <logging.h>
#include <printable.h>
#include <std_output.h>
#include <timelib.h>
#include <transport.h>
#include <vyrel/settings.h>
#include <wib/ir_transmit.h>
#include <wib/usb_if.h>
#include <wib/version.h>

#include <stdio.h>
#include <string.h>

#include <string>

namespace {

constexpr uint16_t RECEIVER_PID = 0x0006;
constexpr int RECEIVER_IFACE = 2;
constexpr uint32_t SHORT_CMD = 32, LONG_CMD = 64;
constexpr uint32_t WAIT_PAUSE_MS = 250;
constexpr int READ_TIMEOUT_MS = 10000;
constexpr int READ_SLICE_MS = 250; // an interrupt is seen at least this often
constexpr uint8_t IR_REPORT_ID = 7;

int elapsed_flag = 0;

// Why start-up closed the receiver it found, or null.
const char *stream_failure = nullptr;

// The frame whose first report came and whose end has not, or null: a
// continuation belongs to it and to no other frame.
const ir_packet *open_frame = nullptr;

// The path of the receiver opened last; empty when hidapi could not tell.
std::string opened_path;

// Opens the first receiver found and notes its path.
wib::dev_t *open_receiver(void)
{
    libhid_priv priv = {VYREL_USB_VID, RECEIVER_PID, RECEIVER_IFACE};
    wib::dev_t *dev = dev_open(DEV_TYPE_HID, &priv);
    const hid_device_info *info =
        dev ? hid_get_device_info(static_cast<hid_device *>(dev->handle)) : nullptr;
    opened_path = info && info->path ? info->path : "";
    return dev;
}

// Reads the receiver's version into v; false when it did not answer.
bool read_version(wib::dev_t *dev, version_t *v)
{
    uint8_t reply[SHORT_CMD] = {0};
    if (dev_send_cmd(dev, "getversion", reply, sizeof reply) < 0)
        return false;
    version_read(reply, v);
    return true;
}

bool at_least(const version_t &v, uint16_t major, uint16_t minor)
{
    return v.major_version > major || (v.major_version == major && v.minor_version >= minor);
}

// Sends bytes 2 x count of durations in chunks with the command `name`,
// each chunk at the start of a zeroed 64-byte payload.
int send_chunks(wib::dev_t *dev, const char *func, const char *name, const uint16_t *durations,
                size_t count)
{
    for (size_t at = 0; at < count;) {
        uint8_t payload[LONG_CMD] = {0};
        const size_t n = count - at < IR_CHUNK_BYTES / 2 ? count - at : IR_CHUNK_BYTES / 2;
        for (size_t i = 0; i < n; i++)
            wib::put_le16(payload + 2 * i, durations[at + i]);
        if (dev_send_cmd(dev, name, payload, LONG_CMD) < 0) {
            LOG_AS(1, "[E]", func, "error sending data, ceck device log\n");
            return -1;
        }
        at += n;
    }
    return 0;
}

// Takes a frame kept while a command waited, or else waits for one input
// report in slices, so that an interrupt, or a reader of the results that
// has gone, is noticed. Returns the report's length as hid_read_timeout
// does; 0 after an interrupt or once the reader has gone.
int read_report(wib::dev_t *dev, uint8_t *report)
{
    const int kept = hid_take_kept(dev, report);
    if (kept)
        return kept;
    hid_device *h = static_cast<hid_device *>(dev->handle);
    for (int waited = 0; waited < READ_TIMEOUT_MS; waited += READ_SLICE_MS) {
        const int rc = hid_read_timeout(h, report, IR_REPORT_SIZE, READ_SLICE_MS);
        if (interrupt_raised())
            return rc > 0 ? rc : 0;
        // Results that no one reads end the wait too.
        if (rc != 0 || std_output_reader_gone())
            return rc;
    }
    return 0;
}

// Adds the report's durations to the frame: 1 when a 0 ended it.
int add_durations(ir_packet *p, const uint8_t *report, size_t at, size_t max)
{
    for (size_t i = 0; i < max; i++) {
        const uint16_t d = wib::get_le16(report + at + 2 * i);
        if (d == 0 && p->len > 0) {
            if (p->dropped)
                LOG_AS(2, "[W]", "vy_ir_packet_poll", "frame cut to %d durations, %d dropped\n",
                       IR_PACKET_MAX, p->dropped);
            return 1;
        }
        if (p->len < IR_PACKET_MAX)
            p->buf[p->len++] = d;
        else if (p->dropped < UINT16_MAX)
            p->dropped++;
    }
    return 0;
}

void reset_frame(ir_packet *p)
{
    p->len = 0;
    p->elapsed = 0;
    p->dropped = 0;
    open_frame = nullptr;
}

// Adds a first report's or a continuation's durations; a continuation that
// came without its first report (passed over or lost) is dropped.
int add_report(ir_packet *p, const uint8_t *report)
{
    int rc;
    if (!ir_report_continues(report)) {
        reset_frame(p);
        p->elapsed = wib::get_le16(report + 3);
        rc = add_durations(p, report, IR_REPORT_FIRST_AT, IR_REPORT_FIRST_MAX);
    } else if (open_frame == p) {
        rc = add_durations(p, report, IR_REPORT_NEXT_AT, IR_REPORT_NEXT_MAX);
    } else {
        LOG_AS(4, "[D]", "vy_ir_packet_poll", "continuation without its first report dropped\n");
        return 0;
    }
    open_frame = rc ? nullptr : p;
    return rc;
}

// Whether the receiver opened last is still on the bus: another receiver
// plugged in beside it does not count. Without its path, any receiver of
// the tool's kind does.
bool opened_receiver_present(void)
{
    hid_init();
    hid_device_info *devs = hid_enumerate(VYREL_USB_VID, RECEIVER_PID);
    bool found = false;
    for (const hid_device_info *d = devs; d && !found; d = d->next)
        found = d->interface_number == RECEIVER_IFACE &&
                (opened_path.empty() || (d->path && opened_path == d->path));
    hid_free_enumeration(devs);
    hid_exit();
    return found;
}

const char RECEIVER_GONE[] = "the receiver is gone";

const char *failure_text(int result)
{
    // Unsent or unanswered: the receiver may have left. The write's own
    // error tells first; else the bus tells by the opened receiver's path.
    if (result == DEV_CMD_NOT_SENT && dev_found_gone())
        return RECEIVER_GONE;
    if ((result == DEV_CMD_NOT_SENT || result == DEV_CMD_NO_REPLY) && !opened_receiver_present())
        return RECEIVER_GONE;
    switch (result) {
    case DEV_CMD_NO_REPLY:
        return "the receiver did not answer";
    case DEV_CMD_WRONG_REPLY:
        return "the receiver answered another request";
    case DEV_CMD_REFUSED:
        return "the receiver answered with an error status";
    default:
        return "the request could not be sent";
    }
}

// Why "usb_if" failed, as the commands say it: its own failure when the
// request was not sent or the receiver is gone, else that the stream could
// not be switched on.
const char *stream_failure_text(int result)
{
    const char *text = failure_text(result);
    const bool sent = result != DEV_CMD_NOT_SENT;
    return sent && text != RECEIVER_GONE ? "the receiver could not switch its IR stream on" : text;
}

} // namespace

const char *vy_failure_text(void)
{
    return failure_text(dev_cmd_result());
}

int vyrel_init(appdata_priv *app)
{
    // A reply wait ends soon after an interrupt.
    hid_set_wait_stop(interrupt_raised);
    stream_failure = nullptr;
    open_frame = nullptr; // no report of this receiver continues an older frame
    app->dev = open_receiver();
    if (!app->dev) {
        _log(3, "[I] device not found\n");
        return 0;
    }
    if (morvane_iface_en(app->dev, 1) < 0) {
        LOG_E("could not set iface\n");
        const int result = dev_cmd_result();
        // Firmware before 4.6 does not know "usb_if": too old, which the
        // commands say themselves.
        version_t v;
        const bool too_old =
            result == DEV_CMD_REFUSED && read_version(app->dev, &v) && !at_least(v, 4, 6);
        if (!too_old && !interrupt_raised())
            stream_failure = stream_failure_text(result);
        dev_close(app->dev);
        app->dev = nullptr;
        return 0;
    }
    LOG_D("opened device\n");
    return 0;
}

int vyrel_deinit(appdata_priv *app)
{
    open_frame = nullptr;
    if (app->dev) {
        LOG_V("closing serial device\n");
        dev_close(app->dev);
        app->dev = nullptr;
    }
    return 0;
}

int morvane_iface_en(wib::dev_t *dev, int en)
{
    uint8_t payload[SHORT_CMD] = {0};
    const vyrel_usb_t u = {VYREL_USB_SECONDARY, uint8_t(en)};
    vyrel_usb_write(&u, payload);
    return dev_send_cmd(dev, "usb_if", payload, SHORT_CMD);
}

int vy_get_version(wib::dev_t *dev, uint8_t *buf, uint8_t len)
{
    if (!dev)
        return -1;
    if (!buf) {
        LOG_E("invalid buffer\n");
        return -1;
    }
    // The reply fills a whole payload; the caller gets what fits.
    uint8_t reply[SHORT_CMD] = {0};
    if (dev_send_cmd(dev, "getversion", reply, SHORT_CMD) < 0)
        return 1;
    memcpy(buf, reply, len < SHORT_CMD ? len : SHORT_CMD);
    return 0;
}

namespace {

enum class Gate { Passed, TooOld, NoAnswer };

// Reads and logs the receiver's version and tests it against major.minor;
// no receiver counts as too old.
Gate version_gate(wib::dev_t *dev, uint16_t major, uint16_t minor)
{
    if (!dev)
        return Gate::TooOld;
    version_t v;
    if (!read_version(dev, &v)) {
        if (!interrupt_raised())
            LOG_AS(1, "[E]", "vy_version_compare", "Error: %s\n", vy_failure_text());
        return Gate::NoAnswer;
    }
    LOG_AS(1, "[E]", "vy_version_compare", "Vyrel morvane found version: %d.%d.%d 0x%X [%s]\n",
           v.major_version, v.minor_version, v.patch_version, v.scm_hash,
           printable(v.type).c_str());
    return at_least(v, major, minor) ? Gate::Passed : Gate::TooOld;
}

} // namespace

int vy_version_compare(wib::dev_t *dev, uint16_t major, uint16_t minor)
{
    return version_gate(dev, major, minor) == Gate::Passed ? 0 : -1;
}

bool vy_stream_failure_said(wib::dev_t *dev, const char *func)
{
    if (dev || !stream_failure)
        return false;
    LOG_AS(1, "[E]", func, "Error: %s\n", stream_failure);
    return true;
}

int vy_version_require(wib::dev_t *dev, uint16_t major, uint16_t minor, const char *func)
{
    if (vy_stream_failure_said(dev, func))
        return -1;
    const Gate gate = version_gate(dev, major, minor);
    if (gate == Gate::TooOld)
        LOG_AS(1, "[E]", func, "Error: version >= %d.%d.x required\n", major, minor);
    return gate == Gate::Passed ? 0 : -1;
}

int wait_for_device(wib::dev_t **dev)
{
    while (!(*dev = open_receiver())) {
        LOG_V("no hid device found\n");
        if (interrupt_raised())
            return -1;
        time_sleep_ms(WAIT_PAUSE_MS);
        if (interrupt_raised())
            return -1;
    }
    version_t v;
    if (!read_version(*dev, &v)) {
        if (!interrupt_raised())
            printf("Error: %s\n", vy_failure_text());
        return -1;
    }
    printf("Vyrel morvane found version: %d.%d.%d 0x%X [%s]\n", v.major_version, v.minor_version,
           v.patch_version, v.scm_hash, printable(v.type).c_str());
    if (!at_least(v, 4, 6)) {
        printf("Error: version required to listen >= 4.6.x\n");
        return -1;
    }
    if (morvane_iface_en(*dev, 1) < 0) {
        if (!interrupt_raised())
            printf("Error: %s\n", stream_failure_text(dev_cmd_result()));
        return -1;
    }
    return 0;
}

int vy_ir_packet_poll(wib::dev_t *dev, ir_packet *p)
{
    if (!dev || !dev->handle || !p)
        return -1;
    hid_device *h = static_cast<hid_device *>(dev->handle);
    uint8_t report[IR_REPORT_SIZE] = {IR_REPORT_ID};
    const int rc = read_report(dev, report);
    if (rc == 0) {
        if (!interrupt_raised()) {
            LOG_V("---timeout---\n");
            LOG_V("hidapi: %s\n", printable(hid_error(h)).c_str());
        }
        return 0;
    }
    if (rc != IR_REPORT_SIZE || report[0] != IR_REPORT_ID) {
        if (rc != IR_REPORT_SIZE)
            LOG_E("Wrong response length = %d\n", rc);
        else
            LOG_E("%s: wrong report id\n", __func__);
        LOG_D("hidapi: %s\n", printable(hid_error(h)).c_str());
        LOG_E("Device Closed, Watiing...\n");
        reset_frame(p);
        return -1;
    }
    return add_report(p, report);
}

int vy_transmit_raw(wib::dev_t *dev, uint16_t *buf, uint16_t len, uint16_t ik, uint8_t repeat)
{
    uint8_t payload[LONG_CMD] = {0};
    const ir_tran_set_t set = {int16_t(len), ik, repeat};
    ir_tran_set_write(&set, payload);
    if (dev_send_cmd(dev, "irtranset", payload, LONG_CMD) < 0)
        return -1;
    return send_chunks(dev, __func__, "irtransraw", buf, len);
}

int vy_transmit_kill(wib::dev_t *dev)
{
    uint8_t payload[LONG_CMD] = {0};
    return dev_send_cmd(dev, "irtranskil", payload, LONG_CMD) < 0 ? -1 : 0;
}

int vy_mo_settings_get(wib::dev_t *dev, uint32_t *wake_en, uint8_t *high, uint8_t *low)
{
    uint8_t payload[LONG_CMD] = {0};
    if (dev_send_cmd(dev, "moget", payload, LONG_CMD) < 0)
        return -1;
    mo_settings_t s;
    mo_settings_read(payload, &s);
    *wake_en = s.enable;
    *high = s.high_add;
    *low = s.low_add;
    return 0;
}

int vy_mo_settings_set(wib::dev_t *dev, uint32_t wake_en, uint8_t high, uint8_t low)
{
    uint8_t payload[LONG_CMD] = {0};
    const mo_settings_t s = {wake_en, 0, 0, 0, high, low};
    mo_settings_write(&s, payload);
    return dev_send_cmd(dev, "moset", payload, LONG_CMD) < 0 ? -1 : 0;
}

int vy_mo_wake_sig(wib::dev_t *dev, uint16_t *buf, uint8_t len)
{
    if (len > MO_WAKE_MAX) {
        LOG_E("wake signal of %d durations is longer than %d\n", len, MO_WAKE_MAX);
        return -1;
    }
    uint8_t payload[LONG_CMD] = {0};
    wib::put_le16(payload, len);
    if (dev_send_cmd(dev, "mosetlen", payload, LONG_CMD) < 0)
        return -1;
    return send_chunks(dev, __func__, "mowakesig", buf, len);
}

void set_elapsed_flag(int flag)
{
    elapsed_flag = flag;
}

int get_elapsed_flag(void)
{
    return elapsed_flag;
}
