// libusb backend of the transport: vendor control and interrupt transfers.
#pragma once

#include <stdint.h>

#include "transport.h"

// Opens the first device with the VID and PID whose manufacturer string
// equals priv->mfr, and claims priv->interface (a failed claim is
// tolerated). Returns 0, a negative libusb code, or -1.
int libusb_dev_open(wib::dev_t *dev, const libusb_priv *priv);
// Resets the port, releases the interface, closes, exits. Returns 0, or
// -1 for an object without handle.
int libusb_dev_close(wib::dev_t *dev);
// cmd LIBUSB_INTERRUPT_CMD: data is a libusb_interrupt; otherwise a
// libusb_msg. Returns the libusb result (bytes for a control transfer, 0
// for an interrupt transfer, or a negative code), -19 without handle, -1
// for null data.
int libusb_dev_send_cmd(wib::dev_t *dev, const char *cmd, uint8_t *data, uint32_t len);

// Text of a libusb result.
const char *libusb_strerr(int code);
