// Transport to one receiver: the device object and its two exchanges, the
// named command and the data page, over HID (hidapi) or libusb.
#pragma once

#include <stdint.h>

#include <wib/packet.h>

// The device object. Kept in a namespace: POSIX has its own dev_t.
namespace wib {
struct dev_t {
    int (*write)(dev_t *dev, uint8_t *buf, uint32_t len);
    int (*read)(dev_t *dev, uint8_t *buf, uint32_t len);
    int (*send_wib)(dev_t *dev, uint8_t type, uint8_t *buf, uint32_t len);
    int (*recv_wib)(dev_t *dev, uint8_t type, uint8_t *buf, uint32_t len);
    int (*flush)(dev_t *dev);
    int (*close)(dev_t *dev);
    int (*send_cmd)(dev_t *dev, const char *cmd, uint8_t *buf, uint32_t len);
    void *handle;   // hid_device or libusb_device_handle
    void *priv;     // copy of the open parameters
};
}  // namespace wib

// Transport types of dev_open.
enum { DEV_TYPE_LIBUSB = 0, DEV_TYPE_HID = 2 };

// Open parameters over HID. iface -1 matches any interface.
struct libhid_priv {
    uint16_t VID;
    uint16_t PID;
    int iface;
};

enum { LIBUSB_MFR_SIZE = 45, LIBUSB_MSG_BUF_SIZE = 256 };

// Open parameters over libusb; the receiver must report mfr as its
// manufacturer string. port and debug are carried, not used.
struct libusb_priv {
    uint16_t VID;
    uint16_t PID;
    uint8_t interface;
    uint8_t port;
    char mfr[LIBUSB_MFR_SIZE];
    uint8_t debug;
};

// One control request, handed to send_cmd as its buffer.
struct __attribute__((packed)) libusb_msg {
    uint8_t bmRequestType;
    uint8_t bRequest;
    uint16_t wValue;
    uint16_t wIndex;
    uint8_t buf[LIBUSB_MSG_BUF_SIZE];
    uint16_t wLength;
    uint32_t timeout;
};
static_assert(sizeof(libusb_msg) == 268, "libusb_msg is 268 bytes");

// One interrupt transfer, handed to send_cmd under LIBUSB_INTERRUPT_CMD.
struct libusb_interrupt {
    uint8_t endpoint;
    uint8_t *buf;
    int length;
    int *transferred;
    uint32_t timeout;   // ms; 0 waits without limit
};

#define LIBUSB_INTERRUPT_CMD "libusb_interrupt"
#define LIBUSB_CONTROL_CMD "NULL"

// Opens a receiver: type DEV_TYPE_LIBUSB with a libusb_priv, DEV_TYPE_HID
// with a libhid_priv. Returns the object, or null when nothing opened.
wib::dev_t *dev_open(uint8_t type, void *priv);

// Closes and frees the object. Returns 1, or -6 for a null object.
int dev_close(wib::dev_t *dev);

// Forward to the object's operation. Return its result; -6 for a null
// object, -1 when the object lacks the operation.
int dev_write(wib::dev_t *dev, uint8_t *buf, uint32_t len);
int dev_read(wib::dev_t *dev, uint8_t *buf, uint32_t len);
int dev_flush(wib::dev_t *dev);
int dev_send_cmd(wib::dev_t *dev, const char *cmd, uint8_t *buf, uint32_t len);

// Sends one data page (at most 64 bytes) and reads its status. Returns 0
// when accepted (data then holds the zero status and zeros), -1 when
// refused, too long or unanswered, the send's negative result, or -6 for
// a null object.
int dev_send_data(wib::dev_t *dev, uint8_t *data, uint32_t len);

// Named command over HID: len 32 or 64 (report payload), data holds len
// bytes and receives the reply payload followed by 12 zeros. Returns 0,
// -1 on a refused request or a bad reply (data unchanged; the input queue
// is drained behind a missing, cut or foreign reply), or the send's
// negative result.
int _dev_send_cmd(wib::dev_t *dev, const char *cmd, uint8_t *data, uint32_t len);

// How the calling thread's last named command over HID ended: the request
// was not sent (refused before or by the write), no reply of its report came
// in time (or it was cut or unreadable), the reply echoed another name, the
// reply carried a non-zero status, or it succeeded.
enum { DEV_CMD_OK, DEV_CMD_NOT_SENT, DEV_CMD_NO_REPLY, DEV_CMD_WRONG_REPLY, DEV_CMD_REFUSED };
int dev_cmd_result(void);

// Whether the calling thread's last exchange through dev_send_cmd failed
// because the receiver has left the bus: over HID its request could not be
// written, the write failing with ENODEV; over libusb the transfer gave
// LIBUSB_ERROR_NO_DEVICE. Other failures tell nothing of where it is.
int dev_found_gone(void);
