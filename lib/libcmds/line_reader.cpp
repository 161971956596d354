#include "line_reader.h"

#include <fgetline.h>

namespace {

// Whether the piece fgetline just read, n characters from position before,
// was cut short of its line end.
bool piece_goes_on(FILE *fp, long before, ssize_t n, size_t size)
{
    if (size_t(n) < size - 1)
        return false;
    const long after = ftell(fp);
    if (before >= 0 && after >= 0 && after - before != n)
        return false; // a line end was read too
    const int next = fgetc(fp);
    if (next == EOF)
        return false;
    ungetc(next, fp);
    return true;
}

} // namespace

ssize_t read_line(line_reader *reader)
{
    bool too_long = false;
    for (;;) {
        const long before = ftell(reader->fp);
        const ssize_t n = fgetline(reader->fp, reader->buf, reader->size);
        if (n < 0)
            return too_long ? LINE_TOO_LONG : LINE_END;
        if (!too_long)
            reader->number++;
        if (!piece_goes_on(reader->fp, before, n, reader->size))
            return too_long ? LINE_TOO_LONG : n;
        too_long = true;
    }
}
