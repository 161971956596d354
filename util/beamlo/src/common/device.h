// The tool's device layer over its transport: the receiver's interface 2
// is opened before the commands run and closed after them; the 4.x named
// commands for versions, the morvane interface, raw IR frames (report 7),
// transmission and wake settings.
#pragma once

#include "appdata.h"

#include <stdint.h>

// One raw IR frame, assembled from one or more reports.
enum { IR_PACKET_MAX = 255 }; // durations a frame keeps; the rest are dropped
struct ir_packet {
    uint16_t buf[256]; // durations in microseconds, mark first
    uint8_t len;       // durations stored
    uint16_t elapsed;  // the receiver's elapsed value of the frame (ms)
    uint16_t dropped;  // durations beyond IR_PACKET_MAX, not kept
};

// Pre-command function: opens the receiver and switches the morvane
// interface on. A missing receiver is no error: 0 always.
int vyrel_init(appdata_priv *app);
// Post-command function: closes the receiver. 0 always.
int vyrel_deinit(appdata_priv *app);

// "usb_if" for the morvane interface: the exchange's result (negative on
// failure).
int morvane_iface_en(wib::dev_t *dev, int en);
// Reads the version reply (version_t) into buf, at most len bytes: 0 read,
// 1 exchange failed, -1 no receiver or no buffer.
int vy_get_version(wib::dev_t *dev, uint8_t *buf, uint8_t len);
// 0 when the receiver's firmware is at least major.minor; -1 otherwise or
// without a receiver.
int vy_version_compare(wib::dev_t *dev, uint16_t major, uint16_t minor);
// The same test for a command named func: on -1 one line says why: the
// start-up failure of vy_stream_failure_said, "Error: " and
// vy_failure_text() when the version request failed, or, for a receiver too
// old or none, "Error: version >= major.minor.x required" under func's
// name. Nothing after an interrupt.
int vy_version_require(wib::dev_t *dev, uint16_t major, uint16_t minor, const char *func);
// Without a receiver open, when start-up found one whose IR stream could not
// be switched on and closed it: says why under func's name ("Error: the
// receiver could not switch its IR stream on" when "usb_if" was refused or
// unanswered, "Error: the receiver is gone", or "Error: the request could
// not be sent") and returns true.
bool vy_stream_failure_said(wib::dev_t *dev, const char *func);
// Why the last named command failed: "the receiver is gone" (not sent or
// unanswered, and the receiver opened is no longer on the bus, whatever
// other receivers are), "the receiver did not
// answer" (no reply in time), "... answered with an error status", "...
// answered another request", or "the request could not be sent".
const char *vy_failure_text(void);
// Opens a receiver, trying about every 250 ms until one is found or an
// interrupt comes, and stores it in *dev. 0 with firmware 4.6 or later
// (morvane interface switched on); -1 when too old (left open) or
// interrupted.
int wait_for_device(wib::dev_t **dev);
// Reads one report 7 into the frame: 1 the frame is complete, 0 nothing
// yet or the frame continues, -1 receiver gone (the frame is reset).
int vy_ir_packet_poll(wib::dev_t *dev, ir_packet *p);

// Sends a pattern of len entries as the caller gives them ("irtranset",
// then "irtransraw" chunks): 0 or -1.
int vy_transmit_raw(wib::dev_t *dev, uint16_t *buf, uint16_t len, uint16_t ik, uint8_t repeat);
// "irtranskil": 0 or -1.
int vy_transmit_kill(wib::dev_t *dev);
// Wake settings: 0 or -1.
int vy_mo_settings_get(wib::dev_t *dev, uint32_t *wake_en, uint8_t *high, uint8_t *low);
int vy_mo_settings_set(wib::dev_t *dev, uint32_t wake_en, uint8_t high, uint8_t low);
// Wake signal of len durations (at most MO_WAKE_MAX): 0 or -1.
enum { MO_WAKE_MAX = 127 };
int vy_mo_wake_sig(wib::dev_t *dev, uint16_t *buf, uint8_t len);

// Whether the printers show each frame's elapsed value.
void set_elapsed_flag(int flag);
int get_elapsed_flag(void);
