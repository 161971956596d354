/*
 * Captures the hex dump in memory and compares its text: no output for no bytes, one full and one
 * partial row, and the offset width at sizes on both sides of a step.
 */
#include <hexdump.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string dump(std::vector<unsigned char> bytes)
{
    char *text = nullptr;
    size_t len = 0;
    FILE *out = open_memstream(&text, &len);
    hexdump(out, bytes.data(), bytes.size());
    // The stream settles text and len only on flush or close, so this must precede reading them.
    fclose(out);
    std::string s(text, len);
    free(text);
    return s;
}

std::vector<unsigned char> counting(size_t n)
{
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = static_cast<unsigned char>(i);
    return v;
}

TEST(Hexdump, NothingForAnEmptyBuffer)
{
    EXPECT_EQ(dump({}), "");
}

TEST(Hexdump, TwentyBytes)
{
    std::vector<unsigned char> bytes = {'H', 'e', 'l', 'l', 'o', 0x00, 0x1f, 0x7e, 0x7f, 0x80,
                                        0xff, ' ', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    // The second row holds 4 bytes; each of the 12 missing ones leaves three blanks in the hex
    // part and one in the text.
    EXPECT_EQ(dump(bytes), "00: 48 65 6c 6c 6f 00 1f 7e 7f 80 ff 20 61 62 63 64  Hello..~... abcd\n"
                           "10: 65 66 67 68 " + std::string(12 * 3, ' ') + " efgh" + std::string(12, ' ') + "\n");
}

TEST(Hexdump, OffsetWidthFollowsTheSize)
{
    struct {
        size_t size;
        std::string last_offset;
    } cases[] = {{255, "f0: "}, {256, "00f0: "}, {65535, "fff0: "}, {65536, "0000fff0: "}};
    // The width comes from the size, not the last offset: 256 prints 00f0.
    for (const auto &c : cases) {
        std::string out = dump(counting(c.size));
        // Searching from size - 2 skips the final newline.
        size_t last = out.rfind('\n', out.size() - 2) + 1;
        EXPECT_EQ(out.substr(last, c.last_offset.size()), c.last_offset) << c.size;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), static_cast<long>((c.size + 15) / 16)) << c.size;
    }
}

} // namespace
