#include <fgetline.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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
TEST(FgetlineLive, TellsACutLineFromAFullOne)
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
        fgetline_state state = {};
        state.cut = true;
        while (fgetline_live(fp, buf, sizeof buf, &state) >= 0)
            cuts.push_back(state.cut);
        EXPECT_FALSE(state.cut) << c.text;
        EXPECT_EQ(cuts, c.cuts) << c.text;
        fclose(fp);
    }
}

// Input that arrives in pieces, one piece per read; every read past the last
// piece fails with EIO when `fail` is set, else it is the end of input.
struct Pieces {
    std::vector<std::string> pieces;
    bool fail = false;
    size_t reads = 0;
};

ssize_t read_piece(void *cookie, char *buf, size_t size)
{
    auto *p = static_cast<Pieces *>(cookie);
    if (p->reads >= p->pieces.size()) {
        p->reads++;
        if (!p->fail)
            return 0;
        errno = EIO;
        return -1;
    }
    const std::string &piece = p->pieces[p->reads++];
    const size_t n = std::min(size, piece.size());
    memcpy(buf, piece.data(), n);
    return ssize_t(n);
}

FILE *open_pieces(Pieces *p)
{
    return fopencookie(p, "r", {read_piece, nullptr, nullptr, nullptr});
}

// Each line comes back from the read that brought its line end: the
// character after it is not waited for. The other character of a pair,
// read later, is swallowed; a pair at the very end is the end of input.
TEST(FgetlineLive, ReturnsALineWithoutReadingPastItsEnd)
{
    const struct {
        const char *name;
        std::vector<std::string> pieces;
        std::vector<std::string> lines; // each call's line, kEnd for the end
        std::vector<int> reads;         // reads made by then, -1: any
    } cases[] = {
        {"crlf_split", {"a\r", "\nb\r", "\n"}, {"a", "b", kEnd}, {1, 2, -1}},
        {"lfcr_split", {"a\n", "\rb\n", "\r"}, {"a", "b", kEnd}, {1, 2, -1}},
        {"lone_ends", {"a\n", "b\r", "c\r", "\r", "d"}, {"a", "b", "c", "", "d", kEnd},
         {1, 2, 3, -1, -1, -1}},
        {"lflf_is_an_empty_line", {"a\n", "\n", "\rb\n"}, {"a", "", "b", kEnd}, {1, -1, 3, -1}},
        {"last_empty_line_is_the_end", {"x\n", "\n"}, {"x", kEnd}, {1, -1}},
    };
    for (const auto &c : cases) {
        Pieces p{c.pieces};
        FILE *fp = open_pieces(&p);
        ASSERT_NE(fp, nullptr);
        fgetline_state state = {};
        char buf[16];
        std::vector<std::string> lines;
        for (size_t i = 0; i < c.lines.size(); i++) {
            const ssize_t n = fgetline_live(fp, buf, sizeof buf, &state);
            lines.push_back(n < 0 ? kEnd : buf);
            if (c.reads[i] >= 0) {
                EXPECT_EQ(p.reads, size_t(c.reads[i])) << c.name << ", line " << i + 1;
            }
        }
        EXPECT_EQ(lines, c.lines) << c.name;
        fclose(fp);
    }
}

// A read error is never the end of input, and the line it cut short is not
// returned; both readers.
TEST(Fgetline, ReadErrorIsNoEndOfInput)
{
    const struct {
        const char *name;
        std::vector<std::string> pieces; // then the error
        std::vector<std::string> lines;  // read before it
    } cases[] = {
        {"at_the_start", {}, {}},
        {"in_a_line", {"ab"}, {}},
        {"between_lines", {"ab\n", "cd\n"}, {"ab", "cd"}},
        {"in_the_second_line", {"ab\ncd"}, {"ab"}},
        {"after_a_line_end", {"ab\r"}, {"ab"}},
        {"after_an_empty_line", {"ab\n\n"}, {"ab"}},
    };
    for (const bool live : {false, true}) {
        for (const auto &c : cases) {
            Pieces p{c.pieces, true};
            FILE *fp = open_pieces(&p);
            ASSERT_NE(fp, nullptr);
            fgetline_state state = {};
            char buf[16];
            std::vector<std::string> lines;
            ssize_t n;
            while ((n = live ? fgetline_live(fp, buf, sizeof buf, &state) : fgetline(fp, buf, sizeof buf)) >= 0)
                lines.push_back(buf);
            const std::string label = std::string(c.name) + (live ? " live" : "");
            EXPECT_EQ(lines, c.lines) << label;
            EXPECT_EQ(n, FGETLINE_ERROR) << label;
            EXPECT_STREQ(buf, "") << label;
            EXPECT_TRUE(ferror(fp)) << label;
            fclose(fp);
        }
    }
}

} // namespace
