#include <line_reader.h>

#include <temp_dir.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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
    std::vector<std::string> lines; // "#n" for line n skipped as too long, "!n" for a NUL in it
};

void PrintTo(const ReaderCase &c, std::ostream *os)
{
    *os << c.name;
}

// The lines read, each as "n:text", or "#n" for a line skipped.
std::vector<std::string> read_lines(FILE *fp, size_t size)
{
    std::vector<char> buf(size);
    line_source source = {fp, {}};
    line_reader reader = {&source, buf.data(), size, 0};
    std::vector<std::string> lines;
    ssize_t n;
    while ((n = read_line(&reader)) != LINE_END) {
        if (n == LINE_TOO_LONG)
            lines.push_back("#" + std::to_string(reader.number));
        else if (n == LINE_NOT_TEXT)
            lines.push_back("!" + std::to_string(reader.number));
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
        ReaderCase{"nul_inside", 8, std::string("a\0b\nc\0\r\nd", 9), {"!1", "!2", "3:d"}},
        ReaderCase{"nul_first", 8, std::string("\0\nx\n\0", 5), {"!1", "2:x", "!3"}},
        ReaderCase{"nul_in_a_long_line", 8, std::string("123\0" "5678901\nx", 13), {"#1", "2:x"}},
        ReaderCase{"long_line_at_end", 8, "a\n" + line_of(16), {"1:a", "#2"}},
        ReaderCase{"lines_around_the_limit", 1024,
                   line_of(1022, 'a') + "\n" + line_of(1023, 'b') + "\r\n" + line_of(1024, 'c') + "\n" +
                       line_of(1 << 20, 'd') + "\r\n9000,4500,560\r\n" + line_of(1023, 'e'),
                   {"1:" + line_of(1022, 'a'), "2:" + line_of(1023, 'b'), "#3", "#4", "5:9000,4500,560",
                    "6:" + line_of(1023, 'e')}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

TEST(LineReader, BlankAndCommentLines)
{
    for (const char *line : {"", " ", "\t \t", "#", "# x", "  #version", "\t#"})
        EXPECT_TRUE(line_is_blank_or_comment(line)) << "'" << line << "'";
    for (const char *line : {"version", "  version # x", "\\#", "x#"})
        EXPECT_FALSE(line_is_blank_or_comment(line)) << "'" << line << "'";
}

// A pipe whose writer sends the next line only once the reader has the one
// before: each line comes back as soon as its line end is written.
TEST(LineReader, ALineIsReadAsSoonAsItsEndArrives)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    FILE *fp = fdopen(fds[0], "r");
    ASSERT_NE(fp, nullptr);
    char buf[16];
    line_source source = {fp, {}};
    line_reader reader = {&source, buf, sizeof buf, 0};
    for (const char *line : {"ab\r", "\ncd\n", "\ref\r\n", "gh\n"}) {
        ASSERT_EQ(write(fds[1], line, strlen(line)), ssize_t(strlen(line)));
        // Nothing after the line end is written yet: a reader that waited
        // for it would block here.
        const ssize_t n = read_line(&reader);
        ASSERT_EQ(n, 2) << line;
    }
    close(fds[1]);
    EXPECT_EQ(read_line(&reader), LINE_END);
    EXPECT_EQ(reader.number, 4);
    fclose(fp);
}

// A read error is reported as such, never as the end; the line it cut is
// not returned, and not counted, even when it was too long to fit.
TEST(LineReader, ReadErrorIsNotTheEnd)
{
    const struct {
        std::string text; // read before the error
        bool whole_line_first;
    } cases[] = {{"ab", false}, {"ab\ncd", true}, {"ab\n" + std::string(40, 'y'), true}};
    for (const auto &c : cases) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_EQ(write(fds[1], c.text.data(), c.text.size()), ssize_t(c.text.size()));
        close(fds[1]);
        struct Pipe {
            int fd;
        } end = {fds[0]};
        // Reads the pipe, then fails.
        cookie_io_functions_t io = {};
        io.read = [](void *cookie, char *buf, size_t size) -> ssize_t {
            const ssize_t n = read(static_cast<Pipe *>(cookie)->fd, buf, size);
            if (n > 0)
                return n;
            errno = EIO;
            return -1;
        };
        FILE *fp = fopencookie(&end, "r", io);
        ASSERT_NE(fp, nullptr);
        char buf[16];
        line_source source = {fp, {}};
        line_reader reader = {&source, buf, sizeof buf, 0};
        if (c.whole_line_first) {
            EXPECT_EQ(read_line(&reader), 2);
            EXPECT_STREQ(buf, "ab");
        }
        EXPECT_EQ(read_line(&reader), LINE_ERROR) << c.text;
        EXPECT_EQ(errno, EIO);
        EXPECT_STREQ(buf, "");
        EXPECT_EQ(reader.number, c.whole_line_first ? 1 : 0) << c.text;
        fclose(fp);
        close(fds[0]);
    }
}

} // namespace

namespace {

// Lines read whole elsewhere (line editing) meet the same bound, and a line
// skipped either way is named by its number.
TEST(LineReader, LinesReadElsewhereKeepTheBound)
{
    line_reader reader = {nullptr, nullptr, LINE_SIZE, 0};
    const struct {
        std::string line;
        ssize_t result;
        const char *text; // for a skipped line
    } cases[] = {
        {"version", 7, nullptr},
        {"", 0, nullptr},
        {std::string(LINE_SIZE - 1, 'x'), ssize_t(LINE_SIZE - 1), nullptr},
        {std::string(LINE_SIZE, 'x'), LINE_TOO_LONG, "line #4 longer than 1023 characters, skipped"},
        {std::string(1 << 16, 'x'), LINE_TOO_LONG, "line #5 longer than 1023 characters, skipped"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(check_line(&reader, c.line.c_str()), c.result) << c.line.size();
        if (c.text) {
            EXPECT_EQ(skipped_line_text(&reader, c.result), c.text);
        }
    }
    EXPECT_EQ(skipped_line_text(&reader, LINE_NOT_TEXT), "line #5 holds a NUL byte, skipped");
}

} // namespace
