// HID backend of the transport (hidapi).
#pragma once

#include <stdint.h>

#include "transport.h"

// Finds the first receiver matching priv that opens and drains stale
// reports. Returns 0 or -1.
int hid_dev_open(wib::dev_t *dev, const libhid_priv *priv);
// Drains, closes and releases hidapi. Returns 0.
int hid_dev_close(wib::dev_t *dev);

// Writes one report: type PKTYPE_CMD (len 32 or 64) or PKTYPE_DATA (len up
// to 64). While a reply echoing the same name (for a data page: any data
// status) is owed, a sync request ("vy_sync" and its number since the open,
// which the receiver answers as an unknown command) is written ahead of it. Returns the bytes written, or
// negative with errno as the failed write left it.
int hid_send_packet(wib::dev_t *dev, uint8_t type, uint8_t *buf, uint32_t len);
// Reads the reply report of a type and copies len bytes after its ID;
// reports of other IDs met within the 10 s wait are passed over, IR frames
// kept for the next read. A wait that ends without the reply (none by its
// end, the stop test, a tick that throws) leaves the reply owed until the
// reply of a later request comes (replies come in order). Meanwhile a reply
// echoing an owed name is passed over, and behind a sync request everything
// before that sync's own reply is (a reply to an earlier sync included): a
// late reply never answers a later request, whatever its timing. Returns the type, the read's negative result, or -1.
int hid_recv_packet(wib::dev_t *dev, uint8_t type, uint8_t *buf, uint32_t len);
// Discards queued replies; IR frames (report 7) met meanwhile are kept for
// the next read. Returns 0.
int hid_flush(wib::dev_t *dev);
// Reads one 65-byte report of the ID in buf[0] into buf, a kept IR frame
// first. Returns 0, the negated ETIMEDOUT when none came (a report of
// another ID counts as none), or -1.
int _hid_read(wib::dev_t *dev, uint8_t *buf, uint32_t len);
// A test that a reply wait asks about every 250 ms, and a drain before each
// read; once it answers non-zero the wait ends as a time-out and the drain
// ends, keeping what it read (an interrupted program). Null, the default,
// for none. Every read of a reply, a drain or an IR frame also ticks and
// ends by the wait deadline as wait_tick.h says.
void hid_set_wait_stop(int (*stop)(void));
// Moves the oldest IR frame report kept while a reply was awaited (or a
// drain ran) into buf, 65 bytes. Returns 65, or 0 when none is kept.
int hid_take_kept(wib::dev_t *dev, uint8_t *buf);
