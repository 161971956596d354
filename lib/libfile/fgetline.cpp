#include "fgetline.h"

namespace {

bool is_line_end(int c)
{
    return c == '\n' || c == '\r';
}

// The other character of a line end pair.
int partner(int c)
{
    return c == '\n' ? '\r' : '\n';
}

ssize_t failed(char *buf)
{
    buf[0] = '\0';
    return FGETLINE_ERROR;
}

// Reads one line. With live, a line end that follows characters is left
// pending in state instead of looking at the character after it. The caller
// holds the stream's lock: characters are read without one each.
ssize_t read_locked(FILE *fp, char *buf, size_t bufsz, fgetline_state *state, bool live)
{
    state->cut = false;
    if (bufsz < 2) {
        if (bufsz)
            buf[0] = '\0';
        return FGETLINE_END;
    }
    size_t n = 0;
    for (;;) {
        int c = getc_unlocked(fp);
        if (state->pending) {
            const int pending = state->pending;
            state->pending = 0;
            if (c == partner(pending))
                continue;
        }
        if (c == EOF) {
            if (ferror(fp))
                return failed(buf);
            buf[n] = '\0';
            return n ? static_cast<ssize_t>(n) : FGETLINE_END;
        }
        if (is_line_end(c)) {
            buf[n] = '\0';
            if (live && n) {
                state->pending = c;
                return static_cast<ssize_t>(n);
            }
            // "\r\n" and "\n\r" are one line end.
            // A read error here leaves a whole line to return; the next call
            // reports it.
            const int next = getc_unlocked(fp);
            if (n == 0 && next == EOF)
                return ferror(fp) ? failed(buf) : FGETLINE_END;
            if (next != EOF && next != partner(c))
                ungetc(next, fp);
            return static_cast<ssize_t>(n);
        }
        if (n == bufsz - 1) {
            // Full: the character starts the next piece.
            ungetc(c, fp);
            buf[n] = '\0';
            state->cut = true;
            return static_cast<ssize_t>(n);
        }
        buf[n++] = static_cast<char>(c);
    }
}

ssize_t get_line(FILE *fp, char *buf, size_t bufsz, fgetline_state *state, bool live)
{
    flockfile(fp);
    const ssize_t n = read_locked(fp, buf, bufsz, state, live);
    funlockfile(fp);
    return n;
}

} // namespace

ssize_t fgetline(FILE *fp, char *buf, size_t bufsz)
{
    fgetline_state state = {};
    return get_line(fp, buf, bufsz, &state, false);
}

ssize_t fgetline_live(FILE *fp, char *buf, size_t bufsz, fgetline_state *state)
{
    return get_line(fp, buf, bufsz, state, true);
}
