#include "fgetline.h"

namespace {

bool is_line_end(int c)
{
    return c == '\n' || c == '\r';
}

} // namespace

ssize_t fgetline(FILE *fp, char *buf, size_t bufsz)
{
    bool cut;
    return fgetline_cut(fp, buf, bufsz, &cut);
}

ssize_t fgetline_cut(FILE *fp, char *buf, size_t bufsz, bool *cut)
{
    *cut = false;
    if (bufsz < 2) {
        if (bufsz)
            buf[0] = '\0';
        return -1;
    }
    size_t n = 0;
    for (;;) {
        int c = fgetc(fp);
        if (c == EOF) {
            buf[n] = '\0';
            return n ? static_cast<ssize_t>(n) : -1;
        }
        if (is_line_end(c)) {
            int next = fgetc(fp);
            buf[n] = '\0';
            if (n == 0 && next == EOF)
                return -1;
            // "\r\n" and "\n\r" are one line end.
            if (next != EOF && (!is_line_end(next) || next == c))
                ungetc(next, fp);
            return static_cast<ssize_t>(n);
        }
        if (n == bufsz - 1) {
            // Full: the character starts the next piece.
            ungetc(c, fp);
            buf[n] = '\0';
            *cut = true;
            return static_cast<ssize_t>(n);
        }
        buf[n++] = static_cast<char>(c);
    }
}
