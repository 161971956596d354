// Timing patterns typed on beamlo's command line, shared by sendir and
// decode:
//   raw     "+8248 -1291 +212"     every value behind one sign, one blank or
//                                  comma between values
//   csv     "8248,1291,212"        decimal values split at blanks and commas,
//                                  empty fields skipped
//   pronto  "0000 006D 0022 ..."   hexadecimal words, one blank or comma
//                                  between words
// Each parser fills at most cap entries and returns the number stored, or a
// negative PATTERN_ code; on failure the buffer content is undefined.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum {
    PATTERN_EMPTY = -1,     // no value at all
    PATTERN_MALFORMED = -2, // text that breaks the form
    PATTERN_TOO_MANY = -3,  // more values than the buffer holds
    PATTERN_TOO_LARGE = -4, // a value above 65535 (a word above FFFF)
};

int parse_raw_pattern(const char *text, uint16_t *buf, size_t cap);
int parse_csv_pattern(const char *text, uint16_t *buf, size_t cap);
int parse_pronto_words(const char *text, uint16_t *buf, size_t cap);

// Short text for a PATTERN_ code.
const char *pattern_error(int code);

// Logs "[E] Error: invalid pattern: <text>" under the function name func.
void log_pattern_error(const char *func, int code);
