/*
 * Checks that text is made printable by replacing bytes outside the range from space to tilde with
 * hexadecimal escapes, for narrow, counted and wide strings.
 */
#include <printable.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Printable, EscapesBytesOutsidePrintableAscii)
{
    const struct {
        std::string text;
        const char *shown;
    } cases[] = {
        {"help version", "help version"},
        {" ~", " ~"},
        {"\x1b[2J", "\\x1B[2J"},
        {"a\tb\r\n", "a\\x09b\\x0D\\x0A"},
        {"\x7f\x80\xff", "\\x7F\\x80\\xFF"},
        {"caf\xc3\xa9", "caf\\xC3\\xA9"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(printable(c.text.c_str()), c.shown) << c.shown;
}

TEST(Printable, TakesALengthWithNulBytes)
{
    // The explicit length carries the text past its NUL byte; a search for the terminator would
    // stop after "a".
    EXPECT_EQ(printable("a\0b", 3), "a\\x00b");
}

TEST(Printable, EscapesWideCharactersByTheirCode)
{
    // Codes are padded to four digits but never cut: 0x1B gives 001B, while 0x1F600 keeps its
    // five.
    const struct {
        const wchar_t *text;
        const char *shown;
    } cases[] = {
        {L"Vyrel receiver", "Vyrel receiver"},
        {L" ~", " ~"},
        {L"\x1b[2J\a", "\\x{001B}[2J\\x{0007}"},
        {L"\x7f\xe9", "\\x{007F}\\x{00E9}"},
        {L"\x20ac\x1F600", "\\x{20AC}\\x{1F600}"},
        {L"", ""},
        {nullptr, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(printable(c.text), c.shown) << c.shown;
}

} // namespace
