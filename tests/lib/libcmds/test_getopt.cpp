/*
 * Runs lists of words through cmd_getopt() and checks what comes out: the dictionary of options,
 * the number of words consumed and the warnings on stderr. The table of cases covers the parsing,
 * and a separate test reads values back with cmd_opt_value() and cmd_first_opt(). The caller owns
 * the dictionary and releases it with delete_dict().
 */
#include <cmds.h>
#include <dict.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// The first name is the key in the dictionary and the last one the word after "--", so
// "--long-only" is stored as "long". A letter of 0 means no short form, a null last name no long
// form, and the empty entry ends the table.
const cmd_opt test_options[] = {
    {"repeat", "repeats", 'r', "repeat"},
    {"elapsed", "elapsed time", 'e', "elapsed"},
    {"ik", "inter-key delay", 'i', "ik"},
    {"kill", "stop", 'k', "kill"},
    {"short", "short only", 's', nullptr},
    {"long", "long only", 0, "long-only"},
    {},
};

const cmd test_cmd = {"tcmd", nullptr, "", "", nullptr, test_options};
// Has no option table at all, so whatever option it is given must draw a warning.
const cmd bare_cmd = {"bare", nullptr, "", "", nullptr, nullptr};

// Expected dictionary: key -> value bytes ("" for a key without value).
using Opts = std::map<std::string, std::string>;

struct GetoptCase {
    const char *name;
    std::vector<const char *> words;
    const cmd *command;
    Opts opts;
    unsigned consumed;
    std::string warnings; // the warning texts, each after its "[W] <path> <function>(<line>): "
};

// Names the case in test output.
void PrintTo(const GetoptCase &c, std::ostream *os)
{
    *os << c.name;
}

// Checks the tag and path of each logged line and returns the texts.
std::string warning_texts(const std::string &err)
{
    std::string texts;
    size_t start = 0;
    while (start < err.size()) {
        size_t end = err.find('\n', start);
        std::string line = err.substr(start, end - start + 1);
        EXPECT_EQ(line.rfind("[W] lib/libcmds/getopt.cpp ", 0), 0u) << line;
        // The text starts three characters after the found position, past "): ". It keeps its
        // newline, which is why the expected warnings end in one.
        texts += line.substr(line.find("): ") + 3);
        start = end + 1;
    }
    return texts;
}

class Getopt : public ::testing::TestWithParam<GetoptCase> {};

TEST_P(Getopt, ParsesTheLeadingOptionWords)
{
    const GetoptCase &c = GetParam();
    std::vector<const char *> words = c.words;
    unsigned carg = 0;
    testing::internal::CaptureStderr();
    dictionary *dict = cmd_getopt(c.command, static_cast<int>(words.size()), words.data(), &carg);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(dict, nullptr);
    Opts got;
    for (const auto &[key, value] : c.opts) {
        size_t size = 0;
        const char *v = static_cast<const char *>(dict_value_for_key(dict, key.c_str(), &size));
        // A key stored without a value must still give a non-null pointer, with size 0; null means
        // that the key is absent.
        if (v)
            got[key] = std::string(v, size);
    }
    EXPECT_EQ(got, c.opts);
    // The loop above looks up just the expected keys, so this count is what catches an extra one.
    EXPECT_EQ(dict->entries, c.opts.size());
    EXPECT_EQ(carg, c.consumed);
    EXPECT_EQ(warning_texts(err), c.warnings);
    delete_dict(dict);
}

// Values are stored with their terminator: "23000" takes 6 bytes, and the empty value of "--ik="
// takes 1, unlike "--kill", which has none. Unknown options are consumed with a warning, while a
// plain word or a lone "-" stops the parsing and is not counted. A short word is read letter by
// letter, so "-i=5" sets "ik" and warns about '=' and '5'.
INSTANTIATE_TEST_SUITE_P(
    Words, Getopt,
    ::testing::Values(
        GetoptCase{"long_with_value", {"--ik=23000", "w"}, &test_cmd, {{"ik", std::string("23000\0", 6)}}, 1, ""},
        GetoptCase{"long_without_value", {"--kill"}, &test_cmd, {{"kill", ""}}, 1, ""},
        GetoptCase{"long_empty_value", {"--ik="}, &test_cmd, {{"ik", std::string("\0", 1)}}, 1, ""},
        GetoptCase{"value_keeps_later_equals", {"--ik=a=b"}, &test_cmd, {{"ik", std::string("a=b\0", 4)}}, 1, ""},
        GetoptCase{"long_only_option", {"--long-only"}, &test_cmd, {{"long", ""}}, 1, ""},
        GetoptCase{"cluster", {"-re", "file"}, &test_cmd, {{"repeat", ""}, {"elapsed", ""}}, 1, ""},
        GetoptCase{"short_only_option", {"-s"}, &test_cmd, {{"short", ""}}, 1, ""},
        GetoptCase{"later_value_wins", {"--ik=1", "--ik=2"}, &test_cmd, {{"ik", std::string("2\0", 2)}}, 2, ""},
        GetoptCase{"lone_dash_stops", {"-r", "-", "-e"}, &test_cmd, {{"repeat", ""}}, 1, ""},
        GetoptCase{"word_stops", {"-r", "word", "-e"}, &test_cmd, {{"repeat", ""}}, 1, ""},
        GetoptCase{"no_words", {}, &test_cmd, {}, 0, ""},
        GetoptCase{"unknown_long_warns",
                   {"--foo=1", "-k"},
                   &test_cmd,
                   {{"kill", ""}},
                   2,
                   "`tcmd' doesn not take '--foo' option\n"},
        GetoptCase{"double_dash_is_an_unknown_long_option",
                   {"--", "-k"},
                   &test_cmd,
                   {{"kill", ""}},
                   2,
                   "`tcmd' doesn not take '--' option\n"},
        GetoptCase{"unknown_short_warns_per_letter",
                   {"-rxk"},
                   &test_cmd,
                   {{"repeat", ""}, {"kill", ""}},
                   1,
                   "`tcmd' doesn not take '-x' option\n"},
        GetoptCase{"short_form_takes_no_value", {"-i=5"}, &test_cmd, {{"ik", ""}},
                   1,
                   "`tcmd' doesn not take '-=' option\n"
                   "`tcmd' doesn not take '-5' option\n"},
        GetoptCase{"command_without_options",
                   {"--ik=1", "-r"},
                   &bare_cmd,
                   {},
                   2,
                   "`bare' doesn not take '--ik' option\n"
                   "`bare' doesn not take '-r' option\n"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace

// Reading options back: the value text of "--name=text", and the first of
// several options given, whatever their order on the line.
TEST(OptionValues, ValueAndFirstGiven)
{
    std::vector<const char *> words = {"--kill", "--ik=23000", "--repeat=", "-e"};
    unsigned carg = 0;
    dictionary *opts = cmd_getopt(&test_cmd, int(words.size()), words.data(), &carg);
    ASSERT_NE(opts, nullptr);
    EXPECT_STREQ(cmd_opt_value(opts, "ik"), "23000");
    EXPECT_EQ(cmd_opt_value(opts, "repeat"), nullptr); // empty value
    EXPECT_EQ(cmd_opt_value(opts, "kill"), nullptr);   // no value
    EXPECT_EQ(cmd_opt_value(opts, "long"), nullptr);   // not given

    // The order of this array decides, not that of the words: "long" was not given and is passed
    // over, then "ik" wins although "--kill" came first.
    const char *const order[] = {"long", "ik", "kill"};
    EXPECT_STREQ(cmd_first_opt(opts, order, 3), "ik");
    const char *const absent[] = {"long", "short"};
    EXPECT_EQ(cmd_first_opt(opts, absent, 2), nullptr);
    delete_dict(opts);
}
