// Named-command operations of firmware 4.0, which every later 4.x table
// starts from. Every exchange carries a 32-byte payload.
#pragma once

#include <stdint.h>

#include <wib/record.h>

#include "vyrel_driver.h"

enum { FW4_CMD_LEN = 32 };

// Record and erase. The wait argument, when non-zero, is handed to
// vy_set_interrupt as its time-out (erase waits with 0). Results: 0, the
// wait's result, -1 for an unknown mode or a refused exchange, -8 for a
// key name missing from the key table (nothing sent).
int vy_ver4_set_record_api(int mode, int modifier, int key, int wait);
int _vy_record_api_new(int report_id, int modifier, int key, int wait);
int vy_ver4_set_record(const char *user_input, int wait);

// Helpers of the later record variants. Report 2, 3 or 4 for the marker
// keys 0x66-0x68, else 1.
uint8_t vy_ver4_report_of_key(int key);
// Command of a record mode: 0 "record", 1 "record_m" (macro), 2 "record_lp"
// (long press); null for any other mode.
const char *vy_ver4_record_cmd(int mode);
// Logs the triple under func (decimal, or hex with hex set) and sends it
// with cmd: -1 after "command error" when refused, else the wait's result
// (0 without wait).
int vy_ver4_record_triple(const char *func, const char *cmd, const record_t &r, bool hex, int wait);
// Record by key name with cmd, logging under func.
int vy_ver4_record_by_name(const char *func, const char *cmd, const char *user_input, int wait);
int vy_ver4_set_delete(int wait);
// For a record or erase request that failed: unless the receiver refused it
// (or it was never sent), it may have reached the receiver, which is put
// back to normal. Returns rc, or -16 when that failed too (a receiver found
// gone is said, and its failure is rc).
int vy_ver4_mode_request_failed(int rc);
// For a record or erase request that the receiver took: the mode is the
// call's; then, with a non-zero wait, the result wait with that limit.
// Returns 0 or the wait's result.
int vy_ver4_mode_requested(int wait);
// Result wait: polls the state every 100 ms for timeout seconds (1-100,
// else 100). 0 recorded; -4 no space, -5 exists, -6 no such button; -11
// when the state fell back to normal without a result; -17 after the
// limit (the receiver is put back to normal); a state read's failure; -16
// when the receiver could not be put back to normal (record_wait.h).
int vy_ver4_set_interrupt(int timeout);
// Normal mode and clear state: 0, or -16 when the request failed (the
// receiver may still record or erase).
int vy_ver4_set_normal(void);
// State 0-6, or -12 when it cannot be read.
int vy_ver4_get_state(void);
// Erases every stored button: 0, or -1 when the receiver refused.
int vy_ver4_format(void);
// Boot flag and bootloader entry; always 0 (the receiver restarts while
// answering the latter).
int vy_ver4_set_boot_flag(void);
extern "C" int vy_ver4p0_set_dfu(void);
// Source-control hash of the firmware, 1 when it cannot be read.
uint32_t vy_ver4_scm_hash(void);
// Next piece of the receiver's log into log (33 bytes): its length, 0 when
// nothing is new, -1 for a null buffer.
int vy_ver4_log(char *log);
// One configuration byte: the byte or -1; 0 or -1.
int vy_ver4_eeprom_peek(uint32_t addr);
int vy_ver4_eeprom_poke(uint32_t addr, uint32_t data);
// Debug-log pipes 0-32: set returns 0, -1 for a pipe above 32, -12 on a
// failed exchange; the 4.0 query (pipe not sent) returns the reply byte.
int vy_set_debug_pipe_v4(uint32_t pipe, uint8_t en);
int vy_get_debug_pipe_v4(uint32_t pipe);
// SKU (app_name of the application header read with "h_peek"): text valid
// until the next query, null for a bad signature or header version, or
// when a word of the header could not be read (the read stops there).
const char *vy_get_sku_gen4(void);
