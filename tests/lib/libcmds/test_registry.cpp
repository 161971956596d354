/*
 * Adds four small commands to the command registry and checks how words and lines are turned into
 * handler calls. The handlers write their name and arguments into one shared vector, so a test
 * compares what ran, in what order and with which words. The word sequences go through run_cmds,
 * single lines through run_cmd_line, and the help texts come from calling the help handler
 * directly. Since the vector and the registry outlive a test, the vector is cleared before the
 * commands run, and a test that adds a command takes it out again.
 */
#include <cmds.h>
#include <dict.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Every call of the test commands, as "name:word,word".
std::vector<std::string> calls;

// Joins the arguments with commas after the command name: eat1 called with w and zzrec becomes
// "eat1:w,zzrec", and a call without arguments keeps the bare colon, as in "zzrec:".
void record_call(const cmd *c, int argc, const char **argv)
{
    std::string s = std::string(c->name) + ":";
    for (int i = 0; i < argc; i++)
        s += (i ? "," : "") + std::string(argv[i]);
    calls.push_back(s);
}

// Returning 0 tells the runner that no argument was used up, so the word after the command and its
// options is taken as the next command.
int rec_handler(int argc, const char **argv, const cmd *c, void *, dictionary *)
{
    record_call(c, argc, argv);
    return 0;
}

// Returning 1 claims one argument, which the runner then skips: after "eat1 w" the next command is
// looked for behind w.
int eat1_handler(int argc, const char **argv, const cmd *c, void *, dictionary *)
{
    record_call(c, argc, argv);
    return 1;
}

// A negative return ends the sequence. It is recorded first, so the failed call still shows up in
// the expected calls.
int fail_handler(int argc, const char **argv, const cmd *c, void *, dictionary *)
{
    record_call(c, argc, argv);
    return -1;
}

// The empty last entry ends the table, as a command holds just a pointer to it and no length. An
// option lacking one of its two forms has 0 for the letter or nullptr for the long name.
const cmd_opt rec_options[] = {
    {"kill", "stop the transmitter", 'k', "kill"},
    {"quiet", "short only", 'q', nullptr},
    {"verbose-output", "long only", 0, "verbose-output"},
    {},
};

// Registered out of order on purpose.
const cmd cmd_entry_zzrec = {"zzrec", rec_handler, "records", "usage: zzrec", nullptr, rec_options};
const cmd cmd_entry_eat1 = {"eat1", eat1_handler, "eats one word", "usage: eat1", nullptr, nullptr};
const cmd cmd_entry_fail = {"fail", fail_handler, "fails", "usage: fail", nullptr, nullptr};
// Its 16 characters exceed the 14 columns that the help list pads names to.
const cmd cmd_entry_a_very_long_name = {"a_very_long_name", rec_handler, "long", "", nullptr, nullptr};

} // namespace

// This order is neither the sorted one nor its reverse, so plain appending or prepending would
// both fail KeepsCommandsInNameOrder.
REGISTER_CMD(zzrec)
REGISTER_CMD(eat1)
REGISTER_CMD(fail)
REGISTER_CMD(a_very_long_name)

namespace {

std::vector<std::string> registry_names()
{
    std::vector<std::string> names;
    // The list is circular and registered_cmds is its head, not a command, so the walk ends on
    // coming back to it. The cast in the body relies on the node being the first member of
    // cmd_mgr.
    for (const list_head *n = registered_cmds.next; n != &registered_cmds; n = n->next)
        names.push_back(reinterpret_cast<const cmd_mgr *>(n)->cmd->name);
    return names;
}

class Registry : public ::testing::Test {
protected:
    void SetUp() override { calls.clear(); }
};

TEST_F(Registry, KeepsCommandsInNameOrder)
{
    EXPECT_EQ(registry_names(), (std::vector<std::string>{"a_very_long_name", "eat1", "fail", "help", "zzrec"}));
}

TEST_F(Registry, ASecondCommandOfAnExistingNameIsFoundFirst)
{
    static const cmd second = {"fail", rec_handler, "second", "", nullptr, nullptr};
    // Registration links this very node into the list, so it needs storage that lasts as long as
    // it is linked.
    static cmd_mgr mgr = {{nullptr, nullptr}, &second};
    _register_cmd(&mgr);
    EXPECT_EQ(find_cmd("fail"), &second);
    // Take it out again for the other tests.
    mgr.node.prev->next = mgr.node.next;
    // Second half of the unlinking: both neighbours must skip the node, or walks would still meet
    // it. Left in the list, "fail" would run rec_handler and the failure cases would no longer
    // fail.
    mgr.node.next->prev = mgr.node.prev;
    EXPECT_EQ(find_cmd("fail"), &cmd_entry_fail);
}

struct RunCase {
    const char *name;
    std::vector<const char *> argv;
    // 0 after a full run, -40 for an unknown name, or the position reached when a handler fails.
    int result;
    std::vector<std::string> calls;
};

// Names the case in test output.
void PrintTo(const RunCase &c, std::ostream *os)
{
    *os << c.name;
}

class RunCmds : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunCmds, RunsCommandsInSequence)
{
    // This fixture has no SetUp, so the calls of the previous case are dropped here.
    calls.clear();
    const RunCase &c = GetParam();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The case is const, so its data() yields pointers that may not be changed, and the cast
    // restores the type run_cmds takes.
    int result = run_cmds(static_cast<int>(c.argv.size()), const_cast<const char **>(c.argv.data()), nullptr);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(calls, c.calls);
}

// In the first case zzrec sees three words and uses none, eat1 at index 1 uses w, and the last
// zzrec at index 3 sees nothing. In failure_returns_position_after_options, fail is at index 1 and
// -k at 2, so the result is 3, the index of x.
INSTANTIATE_TEST_SUITE_P(
    Sequences, RunCmds,
    ::testing::Values(
        RunCase{"next_word_after_consumed_ones", {"zzrec", "eat1", "w", "zzrec"}, 0,
                {"zzrec:eat1,w,zzrec", "eat1:w,zzrec", "zzrec:"}},
        RunCase{"options_are_skipped", {"zzrec", "-k", "--kill", "eat1", "w"}, 0, {"zzrec:eat1,w", "eat1:w"}},
        RunCase{"unknown_command", {"zzrec", "nope", "zzrec"}, -40, {"zzrec:nope,zzrec"}},
        RunCase{"failure_returns_position_after_options", {"zzrec", "fail", "-k", "x"}, 3,
                {"zzrec:fail,-k,x", "fail:x"}},
        RunCase{"failure_of_first_command", {"fail"}, 1, {"fail:"}},
        RunCase{"help_consumes_everything", {"help", "zzrec", "zzrec"}, 0, {}},
        RunCase{"lone_dash_is_a_word", {"eat1", "-", "zzrec"}, 0, {"eat1:-,zzrec", "zzrec:"}},
        RunCase{"nothing", {}, 0, {}}),
    [](const auto &info) { return std::string(info.param.name); });

struct LineCase {
    const char *name;
    std::string line;
    int result;
    std::vector<std::string> calls;
    std::string log; // a text the log must contain
};

// Names the case in test output.
void PrintTo(const LineCase &c, std::ostream *os)
{
    *os << c.name;
}

class RunCmdLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(RunCmdLine, RunsOneCommand)
{
    calls.clear();
    const LineCase &c = GetParam();
    testing::internal::CaptureStderr();
    int result = run_cmd_line(c.line.c_str(), nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(calls, c.calls);
    EXPECT_NE(err.find(c.log), std::string::npos) << err;
}

// In escaped_words the option is dropped and the escaped blank joins a and b. The words left over
// are not looked up as commands, unlike in run_cmds, where "a b" would be the next one and give
// -40.
INSTANTIATE_TEST_SUITE_P(
    Lines, RunCmdLine,
    ::testing::Values(
        LineCase{"escaped_words", "zzrec -k a\\ b c", 0, {"zzrec:a b,c"}, ""},
        LineCase{"consumed_words_are_not_run", "eat1 zzrec", 0, {"eat1:zzrec"}, ""},
        LineCase{"failure_gives_one", "fail x", 1, {"fail:x"}, ""},
        LineCase{"unknown", "nope", -40, {}, "could not find command 'nope'\n"},
        LineCase{"empty", "", -22, {}, "command line empty\n"},
        LineCase{"blank", " \t", -22, {}, "command line empty\n"}),
    [](const auto &info) { return std::string(info.param.name); });

// Takes the words by value, so data() gives a pointer that fits the handler without a cast.
std::string captured_help(std::vector<const char *> words, int *result)
{
    testing::internal::CaptureStdout();
    *result = help(static_cast<int>(words.size()), words.data(), find_cmd("help"), nullptr, nullptr);
    return testing::internal::GetCapturedStdout();
}

// A name is padded to 14 and followed by one blank, so eat1 has 11 blanks behind it. The
// 16-character name is not cut and still gets its blank.
TEST(Help, ListsCommandsPaddedToFourteen)
{
    int result = -9;
    std::string out = captured_help({}, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, "Commands:\n"
                   "  a_very_long_name long\n"
                   "  eat1           eats one word\n"
                   "  fail           fails\n"
                   "  help           Show this help. Also try `help <command>`\n"
                   "  zzrec          records\n");
}

TEST(Help, ShowsOneCommandWithItsOptions)
{
    int result = -9;
    std::string out = captured_help({"zzrec", "eat1"}, &result);
    // Both words count as used although just the first is explained. That is why "help zzrec
    // zzrec" runs no zzrec in the sequence cases.
    EXPECT_EQ(result, 2);
    EXPECT_EQ(out, "Help for `zzrec' command:\n"
                   "usage: zzrec\n"
                   "OPTIONS:\n"
                   "  -k, --kill           stop the transmitter\n"
                   "  -q                   short only\n"
                   "  --verbose-output     long only\n");
}

TEST(Help, CommandWithoutOptions)
{
    int result = -9;
    EXPECT_EQ(captured_help({"help"}, &result),
              "Help for `help' command:\n"
              "usage: help [command]\n"
              "  `help' with no arguments will show a list of all commands.\n"
              "  `help <command>' will show a detailed help for `command'\n");
    EXPECT_EQ(result, 1);
}

TEST(Help, UnknownCommandFails)
{
    // Starts at 0 so that the -1 must come from the handler.
    int result = 0;
    testing::internal::CaptureStderr();
    std::string out = captured_help({"nope"}, &result);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(out, "");
    // rfind with position 0 tests for a prefix. The text between the two checked parts is left
    // open.
    EXPECT_EQ(err.rfind("[E] lib/libcmds/help.cpp help(", 0), 0u) << err;
    EXPECT_NE(err.find("): help: command `nope' not found.\n"), std::string::npos) << err;
}

} // namespace
