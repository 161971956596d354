// A small strptime for runtimes without one. Stops, successfully, as soon as
// either the input or the format ends.
#include "timelib.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace {

// The index is the value stored in tm_wday, so Sunday stays first.
const char *const kDays[] = {"sunday", "monday", "tuesday", "wednesday",
                             "thursday", "friday", "saturday"};
// Likewise the index is tm_mon, January being 0.
const char *const kMonths[] = {"january", "february", "march", "april",
                               "may", "june", "july", "august",
                               "september", "october", "november", "december"};

const char *skip_space(const char *s)
{
    while (*s && isspace(static_cast<unsigned char>(*s)))
        ++s;
    return s;
}

// A decimal number within [lo, hi]; null when absent or out of range.
const char *parse_number(const char *s, int lo, int hi, int *out)
{
    if (!isdigit(static_cast<unsigned char>(*s)))
        return nullptr;
    long value = 0;
    // Takes the whole run of digits, so adjacent number fields need a separator: "%H%M" on "1230"
    // fails, as 123 already exceeds 23.
    while (isdigit(static_cast<unsigned char>(*s))) {
        value = value * 10 + (*s++ - '0');
        // Stopping past hi also keeps value from overflowing.
        if (value > hi)
            return nullptr;
    }
    if (value < lo)
        return nullptr;
    *out = int(value);
    return s;
}

// A name matched in full, else by its first three letters, any case.
const char *parse_name(const char *s, const char *const *names, int count, int *out)
{
    *out = -1;
    // Full names go first; otherwise "monday" would match as "mon" and leave "day" unread.
    for (int i = 0; i < count; ++i) {
        const size_t len = strlen(names[i]);
        if (strncasecmp(s, names[i], len) == 0) {
            *out = i;
            return s + len;
        }
    }
    for (int i = 0; i < count; ++i) {
        if (strncasecmp(s, names[i], 3) == 0) {
            *out = i;
            return s + 3;
        }
    }
    return nullptr;
}

// Declared early because composite directives such as %T call parse, which calls directive.
const char *parse(const char *s, const char *format, struct tm *tm);

const char *directive(const char *s, char d, struct tm *tm)
{
    int n = 0;
    switch (d) {
    case '%':
        return *s == '%' ? s + 1 : nullptr;
    case 'a':
    case 'A':
        return parse_name(s, kDays, 7, &tm->tm_wday);
    case 'b':
    case 'B':
    case 'h':
        return parse_name(s, kMonths, 12, &tm->tm_mon);
    case 'd':
    case 'e':
        return parse_number(s, 1, 31, &tm->tm_mday);
    case 'H':
        return parse_number(s, 0, 23, &tm->tm_hour);
    case 'I':
        // Stored as read, 1 to 12; %p turns it into a 24-hour value and so has to come later in
        // the format.
        return parse_number(s, 1, 12, &tm->tm_hour);
    case 'm':
        if (!(s = parse_number(s, 1, 12, &n)))
            return nullptr;
        tm->tm_mon = n - 1;
        return s;
    case 'j':
        if (!(s = parse_number(s, 1, 366, &n)))
            return nullptr;
        tm->tm_yday = n - 1;
        return s;
    case 'M':
        return parse_number(s, 0, 59, &tm->tm_min);
    // 60 allows for a leap second.
    case 'S':
        return parse_number(s, 0, 60, &tm->tm_sec);
    case 'w':
        return parse_number(s, 0, 6, &tm->tm_wday);
    case 'y':
        if (!(s = parse_number(s, 0, 99, &n)))
            return nullptr;
        // Two-digit years 0 to 68 are 2000 to 2068, and 69 to 99 are 1969 to 1999; 24 gives
        // tm_year 124.
        tm->tm_year = n <= 68 ? n + 100 : n;
        return s;
    case 'Y':
        if (!(s = parse_number(s, 1900, 65535, &n)))
            return nullptr;
        tm->tm_year = n - 1900;
        return s;
    case 'D':
        return parse(s, "%m/%d/%y", tm);
    case 'R':
        return parse(s, "%H:%M", tm);
    case 'T':
        // The nested parse also succeeds when the input ends early: "12:34" sets hour and minute
        // and leaves tm_sec as it was.
        return parse(s, "%H:%M:%S", tm);
    case 'r':
        return parse(s, "%I:%M:%S %p", tm);
    case 'p':
        // 12 pm stays 12 and 12 am becomes 0; 3 pm becomes 15.
        if (strncasecmp(s, "pm", 2) == 0) {
            if (tm->tm_hour <= 11)
                tm->tm_hour += 12;
            return s + 2;
        }
        if (strncasecmp(s, "am", 2) == 0) {
            if (tm->tm_hour == 12)
                tm->tm_hour = 0;
            return s + 2;
        }
        return nullptr;
    case 'n':
    case 't':
        return skip_space(s);
    default:
        return nullptr;
    }
}

const char *parse(const char *s, const char *format, struct tm *tm)
{
    // tm is not cleared, so fields that the input or the format does not reach keep the caller's
    // values.
    for (; *format && *s; ++format) {
        const unsigned char c = static_cast<unsigned char>(*format);
        // Space in the format matches any amount of space in the input, none included.
        if (isspace(c)) {
            s = skip_space(s);
        } else if (c != '%') {
            if (*s != *format)
                return nullptr;
            ++s;
        } else {
            if (!*++format)
                return nullptr;
            if (!(s = directive(s, *format, tm)))
                return nullptr;
        }
    }
    return s;
}

} // namespace

char *vy_strptime(const char *s, const char *format, struct tm *tm)
{
    // Points into s just after the last character used, or is null on a mismatch; fields read
    // before the mismatch stay set.
    return const_cast<char *>(parse(s, format, tm));
}
