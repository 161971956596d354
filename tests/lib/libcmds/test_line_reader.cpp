#include <line_reader.h>

#include <temp_dir.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct ReaderCase {
    const char *name;
    size_t size; // of the line buffer: a line of up to size - 1 characters fits
    std::string text;
    std::vector<std::string> lines; // "#n" for a skipped line number n
};

void PrintTo(const ReaderCase &c, std::ostream *os)
{
    *os << c.name;
}

// The lines read, each as "n:text", or "#n" for a line skipped.
std::vector<std::string> read_lines(FILE *fp, size_t size)
{
    std::vector<char> buf(size);
    line_reader reader = {fp, buf.data(), size, 0};
    std::vector<std::string> lines;
    ssize_t n;
    while ((n = read_line(&reader)) != LINE_END) {
        if (n == LINE_TOO_LONG)
            lines.push_back("#" + std::to_string(reader.number));
        else
            lines.push_back(std::to_string(reader.number) + ":" + std::string(buf.data(), size_t(n)));
    }
    return lines;
}

std::vector<std::string> read_from_path(const std::string &text, size_t size)
{
    TempDir dir;
    const std::string path = dir.file("lines");
    std::ofstream(path, std::ios::binary) << text;
    FILE *fp = fopen(path.c_str(), "r");
    if (!fp)
        return {"cannot open " + path};
    std::vector<std::string> lines = read_lines(fp, size);
    fclose(fp);
    return lines;
}

// A pipe cannot tell its position; the text is written while it is read.
std::vector<std::string> read_from_pipe(const std::string &text, size_t size)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {"no pipe"};
    std::thread writer([&text, fd = fds[1]] {
        for (size_t at = 0; at < text.size();) {
            const ssize_t n = write(fd, text.data() + at, text.size() - at);
            if (n <= 0)
                break;
            at += size_t(n);
        }
        close(fd);
    });
    FILE *fp = fdopen(fds[0], "r");
    std::vector<std::string> lines = fp ? read_lines(fp, size) : std::vector<std::string>{"no stream"};
    if (fp)
        fclose(fp);
    else
        close(fds[0]);
    writer.join();
    return lines;
}

class LineReader : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(LineReader, PathAndPipeReadTheSameLines)
{
    const ReaderCase &c = GetParam();
    EXPECT_EQ(read_from_path(c.text, c.size), c.lines);
    EXPECT_EQ(read_from_pipe(c.text, c.size), c.lines);
}

std::string line_of(size_t length, char c = 'y')
{
    return std::string(length, c);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LineReader,
    ::testing::Values(
        ReaderCase{"short_lines", 8, "ab\n\ncd", {"1:ab", "2:", "3:cd"}},
        ReaderCase{"line_ends", 8, "a\r\nb\n\rc\rd\n\ne", {"1:a", "2:b", "3:c", "4:d", "5:", "6:e"}},
        ReaderCase{"empty_last_line", 8, "x\n\n", {"1:x"}},
        ReaderCase{"full_line", 8, "1234567\nx\n", {"1:1234567", "2:x"}},
        ReaderCase{"full_line_crlf", 8, "1234567\r\nx", {"1:1234567", "2:x"}},
        ReaderCase{"full_line_at_end", 8, "1234567", {"1:1234567"}},
        ReaderCase{"full_line_before_empty_line", 8, "1234567\n\nx", {"1:1234567", "2:", "3:x"}},
        ReaderCase{"one_too_many", 8, "12345678\nx\n", {"#1", "2:x"}},
        ReaderCase{"many_pieces", 8, "a\n" + line_of(30) + "\r\nb", {"1:a", "#2", "3:b"}},
        ReaderCase{"long_line_at_end", 8, "a\n" + line_of(16), {"1:a", "#2"}},
        ReaderCase{"lines_around_the_limit", 1024,
                   line_of(1022, 'a') + "\n" + line_of(1023, 'b') + "\r\n" + line_of(1024, 'c') + "\n" +
                       line_of(1 << 20, 'd') + "\r\n9000,4500,560\r\n" + line_of(1023, 'e'),
                   {"1:" + line_of(1022, 'a'), "2:" + line_of(1023, 'b'), "#3", "#4", "5:9000,4500,560",
                    "6:" + line_of(1023, 'e')}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
