#include "printable.h"

#include <cstdio>
#include <cstring>

// Appends a character of the given code, or its escape when it is outside
// printable ASCII.
static void append(std::string &shown, unsigned long code, const char *escape_format)
{
    if (code >= 0x20 && code <= 0x7E) {
        shown += static_cast<char>(code);
        return;
    }
    char escape[16];
    snprintf(escape, sizeof escape, escape_format, code);
    shown += escape;
}

std::string printable(const char *text, size_t length)
{
    std::string shown;
    for (size_t i = 0; i < length; i++)
        append(shown, static_cast<unsigned char>(text[i]), "\\x%02lX");
    return shown;
}

std::string printable(const char *text)
{
    return printable(text, strlen(text));
}

std::string printable(const wchar_t *text)
{
    std::string shown;
    // wchar_t may be signed: its bits are the code.
    for (const wchar_t *c = text; c && *c; c++)
        append(shown, static_cast<unsigned long>(*c) & 0xFFFFFFFFul, "\\x{%04lX}");
    return shown;
}
