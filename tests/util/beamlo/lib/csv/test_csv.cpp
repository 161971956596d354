/*
 * Feeds text lines to csv_to_buf and checks the returned count, the whole buffer and the logged
 * text. Two tables drive the parameterised tests: accepted lines are compared entry by entry,
 * while refused ones must return -1 and log a given fragment. Two single tests then cover the end
 * of the buffer and the debug message. The log level is shared state, so each test that changes it
 * sets it back to 2.
 */
#include "csv.h"

#include <logging.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Values = std::vector<uint16_t>;

struct CsvCase {
    const char *name;
    std::string line;
    // Can be lower than the number of entries stored: "100,0,200" stores three values yet returns
    // 2, as the zero after the first value is not counted.
    ssize_t result;
    Values stored; // the first entries of the buffer; the rest must be 0
};

// GoogleTest finds this overload through the namespace of CsvCase, so both must stay together; a
// failure then prints the case name instead of raw bytes.
void PrintTo(const CsvCase &c, std::ostream *os)
{
    *os << c.name;
}

// Joins copies with commas, so values(3, "7") gives "7,7,7". The first copy is placed before the
// loop, so a count of 0 still yields one value.
std::string values(int count, const char *each)
{
    std::string line = each;
    for (int k = 1; k < count; k++)
        line += std::string(",") + each;
    return line;
}

class CsvToBuf : public ::testing::TestWithParam<CsvCase> {};

// The buffer starts full of 0xFFFF: every entry after the values is cleared.
TEST_P(CsvToBuf, ReadsValues)
{
    const CsvCase &c = GetParam();
    Values buf(CSV_MIN_ENTRIES, 0xFFFF);
    EXPECT_EQ(csv_to_buf(c.line.c_str(), buf.data(), buf.size()), c.result);
    Values expected = c.stored;
    expected.resize(CSV_MIN_ENTRIES, 0);
    EXPECT_EQ(buf, expected);
}

const CsvCase kCases[] = {
    {"Plain", "9000,4500,560", 3, {9000, 4500, 560}},
    {"LeadingZeroCounts", "0,9000,4500,560", 4, {0, 9000, 4500, 560}},
    {"BlanksAndSigns", "0,9045, 4456,  +610", 4, {0, 9045, 4456, 610}},
    {"TrailingComma", "9000,4500,560,", 3, {9000, 4500, 560}},
    {"TrailingZerosDropped", "9045,4456,610,0,0", 3, {9045, 4456, 610}},
    // Every 0 after the first value counts down, wherever it stands.
    {"InnerZero", "100,0,200", 2, {100, 0, 200}},
    {"NotANumberReadsAsZero", "abc,5,x", 2, {0, 5}},
    {"SixteenBitBounds", "65535,0,-0", 1, {65535}},
    {"HundredValues", values(100, "7"), 100, Values(100, 7)},
    {"HundredValuesTrailingComma", values(100, "7") + ",", 100, Values(100, 7)},
};

INSTANTIATE_TEST_SUITE_P(Lines, CsvToBuf, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CsvCase> &info) {
                             return std::string(info.param.name);
                         });

struct Refusal {
    const char *name;
    const char *line;
    size_t len;
    bool null_buffer;
    const char *log;
};

void PrintTo(const Refusal &c, std::ostream *os)
{
    *os << c.name;
}

class CsvToBufRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(CsvToBufRefuses, LogsWhy)
{
    const Refusal &c = GetParam();
    Values buf(CSV_MIN_ENTRIES, 0xFFFF);
    // Set before the call because the captured text is what tells the refusals apart: every row
    // returns the same -1.
    set_loglevel(5);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(csv_to_buf(c.line, c.null_buffer ? nullptr : buf.data(), c.len), -1);
    const std::string log = ::testing::internal::GetCapturedStderr();
    set_loglevel(2);
    EXPECT_NE(log.find(c.log), std::string::npos) << log;
}

// One value more than the 100 that the HundredValues row gets accepted. The table row keeps only
// the c_str() pointer, so this string must be defined before the table and outlive the tests.
const std::string kTooMany = values(101, "7");

const Refusal kRefusals[] = {
    {"NullLine", nullptr, CSV_MIN_ENTRIES, false, "[E] csv_to_buf("},
    {"EmptyLine", "", CSV_MIN_ENTRIES, false, "): invalid line buffer, len = 0\n"},
    {"NullBuffer", "1,2", CSV_MIN_ENTRIES, true, "): buf to fill is invalid\n"},
    {"SmallBuffer", "1,2", CSV_MIN_ENTRIES - 1, false, "): buf to fill is invalid\n"},
    {"NoComma", "9000", CSV_MIN_ENTRIES, false, "): worst CSV ever, not a single comma\n"},
    {"TooManyValues", kTooMany.c_str(), CSV_MIN_ENTRIES, false,
     "): too many values: 101, at most 100\n"},
    // Values that do not fit 16 bits are not wrapped.
    {"AboveSixteenBits", "70000,4500,560", CSV_MIN_ENTRIES, false,
     "): value 1 out of range 0 to 65535\n"},
    {"JustAboveSixteenBits", "9000,65536,560", CSV_MIN_ENTRIES, false,
     "): value 2 out of range 0 to 65535\n"},
    {"Negative", "9000,4500,-1", CSV_MIN_ENTRIES, false,
     "): value 3 out of range 0 to 65535\n"},
    {"BeyondLong", "9000,99999999999999999999999,560", CSV_MIN_ENTRIES, false,
     "): value 2 out of range 0 to 65535\n"},
};

INSTANTIATE_TEST_SUITE_P(Lines, CsvToBufRefuses, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal> &info) {
                             return std::string(info.param.name);
                         });

// A line of more values than the buffer holds writes nothing past it.
TEST(CsvToBuf, NeverWritesPastTheBuffer)
{
    const std::string line = values(300, "7");
    // The 50 entries beyond the length passed to the call act as a guard: a write past the end
    // changes a 0xFFFF there but stays inside the vector.
    Values buf(CSV_MIN_ENTRIES + 50, 0xFFFF);
    set_loglevel(0);
    EXPECT_EQ(csv_to_buf(line.c_str(), buf.data(), CSV_MIN_ENTRIES), -1);
    set_loglevel(2);
    for (size_t k = CSV_MIN_ENTRIES; k < buf.size(); k++)
        ASSERT_EQ(buf[k], 0xFFFF) << k;
}

// The count of commas is logged at the debug level.
TEST(CsvToBuf, LogsTheCommas)
{
    Values buf(CSV_MIN_ENTRIES);
    set_loglevel(4);
    ::testing::internal::CaptureStderr();
    csv_to_buf("1,2,3", buf.data(), buf.size());
    const std::string log = ::testing::internal::GetCapturedStderr();
    set_loglevel(2);
    EXPECT_NE(log.find("[D] csv_to_buf("), std::string::npos) << log;
    EXPECT_NE(log.find("): number of commas in string: 2\n"), std::string::npos) << log;
}

} // namespace
