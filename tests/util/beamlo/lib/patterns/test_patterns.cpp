/*
 * Runs the three pattern parsers over tables of texts, each with the count or error code to return
 * and the values to write. The parsers share one signature, so check can take any of them as a
 * function pointer and apply the same row type. Further tests cover a full buffer and the texts of
 * the error codes.
 */
#include "patterns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Values = std::vector<uint16_t>;
typedef int (*parser_fn)(const char *, uint16_t *, size_t);

struct Case {
    const char *text;
    int result;    // count, or a PATTERN_ code
    Values values; // when accepted
};

// A failed ASSERT_EQ leaves just this function, so the caller's loop goes on to the next row.
// Values are compared for a positive count only, which is why error rows leave them empty.
void check(parser_fn parse, const Case &c)
{
    uint16_t buf[100];
    const int n = parse(c.text, buf, 100);
    ASSERT_EQ(n, c.result) << '"' << (c.text ? c.text : "(null)") << '"';
    if (n > 0) {
        EXPECT_EQ(Values(buf, buf + n), c.values) << c.text;
    }
}

// Signs are required but not kept: -4500 is stored as 4500. The twenty-digit row exceeds even 64
// bits, so it must be refused rather than wrap into range.
TEST(RawPattern, Table)
{
    const Case cases[] = {
        {"+9000 -4500 +560", 3, {9000, 4500, 560}},
        {"+9000,-4500,+560", 3, {9000, 4500, 560}},
        {"-5 +6", 2, {5, 6}},
        {"+65535", 1, {65535}},
        {"+0", 1, {0}},
        {"+65536", PATTERN_TOO_LARGE, {}},
        {"+99999999999999999999", PATTERN_TOO_LARGE, {}},
        {"", PATTERN_EMPTY, {}},
        {nullptr, PATTERN_EMPTY, {}},
        {"+", PATTERN_MALFORMED, {}},
        {"9000", PATTERN_MALFORMED, {}},
        {"+9000 4500", PATTERN_MALFORMED, {}},  // sign missing
        {"+9000  -4500", PATTERN_MALFORMED, {}}, // two separators
        {"+9000 -4500 ", PATTERN_MALFORMED, {}}, // ends in a separator
        {"+90x0", PATTERN_MALFORMED, {}},
        {"++9000", PATTERN_MALFORMED, {}},
    };
    for (const Case &c : cases)
        check(parse_raw_pattern, c);
}

// Looser than the raw form: runs of commas and blanks count as one separator and may end the text,
// but signs are refused.
TEST(CsvPattern, Table)
{
    const Case cases[] = {
        {"8248,1291,212", 3, {8248, 1291, 212}},
        {"0,8248,1291,212", 4, {0, 8248, 1291, 212}},
        {"8248, 1291 ,, 212,", 3, {8248, 1291, 212}},
        {"8248 1291", 2, {8248, 1291}},
        {"", PATTERN_EMPTY, {}},
        {" , ", PATTERN_EMPTY, {}},
        {"70000,1", PATTERN_TOO_LARGE, {}},
        {"12a,5", PATTERN_MALFORMED, {}},
        {"-5,5", PATTERN_MALFORMED, {}},
    };
    for (const Case &c : cases)
        check(parse_csv_pattern, c);
}

// Words are hexadecimal in either case, so 10000 is 65536, one above the largest uint16_t.
TEST(ProntoWords, Table)
{
    const Case cases[] = {
        {"0000 006D 0001 0000 0156 00AB", 6, {0, 0x6D, 1, 0, 0x156, 0xAB}},
        {"0000,006d,0001,0000,0156,00ab", 6, {0, 0x6D, 1, 0, 0x156, 0xAB}},
        {"FFFF", 1, {0xFFFF}},
        {"10000", PATTERN_TOO_LARGE, {}},
        {"0000, 006D", PATTERN_MALFORMED, {}}, // comma and blank
        {"0000 006D ", PATTERN_MALFORMED, {}},
        {"0000 00G0", PATTERN_MALFORMED, {}},
        {"", PATTERN_EMPTY, {}},
    };
    for (const Case &c : cases)
        check(parse_pronto_words, c);
}

// Every parser stops at the buffer's end instead of writing past it.
TEST(Patterns, RefuseMoreValuesThanTheBufferHolds)
{
    struct Form {
        parser_fn parse;
        const char *value;
        char separator;
    };
    const Form forms[] = {{parse_raw_pattern, "+1", ' '}, {parse_csv_pattern, "1", ','},
                          {parse_pronto_words, "0001", ' '}};
    auto repeated = [](const Form &f, int n) {
        std::string s = f.value;
        // No separator after the last value, as the raw and pronto forms refuse a trailing one.
        for (int i = 1; i < n; i++)
            s += f.separator + std::string(f.value);
        return s;
    };
    for (const Form &f : forms) {
        // The parsers are told of four elements; the fifth is a guard that must still hold 0xBEEF
        // afterwards.
        uint16_t buf[5] = {0, 0, 0, 0, 0xBEEF};
        EXPECT_EQ(f.parse(repeated(f, 4).c_str(), buf, 4), 4) << f.value;
        EXPECT_EQ(f.parse(repeated(f, 5).c_str(), buf, 4), PATTERN_TOO_MANY) << f.value;
        EXPECT_EQ(buf[4], 0xBEEF);
    }
}

TEST(Patterns, ErrorTexts)
{
    // Each code needs a text of its own, not the general one.
    for (int code : {PATTERN_EMPTY, PATTERN_MALFORMED, PATTERN_TOO_MANY, PATTERN_TOO_LARGE})
        EXPECT_STRNE(pattern_error(code), "unknown error");
}

} // namespace
