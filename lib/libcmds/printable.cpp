/*
 * Builds a new string one byte at a time; the form without a length stops at the first NUL.
 */
#include "printable.h"

#include <cstdio>
#include <cstring>

std::string printable(const char *text, size_t length)
{
    std::string shown;
    for (size_t i = 0; i < length; i++) {
        // Where char is signed, a byte such as 0xE9 would otherwise be negative and fill the
        // escape with FF digits.
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte <= 0x7E) {
            shown += static_cast<char>(byte);
        } else {
            char escape[5];
            snprintf(escape, sizeof escape, "\\x%02X", byte);
            shown += escape;
        }
    }
    return shown;
}

std::string printable(const char *text)
{
    return printable(text, strlen(text));
}
