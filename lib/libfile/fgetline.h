// Reads one text line with any of the line ends "\n", "\r", "\r\n", "\n\r".
#pragma once

#include <cstdio>
#include <sys/types.h>

constexpr ssize_t FGETLINE_END = -1;
constexpr ssize_t FGETLINE_ERROR = -2;

// Stores the line without its end, NUL-terminated, in buf. Returns the number
// of characters stored, FGETLINE_END at the end of input (a last, empty line
// counts as the end) or FGETLINE_ERROR when reading failed (ferror is set;
// the characters of the unfinished line are dropped, buf is empty). A line
// longer than bufsz - 1 is returned in pieces: the rest comes with the next
// call. A buffer of fewer than 2 bytes returns FGETLINE_END.
ssize_t fgetline(FILE *fp, char *buf, size_t bufsz);

// What a reader of live input keeps between calls.
struct fgetline_state {
    int pending; // the line end just read, whose partner of a pair may follow
    bool cut;    // the last line was cut at the buffer's end, its rest follows
};

// fgetline for input that may still be written (a pipe, a terminal): a
// line is returned as soon as its line end is read, without waiting for the
// next character; the second character of a "\r\n" or "\n\r" pair is
// swallowed by the next call. An empty line still looks at the character
// after its end, so that a last, empty line is the end of input.
ssize_t fgetline_live(FILE *fp, char *buf, size_t bufsz, fgetline_state *state);
