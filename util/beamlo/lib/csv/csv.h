// One line of comma-separated timing, as `listen -c` and `listen -a` print
// it ("9045,4456,610", "0,9045, 4456, 610").
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

enum { CSV_MIN_ENTRIES = 100 }; // smallest buffer csv_to_buf fills

// Clears the len entries of buf and stores the decimal number at the start
// of the line and after every comma (blanks and a sign may lead; a text
// that is not a number reads as 0), each in 16 bits. A comma at the end of
// the line adds nothing. Returns the number of values read less one for
// every 0 after the first value, or -1 (logged) for an empty line, a buffer
// of fewer than CSV_MIN_ENTRIES entries, a line without a comma, one with
// more values than the buffer holds or one with a value below 0 or above
// 65535.
ssize_t csv_to_buf(const char *line, uint16_t *buf, size_t len);
