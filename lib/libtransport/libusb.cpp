/*
 * Finds a receiver through libusb by vendor ID, product ID and manufacturer string, and runs
 * control or interrupt transfers on it. A successful open leaves the handle and a heap copy of the
 * parameters in dev, and the close uses both before clearing them. The default libusb context is
 * used throughout, and each successful libusb_init is matched by a libusb_exit, on a failed open
 * or in the close. Transfers go through time_call_ticking, possibly on a helper thread, so their
 * time-out is fitted to the deadline beforehand, on the calling thread.
 */
#include <libusb.h>
#include <stdlib.h>
#include <string.h>

#include "libusb_dev.h"
#include "logging.h"
#include "printable.h"
#include "timelib.h"
#include "wait_tick.h"

enum { MFR_BUF_SIZE = 256 };

// Takes libusb's error codes and returns string literals, which the caller must not free. Positive
// transfer results are byte counts and would read as unknown errors, so test for a negative value
// first.
const char *libusb_strerr(int code)
{
    switch (code) {
    case 0: return "Success";
    case -1: return "Input/output error";
    case -2: return "Invalid parameter";
    case -3: return "Access denied (insufficient permissions)";
    case -4: return "No such device (it may have been disconnected)";
    case -5: return "Entity not found";
    case -6: return "Resource busy";
    case -7: return "Operation timed out";
    case -8: return "Overflow";
    case -9: return "Pipe error";
    case -10: return "System call interrupted (perhaps due to signal)";
    case -11: return "Insufficient memory";
    case -12: return "Operation not supported or unimplemented on this platform";
    case -99: return "Other error";
    default: return "Unknown error";
    }
}

static void log_libusb_version(void)
{
    const libusb_version *v = libusb_get_version();
    if (!v) {
        LOG_W("could not get version information?\n");
        return;
    }
    LOG_D("Libusb Version: %d.%d.%d.%d %s\n", v->major, v->minor, v->micro, v->nano, v->rc);
}

// Opens a device and checks its manufacturer string; the handle, or null
// after closing it again.
static libusb_device_handle *open_checked(libusb_device *d, const libusb_device_descriptor *desc,
                                          const libusb_priv *priv)
{
    LOG_I("Matched VID:0x%04X PID: 0x%04X\n", desc->idVendor, desc->idProduct);
    LOG_I("opening device\n");
    libusb_device_handle *h = nullptr;
    int rc = libusb_open(d, &h);
    if (rc < 0) {
        LOG_W("Error, can't open device: %s\n", libusb_strerr(rc));
        return nullptr;
    }
    LOG_I("device opened\n");
    LOG_D("claiming interface: %d\n", priv->interface);
    bool claimed = libusb_claim_interface(h, priv->interface) == 0;
    if (!claimed)
        LOG_D("can not claim interface: %d\n", priv->interface);

    char mfr[MFR_BUF_SIZE] = {0};
    char wanted[LIBUSB_MFR_SIZE + 1] = {0};
    // The source field may fill all its LIBUSB_MFR_SIZE bytes with no terminator; the extra zero
    // byte in wanted ends the string for strcmp.
    memcpy(wanted, priv->mfr, LIBUSB_MFR_SIZE);
    rc = libusb_get_string_descriptor_ascii(h, desc->iManufacturer, (unsigned char *)mfr, sizeof mfr - 1);
    if (rc < 0)
        LOG_E("Cannot query device, is the GUI open?\n");
    else if (strcmp(mfr, wanted) != 0)
        LOG_E("manufacturer string mismatch\n");
    else {
        LOG_D("Match: VID: 0x%4X, PID: 0x%04X, MFR: %s\n", desc->idVendor, desc->idProduct,
              printable(mfr).c_str());
        return h;
    }
    if (claimed)
        libusb_release_interface(h, priv->interface);
    // The handle must still be open when its interface is released, so the close comes last.
    libusb_close(h);
    return nullptr;
}

// Walks the list for the receiver. Returns 0 with *out set, or -1.
static int find_device(libusb_device **list, ssize_t cnt, const libusb_priv *priv,
                       libusb_device_handle **out)
{
    for (ssize_t i = 0; i < cnt; i++) {
        libusb_device_descriptor desc;
        // An unreadable descriptor ends the whole search, while a matching device that
        // open_checked turns down only moves it on to the next one.
        if (libusb_get_device_descriptor(list[i], &desc) < 0) {
            LOG_E("failed to get device descriptor");
            return -1;
        }
        if (desc.idVendor != priv->VID || desc.idProduct != priv->PID)
            continue;
        *out = open_checked(list[i], &desc, priv);
        if (*out)
            return 0;
    }
    return -1;
}

int libusb_dev_open(wib::dev_t *dev, const libusb_priv *priv)
{
    int rc = libusb_init(nullptr);
    if (rc < 0) {
        LOG_E("can not initialize libusb\n");
        return rc;
    }
    libusb_device **list = nullptr;
    ssize_t cnt = libusb_get_device_list(nullptr, &list);
    if (cnt < 0) {
        LOG_E("libusb cnt < 0\n");
        libusb_exit(nullptr);
        return (int)cnt;
    }
    log_libusb_version();

    libusb_device_handle *h = nullptr;
    rc = find_device(list, cnt, priv, &h);
    // The 1 also drops the list's references to the devices. An open handle holds its own
    // reference, so h stays valid.
    libusb_free_device_list(list, 1);
    // Doubles as the success flag: it stays null both when no receiver was found and when the
    // allocation failed, so one clean-up path serves both. Only in the second case is h set.
    libusb_priv *copy = nullptr;
    if (rc == 0) {
        copy = static_cast<libusb_priv *>(malloc(sizeof *copy));
        if (!copy)
            LOG_E("can't allocate memory\n");
    }
    if (!copy) {
        if (h) {
            libusb_release_interface(h, priv->interface);
            libusb_close(h);
        }
        libusb_exit(nullptr);
        return -1;
    }
    *copy = *priv;
    // dev is written only from here on, so a failed open leaves it as it was. The copy lets the
    // close read the interface number without the caller's priv.
    dev->close = libusb_dev_close;
    dev->handle = h;
    dev->priv = copy;
    return 0;
}

int libusb_dev_close(wib::dev_t *dev)
{
    // The close clears the handle, so a second close ends here with -1 and frees nothing twice.
    if (!dev || !dev->handle) {
        LOG_E("device is null\n");
        return -1;
    }
    libusb_device_handle *h = static_cast<libusb_device_handle *>(dev->handle);
    const libusb_priv *priv = static_cast<const libusb_priv *>(dev->priv);
    libusb_reset_device(h);
    // The order matters: the release needs an open handle and the interface number from priv, the
    // context may go only after the handle is closed, and priv is freed last.
    libusb_release_interface(h, priv->interface);
    libusb_close(h);
    libusb_exit(nullptr);
    dev->handle = nullptr;
    free(dev->priv);
    dev->priv = nullptr;
    return 0;
}

// One transfer of libusb_dev_send_cmd, run where time_call_ticking says.
struct transfer {
    libusb_device_handle *handle;
    bool interrupt;
    // Points to a libusb_interrupt when interrupt is set, else to a libusb_msg; run_transfer casts
    // by that flag, so the two must agree.
    uint8_t *data;
    uint32_t timeout; // ms, brought forward to the wait deadline; 0 none
};

// Has the signature time_call_ticking expects. A control transfer returns its byte count, whereas
// an interrupt transfer returns 0 and puts the count in irq->transferred.
static int run_transfer(void *arg)
{
    const transfer *t = static_cast<const transfer *>(arg);
    if (t->interrupt) {
        libusb_interrupt *irq = reinterpret_cast<libusb_interrupt *>(t->data);
        return libusb_interrupt_transfer(t->handle, irq->endpoint, irq->buf, irq->length,
                                         irq->transferred, t->timeout);
    }
    libusb_msg *msg = reinterpret_cast<libusb_msg *>(t->data);
    return libusb_control_transfer(t->handle, msg->bmRequestType, msg->bRequest, msg->wValue,
                                   msg->wIndex, msg->buf, msg->wLength, t->timeout);
}

// A transfer time-out within the wait deadline; libusb takes 0 as no limit,
// so a deadline that has passed leaves 1 ms.
static uint32_t bounded_timeout(uint32_t timeout_ms)
{
    uint32_t left = 0;
    // With 250 ms left, a time-out of 100 stays 100, while 1000 becomes 250, and so does 0, which
    // sets no limit of its own. Without a deadline the value passes through unchanged, 0 included.
    if (!time_deadline_left_ms(&left) || (timeout_ms && timeout_ms <= left))
        return timeout_ms;
    return left ? left : 1;
}

// cmd only selects the kind of transfer: LIBUSB_INTERRUPT_CMD means data holds a libusb_interrupt,
// and anything else, null included, means a libusb_msg. Lengths come from that structure, not from
// len.
int libusb_dev_send_cmd(wib::dev_t *dev, const char *cmd, uint8_t *data, uint32_t len)
{
    (void)len;
    if (!dev || !dev->handle) {
        LOG_D("pointer to handle is invalid\n");
        return -19;
    }
    if (!data) {
        LOG_E("data pointer invlaid\n");
        return -1;
    }
    transfer t = {static_cast<libusb_device_handle *>(dev->handle),
                  cmd && strcmp(cmd, LIBUSB_INTERRUPT_CMD) == 0, data, 0};
    // Must be worked out before time_call_ticking: the deadline is thread-local and a helper
    // thread would see none.
    t.timeout = bounded_timeout(t.interrupt ? reinterpret_cast<libusb_interrupt *>(data)->timeout
                                            : reinterpret_cast<libusb_msg *>(data)->timeout);
    // t can live on this stack because time_call_ticking does not return, or let a tick's
    // exception out, before the transfer has ended.
    const int rc = time_call_ticking(run_transfer, &t);
    if (rc < 0)
        LOG_D("%s\n", libusb_strerr(rc));
    return rc;
}
