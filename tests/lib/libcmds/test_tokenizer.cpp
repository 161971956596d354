/*
 * Runs single lines through cmd_tokenize and compares the words and the warning with the expected
 * ones. The cases cover backslash escapes, runs of blanks, and lines with more words than the
 * tokenizer splits. Small helpers build those long lines and their word lists, so the limit shows
 * up as numbers in the table.
 */
#include <cmds.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TokenCase {
    const char *name;
    std::string line;
    std::vector<std::string> words;
    std::string warning; // text of the one expected warning, or empty
};

// Names the case in test output.
void PrintTo(const TokenCase &c, std::ostream *os)
{
    *os << c.name;
}

// Both ends are included: 62 to 69 gives "w62 w63" and so on up to w69, eight words in one string.
std::string numbered_words(int first, int last)
{
    std::string s;
    for (int i = first; i <= last; i++)
        s += (i > first ? " w" : "w") + std::to_string(i);
    return s;
}

// Counts from w0, so words_upto(61) holds 62 words.
std::vector<std::string> words_upto(int last)
{
    std::vector<std::string> w;
    for (int i = 0; i <= last; i++)
        w.push_back("w" + std::to_string(i));
    return w;
}

std::vector<std::string> plus(std::vector<std::string> w, const std::string &last)
{
    w.push_back(last);
    return w;
}

class Tokenizer : public ::testing::TestWithParam<TokenCase> {};

TEST_P(Tokenizer, SplitsTheLine)
{
    const TokenCase &c = GetParam();
    // The tokenizer takes a writable line and the case is const, so it gets a copy. The copy stays
    // alive until the words have been compared.
    std::string line = c.line;
    char *words[CMD_MAX_WORDS + 1] = {};
    testing::internal::CaptureStderr();
    int n = cmd_tokenize(line.data(), words);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::vector<std::string>(words, words + n), c.words);
    if (c.warning.empty()) {
        EXPECT_EQ(err, "");
    } else {
        EXPECT_EQ(err.rfind("[W] lib/libcmds/tokenizer.cpp cmd_tokenize(", 0), 0u) << err;
        // Compares all that follows the log prefix, so a second warning would fail the test too.
        EXPECT_EQ(err.substr(err.find("): ") + 3), c.warning + "\n");
    }
}

// The first 62 words are split off, and the 63rd takes the rest of the line as it stands. With
// seventy words it is "w62 w63" up to w69, and in last_word_keeps_escapes it keeps its backslashes
// and its double blank. An invalid escape leaves the backslash in the word, and a control byte is
// shown in hex in the warning.
INSTANTIATE_TEST_SUITE_P(
    Lines, Tokenizer,
    ::testing::Values(
        TokenCase{"escaped_blank", "a\\ b", {"a b"}, ""},
        TokenCase{"escaped_tab", "a\\\tb c", {"a\tb", "c"}, ""},
        TokenCase{"two_backslashes", "a\\\\b", {"a\\b"}, ""},
        TokenCase{"four_backslashes", "\\\\\\\\", {"\\\\"}, ""},
        TokenCase{"invalid_escape_kept", "a\\xb", {"a\\xb"}, "invalid escape character: x"},
        TokenCase{"invalid_escape_of_a_control_byte", "a\\\x1b", {"a\\\x1b"},
                  "invalid escape character: \\x1B"},
        TokenCase{"escaped_blank_starts_word", "\\ lead x", {" lead", "x"}, ""},
        TokenCase{"blank_runs_and_tabs", "  version\t --pretty  ", {"version", "--pretty"}, ""},
        TokenCase{"quotes_are_plain", "say \"a b\"", {"say", "\"a", "b\""}, ""},
        TokenCase{"trailing_backslash", "end\\", {"end\\"}, ""},
        TokenCase{"empty", "", {}, ""},
        TokenCase{"blanks_only", " \t ", {}, ""},
        TokenCase{"sixty_three_words", numbered_words(0, 62), words_upto(62), ""},
        TokenCase{"seventy_words", numbered_words(0, 69), plus(words_upto(61), numbered_words(62, 69)), ""},
        TokenCase{"last_word_keeps_escapes",
                  numbered_words(0, 61) + " x\\ y\\\\z  w",
                  plus(words_upto(61), "x\\ y\\\\z  w"),
                  ""}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
