// Reads the lines of a command script or a timing file. A line longer than
// the buffer holds is skipped whole, never returned in pieces.
#pragma once

#include <cstdio>
#include <sys/types.h>

constexpr ssize_t LINE_END = -1;      // no more input
constexpr ssize_t LINE_TOO_LONG = -2; // a line that does not fit was skipped

struct line_reader {
    FILE *fp;
    char *buf;
    size_t size; // bytes of buf: a line of up to size - 1 characters fits
    int number;  // of the line last read or skipped, counted from 1
};

// Reads the next line into buf without its line end and returns its length,
// LINE_TOO_LONG or LINE_END. Lines are those of fgetline; files and pipes
// read alike.
ssize_t read_line(line_reader *reader);
