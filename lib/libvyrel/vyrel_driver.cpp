// Library state, transport requests and the version front.
#include "vyrel_driver.h"

#include <stdio.h>
#include <string.h>

#include "common/vyrel_transport.h"
#include "driver_state.h"
#include "firmware/record_mode.h"
#include "libusb_dev.h"
#include "logging.h"
#include "semver.h"
#include "version_history.h"
#include "wait_callbacks.h"

// State shared across the library: the open transport, its command table, the firmware state and
// the version readers. The version reader doubles as a generation mark, since
// transport_get_version stands for 4.x firmware over HID.
vy_driver_state vy_driver;

enum { NO_TRANSPORT = -6 }; // the transport's answer for no device

// Packs the request into one fixed-size message, sends it under LIBUSB_CONTROL_CMD and copies the
// data stage back.
int vy_send_msg(uint16_t bmRequestType, uint16_t bRequest, uint16_t wValue, uint16_t wIndex,
                uint8_t *data, uint16_t wLength, uint32_t timeout)
{
    if (refused_in_callback(VY_CALL_SITE) || !vy_driver.dev)
        return -19;
    // Must precede the copy, because msg.buf has a fixed size: with the documented 256 bytes, a
    // wLength of 257 is refused.
    if (wLength > LIBUSB_MSG_BUF_SIZE) {
        LOG_E("length specified too large for packed message\n");
        return -1;
    }
    // A null pointer is accepted only for a request without a data stage.
    if (!data && wLength > 0) {
        LOG_E("invalid buffer\n");
        return -1;
    }
    libusb_msg msg = {};
    msg.bmRequestType = (uint8_t)bmRequestType;
    msg.bRequest = (uint8_t)bRequest;
    msg.wValue = wValue;
    msg.wIndex = wIndex;
    msg.wLength = wLength;
    msg.timeout = timeout;
    if (wLength)
        memcpy(msg.buf, data, wLength);
    int rc = dev_send_cmd(vy_driver.dev, LIBUSB_CONTROL_CMD, reinterpret_cast<uint8_t *>(&msg),
                          sizeof msg);
    // Copies back wLength bytes whatever rc says. The buffer started with the caller's own bytes,
    // so those that nothing overwrote return unchanged.
    if (wLength)
        memcpy(data, msg.buf, wLength);
    // A success shows that the receiver answers again, so a return to normal that failed earlier
    // can be made up for now. Zero bytes transferred counts as success.
    if (rc >= 0)
        record_mode_mend();
    return rc;
}

int vy_set_interrupt_ep(uint8_t endpoint, uint8_t *data, int length, int *transferred,
                        uint32_t timeout)
{
    if (refused_in_callback(VY_CALL_SITE))
        return -19;
    if (!vy_driver.dev) {
        LOG_D("pointer to handle is invalid\n");
        return -19;
    }
    // Unlike the control message, this carries the caller's pointers and not a copy, so data and
    // transferred are used directly during the transfer.
    libusb_interrupt irq = {endpoint, data, length, transferred, timeout};
    int rc = dev_send_cmd(vy_driver.dev, LIBUSB_INTERRUPT_CMD, reinterpret_cast<uint8_t *>(&irq),
                          sizeof irq);
    // A non-negative result is folded to 0; the byte count is left to transferred.
    if (rc >= 0)
        return 0;
    LOG_D("%s\n", libusb_strerr(rc));
    return rc;
}

void vy_libusb_logging(int enable)
{
    (void)enable;
}

// A call from inside a callback gets the answer for no transport.
int _vy_send_msg(const char *cmd, uint8_t *buf, uint32_t len)
{
    if (refused_in_callback(VY_CALL_SITE))
        return NO_TRANSPORT;
    // dev is not tested here: for a null one the transport gives NO_TRANSPORT itself, the same
    // answer as the refusal above.
    const int rc = dev_send_cmd(vy_driver.dev, cmd, buf, len);
    if (rc >= 0)
        record_mode_mend();
    return rc;
}

int _vy_send_data(uint8_t *buf, uint32_t len)
{
    if (refused_in_callback(VY_CALL_SITE))
        return NO_TRANSPORT;
    return dev_send_data(vy_driver.dev, buf, len);
}

// Needs no callback test, as it reads one field and sends nothing.
int vy_fw_state(void)
{
    return vy_driver.fw_state;
}

float vy_version(void)
{
    if (refused_in_callback(VY_CALL_SITE))
        return -1.0f;
    if (!vy_driver.version) {
        LOG_E("something bad happened\n");
        return -1.0f;
    }
    return vy_driver.version(vy_driver.dev);
}

// Calls an installed part reader, logging under the caller's name.
static int read_part(const vy_call_site &site, vy_version_part_fn reader)
{
    if (refused_in_callback(site))
        return -1;
    if (!reader) {
        LOG_AT(site, 1, "[E]", "something bad happened\n");
        return -1;
    }
    return reader(vy_driver.dev);
}

int vy_major_version(void)
{
    // VY_CALL_SITE is expanded here and not in read_part, so that the log line names this
    // function.
    return read_part(VY_CALL_SITE, vy_driver.major);
}

int vy_minor_version(void)
{
    return read_part(VY_CALL_SITE, vy_driver.minor);
}

int vy_patch_version(void)
{
    return read_part(VY_CALL_SITE, vy_driver.patch);
}

const char *vy_version_str(void)
{
    // Large enough: three non-negative ints of up to 10 digits, two dots and the terminator take
    // 33 bytes. Each successful call overwrites the text of the one before.
    static char text[50];
    if (refused_in_callback(VY_CALL_SITE))
        return nullptr;
    if (!vy_driver.iface) {
        LOG_E("pointer to handle is invalid\n");
        return nullptr;
    }
    // All three readers are tested before the first is called, so a missing one is reported
    // without any read of the receiver.
    if (!vy_driver.major) {
        LOG_E("no major version function\n");
        return nullptr;
    }
    if (!vy_driver.minor) {
        LOG_E("no minor version function\n");
        return nullptr;
    }
    if (!vy_driver.patch) {
        LOG_E("no patch version function\n");
        return nullptr;
    }
    int major = vy_driver.major(vy_driver.dev);
    if (major < 0)
        return nullptr;
    int minor = vy_driver.minor(vy_driver.dev);
    if (minor < 0)
        return nullptr;
    int patch = vy_driver.patch(vy_driver.dev);
    if (patch < 0)
        return nullptr;
    snprintf(text, sizeof text, "%d.%d.%d", major, minor, patch);
    LOG_D("version: %s\n", text);
    return text;
}

// The notes between the open receiver and comp; null with *rc set on
// failure. Firmware over HID (4.x) reads the 4.x notes, else the 3.x ones.
static list_head *ver_hist(const vy_call_site &site, const char *comp, int *rc)
{
    *rc = -1;
    if (refused_in_callback(site)) {
        *rc = -19;
        return nullptr;
    }
    if (!vy_driver.iface) {
        LOG_AT(site, 1, "[E]", "pointer to handle is invalid\n");
        *rc = -19;
        return nullptr;
    }
    // Parsed only to refuse a bad comp before the receiver is read; ver_hist_for parses the text
    // again for its own use.
    semver_t target{};
    const bool parsed = comp && semver_parse(comp, &target) == 0;
    semver_free(&target);
    if (!parsed) {
        LOG_AT(site, 1, "[E]", "semver parse failed\n");
        return nullptr;
    }
    // The site is written out by hand so that a failure is logged under the public function's
    // name.
    int major = read_part(vy_call_site{__FILE__, "vy_major_version", __LINE__}, vy_driver.major);
    if (major < 0)
        return nullptr;
    int minor = read_part(vy_call_site{__FILE__, "vy_minor_version", __LINE__}, vy_driver.minor);
    if (minor < 0)
        return nullptr;
    int patch = read_part(vy_call_site{__FILE__, "vy_patch_version", __LINE__}, vy_driver.patch);
    if (patch < 0)
        return nullptr;
    const ver_notes notes = vy_driver.version == transport_get_version ? VER_NOTES_FW4 : VER_NOTES_FW3;
    // *rc is still -1 here even when a list comes back, so callers judge success by the list and
    // use rc only to pick out -19.
    return ver_hist_for(comp, major, minor, patch, notes);
}

list_head *vy_get_ver_hist(const char *comp)
{
    int rc;
    return ver_hist(VY_CALL_SITE, comp, &rc);
}

int vy_print_ver_diff(const char *comp)
{
    int rc;
    list_head *list = ver_hist(VY_CALL_SITE, comp, &rc);
    if (rc == -19)
        return rc;
    // A null list from the other failures becomes -1 through print_ver_hist; an empty one, with
    // the receiver already up to date, gives 0.
    return print_ver_hist(list) == 0 ? 0 : -1;
}
