/*
 * Runs the date parser over a table of inputs and formats, checking how many characters it
 * consumed and one field of the result, or that it returned null.
 */
#include "timelib.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct Case {
    const char *input;
    const char *format;
    int consumed; // -1: the call fails
    // Names the tm member to check; null checks the consumed length alone.
    int tm::*field;
    int expected;
};

class Strptime : public ::testing::TestWithParam<Case> {};

TEST_P(Strptime, Parses)
{
    const Case &c = GetParam();
    struct tm tm;
    // Zeroed because a format sets only some of the fields.
    memset(&tm, 0, sizeof tm);
    const char *end = vy_strptime(c.input, c.format, &tm);
    if (c.consumed < 0) {
        EXPECT_EQ(end, nullptr);
        return;
    }
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end - c.input, c.consumed);
    if (c.field) {
        EXPECT_EQ(tm.*c.field, c.expected);
    }
}

// Months and days of the year count from 0 and years from 1900, so "68" is 2068, stored as 168,
// and "69" is 1969. In "12" with "%m %d" the input ends after the month, which still succeeds with
// 2 consumed.
INSTANTIATE_TEST_SUITE_P(
    Cases, Strptime,
    ::testing::Values(
        Case{"Tue", "%a", 3, &tm::tm_wday, 2},
        Case{"tuesday", "%A", 7, &tm::tm_wday, 2},
        Case{"xyz", "%a", -1, nullptr, 0},
        Case{"12", "%m %d", 2, &tm::tm_mon, 11},
        Case{"DECEMBER", "%b", 8, &tm::tm_mon, 11},
        Case{"Mar", "%h", 3, &tm::tm_mon, 2},
        Case{"13", "%m", -1, nullptr, 0},
        Case{"366", "%j", 3, &tm::tm_yday, 365},
        Case{"68", "%y", 2, &tm::tm_year, 168},
        Case{"69", "%y", 2, &tm::tm_year, 69},
        Case{"2021", "%Y", 4, &tm::tm_year, 121},
        Case{"1899", "%Y", -1, nullptr, 0},
        Case{"60", "%S", 2, &tm::tm_sec, 60},
        Case{"03/04/21", "%D", 8, &tm::tm_mday, 4},
        Case{"17:05", "%R", 5, &tm::tm_hour, 17},
        Case{"17:05:09", "%T", 8, &tm::tm_sec, 9},
        Case{"05:05:09 PM", "%r", 11, &tm::tm_hour, 17},
        Case{"12:00:00 am", "%r", 11, &tm::tm_hour, 0},
        Case{"  \t5", "%n%d", 4, &tm::tm_mday, 5},
        Case{"%", "%%", 1, nullptr, 0},
        Case{"5", "%Q", -1, nullptr, 0},
        Case{"a", "b", -1, nullptr, 0},
        Case{"Mar  4", "%b %e", 6, &tm::tm_mday, 4}));

} // namespace
