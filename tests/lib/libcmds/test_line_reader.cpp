#include <line_reader.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Buffer of 8 bytes: a line of up to 7 characters fits.
constexpr size_t kSize = 8;

enum class Source { File, Pipe };

struct ReaderCase {
    const char *name;
    std::string text;
    Source source;
    std::vector<std::string> lines; // "#n" for a skipped line number n
};

void PrintTo(const ReaderCase &c, std::ostream *os)
{
    *os << c.name;
}

// A file can tell its position; a pipe cannot.
FILE *open_text(const std::string &text, Source source)
{
    if (source == Source::File) {
        FILE *fp = tmpfile();
        fputs(text.c_str(), fp);
        rewind(fp);
        return fp;
    }
    int fds[2];
    if (pipe(fds) != 0)
        return nullptr;
    const ssize_t written = write(fds[1], text.data(), text.size());
    close(fds[1]);
    if (written != ssize_t(text.size())) {
        close(fds[0]);
        return nullptr;
    }
    return fdopen(fds[0], "r");
}

class LineReader : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(LineReader, SkipsLinesThatDoNotFitWhole)
{
    const ReaderCase &c = GetParam();
    FILE *fp = open_text(c.text, c.source);
    ASSERT_NE(fp, nullptr);
    char buf[kSize];
    line_reader reader = {fp, buf, kSize, 0};
    std::vector<std::string> lines;
    ssize_t n;
    while ((n = read_line(&reader)) != LINE_END) {
        if (n == LINE_TOO_LONG)
            lines.push_back("#" + std::to_string(reader.number));
        else
            lines.push_back(std::to_string(reader.number) + ":" + std::string(buf, size_t(n)));
    }
    fclose(fp);
    EXPECT_EQ(lines, c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LineReader,
    ::testing::Values(
        ReaderCase{"short_lines", "ab\n\ncd", Source::File, {"1:ab", "2:", "3:cd"}},
        ReaderCase{"full_line", "1234567\nx\n", Source::File, {"1:1234567", "2:x"}},
        ReaderCase{"full_line_crlf", "1234567\r\nx", Source::File, {"1:1234567", "2:x"}},
        ReaderCase{"full_line_at_end", "1234567", Source::File, {"1:1234567"}},
        ReaderCase{"one_too_many", "12345678\nx\n", Source::File, {"#1", "2:x"}},
        ReaderCase{"many_pieces", "a\n" + std::string(30, 'y') + "\r\nb", Source::File,
                   {"1:a", "#2", "3:b"}},
        ReaderCase{"long_line_at_end", "a\n" + std::string(16, 'y'), Source::File, {"1:a", "#2"}},
        ReaderCase{"long_line_from_pipe", std::string(20, 'y') + "\nx\n", Source::Pipe, {"#1", "2:x"}},
        ReaderCase{"full_line_at_end_of_pipe", "x\n1234567", Source::Pipe, {"1:x", "2:1234567"}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
