/*
 * Carries commands and data pages to one receiver through the function pointers held in its device
 * object. dev_open picks the command sender and lets the chosen backend open the device; the thin
 * wrappers then check the object and the pointer before they forward a call. A named command over
 * HID is sent as one packet and its reply is matched by the echoed name, while libusb requests go
 * straight to their own sender. How the last exchange ended is kept per thread, so it must be read
 * on the same thread and before the next exchange.
 */
#include "transport.h"

#include <errno.h>
#include <libusb.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "hid.h"
#include "libusb_dev.h"
#include "logging.h"
#include "printable.h"

static const int NO_DEVICE = -6;

// How the calling thread's last named command over HID ended.
static thread_local int last_cmd_result = DEV_CMD_OK;

int dev_cmd_result(void)
{
    return last_cmd_result;
}

// Whether the calling thread's last exchange found the receiver gone.
static thread_local bool found_gone = false;

int dev_found_gone(void)
{
    return found_gone;
}

wib::dev_t *dev_open(uint8_t type, void *priv)
{
    if (type != DEV_TYPE_LIBUSB && type != DEV_TYPE_HID)
        return nullptr;
    // Zeroed memory makes an operation that is never set a null pointer, which is what check_op
    // and the null tests on flush and close rely on.
    wib::dev_t *dev = static_cast<wib::dev_t *>(calloc(1, sizeof(wib::dev_t)));
    if (!dev) {
        LOG_E("can't allocate memory\n");
        return nullptr;
    }
    int rc;
    try {
        if (type == DEV_TYPE_LIBUSB) {
            dev->send_cmd = libusb_dev_send_cmd;
            rc = libusb_dev_open(dev, static_cast<const libusb_priv *>(priv));
        } else {
            dev->send_cmd = _dev_send_cmd;
            rc = hid_dev_open(dev, static_cast<const libhid_priv *>(priv));
        }
    } catch (...) { // a wait tick that throws
        free(dev);
        throw;
    }
    if (rc < 0) {
        LOG_V("no device found\n");
        free(dev);
        return nullptr;
    }
    return dev;
}

int dev_close(wib::dev_t *dev)
{
    if (!dev) {
        LOG_E("no device found\n");
        return NO_DEVICE;
    }
    // Freed however the close ends (a wait tick that throws included).
    struct freed {
        wib::dev_t *dev;
        // Runs after the return value is set or while an exception passes through, so dev must not
        // be used by the caller in either case.
        ~freed() { free(dev); }
    } const object{dev};
    if (dev->close)
        dev->close(dev);
    // The backend's own close result is dropped: 1 says only that the object is gone.
    return 1;
}

// Logs and answers for a null object or an operation it lacks; 0 when the
// call may go ahead.
static int check_op(const char *func, const wib::dev_t *dev, bool has_op)
{
    // Null is tested before the operation, so a null object gives -6 and not -1. func is the
    // wrapper's name, which makes the log line point at the call the user made.
    if (!dev) {
        LOG_AS(1, "[E]", func, "no device found\n");
        return NO_DEVICE;
    }
    if (!has_op) {
        LOG_AS(1, "[E]", func, "operation not available on this device\n");
        return -1;
    }
    return 0;
}

int dev_write(wib::dev_t *dev, uint8_t *buf, uint32_t len)
{
    // The test of dev comes first in the condition, so a null object is not dereferenced while the
    // argument is worked out.
    int rc = check_op(__func__, dev, dev && dev->write);
    return rc ? rc : dev->write(dev, buf, len);
}

int dev_read(wib::dev_t *dev, uint8_t *buf, uint32_t len)
{
    int rc = check_op(__func__, dev, dev && dev->read);
    return rc ? rc : dev->read(dev, buf, len);
}

int dev_flush(wib::dev_t *dev)
{
    int rc = check_op(__func__, dev, dev && dev->flush);
    return rc ? rc : dev->flush(dev);
}

int dev_send_cmd(wib::dev_t *dev, const char *cmd, uint8_t *buf, uint32_t len)
{
    // Cleared before any check, so a call refused for a null object does not report the previous
    // exchange's loss. Over HID, _dev_send_cmd sets it again during the call.
    found_gone = false;
    int rc = check_op(__func__, dev, dev && dev->send_cmd);
    if (rc)
        return rc;
    // Read before the call: another thread may close dev during a blocking
    // transfer.
    const auto send = dev->send_cmd;
    rc = send(dev, cmd, buf, len);
    // The same number from the HID sender would not mean a lost device, so the code is read as a
    // libusb one only when the libusb sender produced it.
    if (send == libusb_dev_send_cmd && rc == LIBUSB_ERROR_NO_DEVICE)
        found_gone = true;
    return rc;
}

static void log_recv_error(int rc)
{
    LOG_AS(1, "[E]", "_recv_packet", "%s: recv packet error = %d\n", "_recv_packet", rc);
}

// After a reply that failed (none, cut, or another command's), whatever
// else is queued belongs to no later exchange: drained, so that the next
// command reads its own reply.
static void drop_unanswered(wib::dev_t *dev)
{
    if (dev->flush)
        dev->flush(dev);
}

int dev_send_data(wib::dev_t *dev, uint8_t *data, uint32_t len)
{
    int rc = check_op(__func__, dev, dev && dev->send_wib);
    if (rc)
        return rc;
    if (!data) {
        LOG_E("invalid buffer\n");
        return -1;
    }
    if (len > DATA_PAGE_MAX) {
        LOG_E("data length %u is greater than max data length: %d\n", len, DATA_PAGE_MAX);
        return -1;
    }
    rc = dev->send_wib(dev, PKTYPE_DATA, data, len);
    if (rc < 0) {
        printf("%s: send packet error\n", __func__);
        fflush(stdout);
        return rc;
    }
    // Large enough for a full page because len bytes are copied out of it below, though only one
    // status byte is asked for.
    uint8_t status[PKT_DATA_SIZE] = {0};
    rc = dev->recv_wib(dev, PKTYPE_DATA, status, 1);
    if (rc < 0) {
        log_recv_error(rc);
        drop_unanswered(dev);
        printf("%s:  recv timeout\n", __func__);
        fflush(stdout);
        return -1;
    }
    if (status[0] != 0) {
        printf("Data error\n");
        fflush(stdout);
        return -1;
    }
    // The caller's page is overwritten by the reply buffer on success, so it cannot be sent again
    // from data. On the failures above, this function has not written to it.
    memcpy(data, status, len);
    return 0;
}

int _dev_send_cmd(wib::dev_t *dev, const char *cmd, uint8_t *data, uint32_t len)
{
    // Set before the argument checks, so that each early return below, and a failed write, reads
    // as "not sent" without its own assignment.
    last_cmd_result = DEV_CMD_NOT_SENT;
    if (len > sizeof(pkt_t)) {
        LOG_E("size %d is greater than max command length: %d\n", (int)len, (int)sizeof(pkt_t));
        return -1;
    }
    if (!cmd) {
        LOG_E("invalid command\n");
        return -1;
    }
    size_t name_len = strlen(cmd);
    // A name that fills the field exactly is refused too: at least one zero byte must remain after
    // it.
    if (name_len >= CMD_NAME_SIZE) {
        LOG_E("command string to long: %d > %d\n", (int)name_len, CMD_NAME_SIZE);
        return -1;
    }
    if (!data && len > 0) {
        LOG_E("invalid buffer\n");
        return -1;
    }

    // The payload copy is bounded by both the request and the packet.
    uint8_t request[sizeof(cmd_pkt_t)] = {0};
    memcpy(request, cmd, name_len);
    // len counts the header as well as the payload. With a 12-byte header, a len of 32 would carry
    // 20 bytes of data, and a len of 12 or less carries none.
    size_t payload = len > CMD_HEADER_SIZE ? len - CMD_HEADER_SIZE : 0;
    if (payload > CMD_PAYLOAD_SIZE)
        payload = CMD_PAYLOAD_SIZE;
    if (payload)
        memcpy(request + CMD_HEADER_SIZE, data, payload);

    pkt_t pkt = {};
    pkt.type = PKTYPE_CMD;
    pkt.len = (uint8_t)len;
    memcpy(pkt.data, request, sizeof request);
    // Cleared so that an ENODEV left by an earlier call is not taken for this write's failure,
    // also when send_wib is null and nothing runs.
    errno = 0;
    int rc = dev->send_wib ? dev->send_wib(dev, PKTYPE_CMD, pkt.data, len) : -1;
    if (rc < 0) {
        found_gone = errno == ENODEV;
        LOG_V("send cmd [%s] error\n", cmd);
        return rc;
    }

    // Wipes the request out of the packet; otherwise its own name could pass the echo check below
    // when the reply did not fill the buffer.
    memset(&pkt, 0, sizeof pkt);
    last_cmd_result = DEV_CMD_NO_REPLY;
    rc = dev->recv_wib ? dev->recv_wib(dev, PKTYPE_CMD, pkt.data, len) : -1;
    if (rc < 0) {
        log_recv_error(rc);
        LOG_E("recv timeout\n");
        drop_unanswered(dev);
        return -1;
    }
    last_cmd_result = DEV_CMD_WRONG_REPLY;
    // Compared with the zero-padded request and not with cmd, which may be shorter than the field.
    // The padding counts, so a longer name that merely starts with the command does not match.
    if (memcmp(pkt.data, request, CMD_NAME_SIZE) != 0) {
        const char *echoed = reinterpret_cast<const char *>(pkt.data);
        LOG_E("Wrong response: '%s'\n", printable(echoed, strnlen(echoed, CMD_NAME_SIZE)).c_str());
        drop_unanswered(dev);
        return -1;
    }
    uint8_t status = pkt.data[CMD_NAME_SIZE];
    // Recorded ahead of the conditional block, so both builds report a refusal in the same way.
    last_cmd_result = status == CMD_STATUS_OK ? DEV_CMD_OK : DEV_CMD_REFUSED;
#ifdef VYREL_TRANSPORT_TOOL
    if (status != CMD_STATUS_OK) {
        LOG_E("Command error: %d\n", status);
        return -1;
    }
#endif
    switch (status) {
    case CMD_STATUS_OK: {
        // Bounded by what follows the header in the packet, so a len near the packet size does not
        // read past its end. This is the one write to data, which is why a failed command leaves
        // it as it was.
        size_t copy = len < sizeof pkt.data - CMD_HEADER_SIZE ? len : sizeof pkt.data - CMD_HEADER_SIZE;
        memcpy(data, pkt.data + CMD_HEADER_SIZE, copy);
        return 0;
    }
    case CMD_STATUS_UNKNOWN:
        LOG_E("Command %s not found\n", cmd);
        return -1;
    case CMD_STATUS_FAILED:
        LOG_E("Command %s reported error: %d\n", cmd, status);
        return -1;
    default:
        LOG_E("Unknown command %s error\n", cmd);
        return -1;
    }
}
