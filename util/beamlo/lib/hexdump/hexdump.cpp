/*
 * Writes a buffer to a stream line by line, choosing the offset width once from the total size so
 * that the columns of a dump line up; size 0 prints nothing.
 */
#include "hexdump.h"

namespace {

constexpr size_t kLineBytes = 16;

const char *offset_format(size_t size)
{
    if (size < 0x100)
        return "%02zx: ";
    if (size < 0x10000)
        return "%04zx: ";
    return "%08zx: ";
}

} // namespace

void hexdump(FILE *outf, void *buf, size_t size)
{
    const unsigned char *bytes = static_cast<const unsigned char *>(buf);
    const char *format = offset_format(size);
    for (size_t line = 0; line < size; line += kLineBytes) {
        fprintf(outf, format, line);
        // Runs the full width even past the end, so blanks keep a short last line's text aligned.
        for (size_t i = line; i < line + kLineBytes; i++)
            if (i < size)
                fprintf(outf, "%02x ", bytes[i]);
            else
                fprintf(outf, "   ");
        fprintf(outf, " ");
        for (size_t i = line; i < line + kLineBytes; i++) {
            int c = i < size ? bytes[i] : ' ';
            fprintf(outf, "%c", c >= 0x20 && c <= 0x7e ? c : '.');
        }
        fprintf(outf, "\n");
    }
}
