/*
 * Turns typed number lists into 16-bit values and puts errors into words. The raw and Pronto
 * parsers share parse_separated, which insists on one separator between values, while
 * parse_csv_pattern skips runs of them. Both loops read with read_number, then add with store; a
 * negative result from either ends the parse and goes straight back to the caller.
 */
#include "patterns.h"

#include <logging.h>

#include <ctype.h>

namespace {

bool is_separator(char c)
{
    return c == ' ' || c == ',';
}

// Reads one unsigned number of digits in base 10 or 16 at *p and moves *p
// past it. Returns 0, PATTERN_MALFORMED without a digit, or
// PATTERN_TOO_LARGE above 0xFFFF.
int read_number(const char **p, int base, uint16_t *value)
{
    const char *s = *p;
    uint32_t v = 0;
    bool too_large = false;
    // The casts keep bytes above 127 from reaching the character tests as negative values, for
    // which their behaviour is undefined.
    for (; base == 16 ? isxdigit((unsigned char)*s) : isdigit((unsigned char)*s); s++) {
        const uint32_t digit =
            isdigit((unsigned char)*s) ? uint32_t(*s - '0') : uint32_t(tolower(*s) - 'a' + 10);
        v = v * uint32_t(base) + digit;
        // At 65536 the flag goes up and stays, so digits that follow cannot bring back a valid
        // value.
        if (v > 0xFFFF) {
            too_large = true;
            v = 0xFFFF; // keeps the sum small while the digits run on
        }
    }
    if (s == *p)
        return PATTERN_MALFORMED;
    if (too_large)
        return PATTERN_TOO_LARGE;
    *p = s;
    *value = uint16_t(v);
    return 0;
}

int store(uint16_t *buf, size_t cap, int count, uint16_t value)
{
    // A count equal to cap means a full buffer, so a cap of 0 refuses the first value.
    if (size_t(count) >= cap)
        return PATTERN_TOO_MANY;
    buf[count] = value;
    return count + 1;
}

// Values separated by exactly one blank or comma, each optionally behind one
// sign character (raw form) until the text ends.
int parse_separated(const char *text, uint16_t *buf, size_t cap, int base, bool signed_values)
{
    if (!text || !*text)
        return PATTERN_EMPTY;
    const char *p = text;
    int count = 0;
    for (;;) {
        if (signed_values) {
            if (*p != '+' && *p != '-')
                return PATTERN_MALFORMED;
            // The sign is dropped: "-1291" is stored as 1291, and signs need not alternate.
            p++;
        }
        uint16_t value;
        int rc = read_number(&p, base, &value);
        if (rc < 0)
            return rc;
        count = store(buf, cap, count, value);
        if (count < 0)
            return count;
        if (!*p)
            return count;
        if (!is_separator(*p))
            return PATTERN_MALFORMED;
        // Another value must follow: "1," and "1,,2" are malformed, as the next turn finds none.
        p++;
    }
}

} // namespace

int parse_raw_pattern(const char *text, uint16_t *buf, size_t cap)
{
    return parse_separated(text, buf, cap, 10, true);
}

int parse_pronto_words(const char *text, uint16_t *buf, size_t cap)
{
    return parse_separated(text, buf, cap, 16, false);
}

int parse_csv_pattern(const char *text, uint16_t *buf, size_t cap)
{
    if (!text)
        return PATTERN_EMPTY;
    const char *p = text;
    int count = 0;
    while (*p) {
        // Separators at the start, at the end or in a row are passed over, so ",5,,6," gives 5 and
        // 6.
        if (is_separator(*p)) {
            p++;
            continue;
        }
        uint16_t value;
        int rc = read_number(&p, 10, &value);
        if (rc < 0)
            return rc;
        // A number must run up to a separator or the end, so "12a" stores nothing.
        if (*p && !is_separator(*p))
            return PATTERN_MALFORMED;
        count = store(buf, cap, count, value);
        if (count < 0)
            return count;
    }
    // Text of separators alone also counts as empty.
    return count ? count : PATTERN_EMPTY;
}

const char *pattern_error(int code)
{
    switch (code) {
    case PATTERN_EMPTY:
        return "no values";
    case PATTERN_MALFORMED:
        return "malformed pattern";
    case PATTERN_TOO_MANY:
        return "too many values";
    case PATTERN_TOO_LARGE:
        return "value too large";
    }
    return "unknown error";
}

void log_pattern_error(const char *func, int code)
{
    LOG_AS(1, "[E]", func, "Error: invalid pattern: %s\n", pattern_error(code));
}
