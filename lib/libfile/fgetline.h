// Reads one text line with any of the line ends "\n", "\r", "\r\n", "\n\r".
#pragma once

#include <cstdio>
#include <sys/types.h>

// Stores the line without its end, NUL-terminated, in buf. Returns the number
// of characters stored, or -1 at the end of input (a last, empty line counts
// as the end). A line longer than bufsz - 1 is returned in pieces: the rest
// comes with the next call. A buffer of fewer than 2 bytes returns -1.
ssize_t fgetline(FILE *fp, char *buf, size_t bufsz);

// fgetline that also says, in *cut, whether the line was cut at the buffer's
// end (its rest comes with the next call) rather than ended within it.
ssize_t fgetline_cut(FILE *fp, char *buf, size_t bufsz, bool *cut);
