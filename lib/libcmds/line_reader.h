// Reads the lines of a command script, of the shell or of a timing file,
// all with the same rules. A line longer than the buffer holds is skipped
// whole, never returned in pieces, and its rest is read and dropped; so is
// a line that holds a NUL byte, which is no text.
#pragma once

#include <fgetline.h>

#include <cstdio>
#include <string>
#include <sys/types.h>

constexpr ssize_t LINE_END = -1;      // no more input
constexpr ssize_t LINE_TOO_LONG = -2; // a line that does not fit was skipped
constexpr ssize_t LINE_ERROR = -3;    // reading failed (errno says why)
constexpr ssize_t LINE_NOT_TEXT = -4; // a line holding a NUL byte was skipped

// A stream of lines and its line-end state.
struct line_source {
    FILE *fp;
    fgetline_state state;
};

// Bytes of a line buffer: a line of up to LINE_SIZE - 1 characters fits.
constexpr size_t LINE_SIZE = 1024;

struct line_reader {
    line_source *source;
    char *buf;
    size_t size; // bytes of buf: a line of up to size - 1 characters fits
    int number;  // of the line last read or skipped, counted from 1
};

// Reads the next line into buf without its line end and returns its length,
// LINE_TOO_LONG, LINE_NOT_TEXT, LINE_END or LINE_ERROR. Lines are those of
// fgetline; files, pipes and terminals read alike, and a line is returned as
// soon as its line end is read. A line is counted once it has ended or been
// skipped; a line that a read error cut short is never returned nor counted.
// After an interrupt the result is LINE_END, without reading on.
ssize_t read_line(line_reader *reader);
// The same rules for a line read whole elsewhere (line editing, which takes
// no NUL byte): counts the line and returns its length or LINE_TOO_LONG.
ssize_t check_line(line_reader *reader, const char *line);
// "line #n longer than <size - 1> characters, skipped" after LINE_TOO_LONG,
// "line #n holds a NUL byte, skipped" after LINE_NOT_TEXT.
std::string skipped_line_text(const line_reader *reader, ssize_t skipped);

// "could not read <name>: <error>" after a LINE_ERROR, with " after line
// #n" when lines were read before it; errno must still be the read's.
std::string read_error_text(const line_reader *reader, const std::string &name);

// Whether the line holds only blanks or is a comment: its first character
// other than a blank is '#'.
bool line_is_blank_or_comment(const char *line);

// A source over path, or over standard input with from_stdin, when path
// names standard input itself (/dev/stdin, /dev/fd/0, ...), or when path is
// the pipe, FIFO, terminal or socket standard input is open on (compared
// before opening, which would wait at a FIFO without a writer). A regular
// file is read on its own, from its start. Reads stop at an interrupt as at
// the end of input, and standard output is flushed whenever a read is about
// to wait for input. Standard input has one source, shared by every reader
// of it, nested ones and the shell included, and kept open for the next; it
// reads in blocks (a terminal gives one line per read), and when its last
// reader is done a file is given back what was read ahead. Null with errno
// set when it cannot be opened; a folder is refused (EISDIR).
line_source *open_line_source(const char *path, bool from_stdin);
// Closes a source opened by open_line_source; standard input's stays open.
// At a terminal the end of input ends only the reader that met it; a read
// error ends only its reader everywhere.
void close_line_source(line_source *source);

// The name of a line source in messages: printable, "standard input" for
// from_stdin.
std::string line_source_name(const char *path, bool from_stdin);
