#include "printable.h"

#include <cstdio>
#include <cstring>

static bool is_printable(unsigned long code)
{
    return code >= 0x20 && code <= 0x7E;
}

std::string printable(const char *text, size_t length)
{
    std::string shown;
    for (size_t i = 0; i < length; i++) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (is_printable(byte)) {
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

std::string printable(const wchar_t *text)
{
    std::string shown;
    for (const wchar_t *c = text; c && *c; c++) {
        // wchar_t may be signed: its bits are the code.
        const unsigned long code = static_cast<unsigned long>(*c) & 0xFFFFFFFFul;
        if (is_printable(code)) {
            shown += static_cast<char>(code);
        } else {
            char escape[16];
            snprintf(escape, sizeof escape, "\\x{%04lX}", code);
            shown += escape;
        }
    }
    return shown;
}
