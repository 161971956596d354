#include "line_reader.h"

#include <fgetline.h>

ssize_t read_line(line_reader *reader)
{
    bool too_long = false;
    for (;;) {
        bool cut;
        const ssize_t n = fgetline_cut(reader->fp, reader->buf, reader->size, &cut);
        if (n < 0)
            return too_long ? LINE_TOO_LONG : LINE_END;
        if (!too_long)
            reader->number++;
        if (!cut)
            return too_long ? LINE_TOO_LONG : n;
        too_long = true;
    }
}
