// Reads the lines of a command script or a timing file. A line longer than
// the buffer holds is skipped whole, never returned in pieces.
#pragma once

#include <fgetline.h>

#include <cstdio>
#include <string>
#include <sys/types.h>

constexpr ssize_t LINE_END = -1;      // no more input
constexpr ssize_t LINE_TOO_LONG = -2; // a line that does not fit was skipped
constexpr ssize_t LINE_ERROR = -3;    // reading failed (errno says why)

struct line_reader {
    FILE *fp;
    char *buf;
    size_t size; // bytes of buf: a line of up to size - 1 characters fits
    int number;  // of the line last read or skipped, counted from 1
    fgetline_state state;
};

// Reads the next line into buf without its line end and returns its length,
// LINE_TOO_LONG, LINE_END or LINE_ERROR. Lines are those of fgetline; files,
// pipes and terminals read alike, and a line is returned as soon as its line
// end is read. A line that a read error cut short is never returned.
ssize_t read_line(line_reader *reader);

// "could not read <name>: <error>" after a LINE_ERROR, with " after line
// #n" when lines were read before it; errno must still be the read's.
std::string read_error_text(const line_reader *reader, const std::string &name);

// Whether the line holds only blanks or is a comment: its first character
// other than a blank is '#'.
bool line_is_blank_or_comment(const char *line);

// A stream over path, or over standard input (left open at fclose) with
// from_stdin, whose reads stop at an interrupt as at the end of input. Null
// with errno set when it cannot be opened; a folder is refused (EISDIR).
FILE *open_line_source(const char *path, bool from_stdin);

// The name of a line source in messages: printable, "standard input" for
// from_stdin.
std::string line_source_name(const char *path, bool from_stdin);
