#include <fgetline.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct LineCase {
    const char *name;
    std::string text;
    size_t bufsz;
    // Each call's result: the line, or "<end>" for -1.
    std::vector<std::string> reads;
};

// Names the case in test output.
void PrintTo(const LineCase &c, std::ostream *os)
{
    *os << c.name;
}

const char kEnd[] = "<end>";

class Fgetline : public ::testing::TestWithParam<LineCase> {};

TEST_P(Fgetline, ReadsLines)
{
    const LineCase &c = GetParam();
    std::string text = c.text;
    FILE *fp = fmemopen(text.data(), text.size(), "r");
    ASSERT_NE(fp, nullptr);
    std::vector<std::string> reads;
    std::vector<char> buf(c.bufsz + 1, 'Z'); // one guard byte past the buffer
    for (size_t i = 0; i < c.reads.size(); i++) {
        ssize_t n = fgetline(fp, buf.data(), c.bufsz);
        EXPECT_EQ(buf[c.bufsz], 'Z') << "wrote past the buffer";
        if (n < 0) {
            EXPECT_STREQ(buf.data(), "");
            reads.push_back(kEnd);
        } else {
            EXPECT_EQ(static_cast<size_t>(n), strlen(buf.data()));
            reads.push_back(buf.data());
        }
    }
    EXPECT_EQ(reads, c.reads);
    fclose(fp);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Fgetline,
    ::testing::Values(
        LineCase{"four_line_ends", "a\r\nb\n\rc", 1024, {"a", "b", "c", kEnd, kEnd}},
        LineCase{"last_empty_line_is_the_end", "x\n\n", 1024, {"x", kEnd}},
        LineCase{"empty_lines_inside", "x\n\n\ny\n", 1024, {"x", "", "", "y", kEnd}},
        LineCase{"lone_carriage_returns", "a\rb\r", 1024, {"a", "b", kEnd}},
        LineCase{"crcr_is_two_line_ends", "a\r\rb", 1024, {"a", "", "b", kEnd}},
        LineCase{"lflf_cr", "a\n\n\rb", 1024, {"a", "", "b", kEnd}},
        LineCase{"empty_file", "", 1024, {kEnd, kEnd}},
        LineCase{"no_final_line_end", "abc", 1024, {"abc", kEnd}},
        LineCase{"full_buffer_loses_nothing", "abcdef\ng", 4, {"abc", "def", "g", kEnd}},
        LineCase{"exactly_full_line", "abc\nd", 4, {"abc", "d", kEnd}},
        LineCase{"full_then_crlf", "abcd\r\ne", 4, {"abc", "d", "e", kEnd}},
        LineCase{"smallest_buffer", "ab\n", 2, {"a", "b", kEnd}},
        LineCase{"buffer_too_small", "ab\n", 1, {kEnd}}),
    [](const auto &info) { return std::string(info.param.name); });

// The cut flag tells a line that filled the buffer and ended from one that
// goes on: the stream cannot tell them apart afterwards.
TEST(FgetlineCut, TellsACutLineFromAFullOne)
{
    struct Case {
        const char *text;
        std::vector<bool> cuts;
    };
    const Case cases[] = {
        {"abc\nd", {false, false}},    // exactly full, then a line end
        {"abcd\ne", {true, false, false}},
        {"abc", {false}},               // full at the end of input
        {"abcdefg\n", {true, true, false}},
    };
    for (const Case &c : cases) {
        std::string text = c.text;
        FILE *fp = fmemopen(text.data(), text.size(), "r");
        ASSERT_NE(fp, nullptr);
        char buf[4];
        std::vector<bool> cuts;
        bool cut = true;
        while (fgetline_cut(fp, buf, sizeof buf, &cut) >= 0)
            cuts.push_back(cut);
        EXPECT_FALSE(cut) << c.text;
        EXPECT_EQ(cuts, c.cuts) << c.text;
        fclose(fp);
    }
}

} // namespace
