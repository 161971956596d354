#include "line_reader.h"

namespace {

bool is_line_end(int c)
{
    return c == '\n' || c == '\r';
}

// Consumes the rest of the line end that c began: "\r\n" and "\n\r" are one
// line end. False when the input ends right after it.
bool pass_line_end(FILE *fp, int c)
{
    const int next = getc(fp);
    if (next == EOF)
        return false;
    if (!is_line_end(next) || next == c)
        ungetc(next, fp);
    return true;
}

} // namespace

ssize_t read_line(line_reader *reader)
{
    size_t n = 0;
    bool too_long = false;
    int c;
    while ((c = getc(reader->fp)) != EOF && !is_line_end(c)) {
        if (n + 1 < reader->size)
            reader->buf[n++] = static_cast<char>(c);
        else
            too_long = true;
    }
    reader->buf[n] = '\0';
    const bool more = c != EOF && pass_line_end(reader->fp, c);
    // The end of input, or a last line that is empty.
    if (n == 0 && !too_long && !more)
        return LINE_END;
    reader->number++;
    return too_long ? LINE_TOO_LONG : static_cast<ssize_t>(n);
}
