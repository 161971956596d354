// Runs the real beamlo program: exit codes, output, the shell under a
// pseudo-terminal, scripts and the interrupt.
#include <read_fault.h>
#include <subprocess.h>
#include <temp_dir.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string kBeamlo = BEAMLO_PATH;

const std::string kCommandList = "Commands:\n"
                                 "  decode         Decode IR patterns using built in decoders\n"
                                 "  help           Show this help. Also try `help <command>`\n"
                                 "  listen         listens to incoming morvane report id\n"
                                 "  script         run a command script\n"
                                 "  sendir         Send a packet over the IR transmitter\n"
                                 "  shell          enter into shell mode\n"
                                 "  version        print the version\n";

ProcessResult beamlo(std::vector<std::string> args, const std::string &input = "",
                     const std::vector<std::string> &env = {})
{
    args.insert(args.begin(), kBeamlo);
    return run_process(kBeamlo, args, input, env);
}

// The version text, as `version' prints it.
std::string version_text()
{
    static const std::string text = [] {
        std::string out = beamlo({"version"}).out;
        return out.substr(0, out.size() - 1);
    }();
    return text;
}

std::string write_file(const TempDir &dir, const std::string &name, const std::string &text)
{
    std::string path = dir.file(name);
    std::ofstream(path) << text;
    return path;
}

// Runs the program through a link of the given name.
ProcessResult linked_as(const TempDir &dir, const std::string &name, std::vector<std::string> args)
{
    std::string link = dir.file(name);
    std::filesystem::create_symlink(kBeamlo, link);
    args.insert(args.begin(), link);
    return run_process(link, args);
}

// Makes a FIFO at path with the test as its writer (opened both ways, which
// does not wait for a reader): the writer's descriptor, or -1.
int fifo_with_writer(const std::string &path)
{
    return mkfifo(path.c_str(), 0600) == 0 ? open(path.c_str(), O_RDWR | O_CLOEXEC) : -1;
}

int count_of(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

TEST(Beamlo, VersionTextHasTheBuildForm)
{
    EXPECT_THAT(version_text(), testing::MatchesRegex("[0-9.]+-[0-9]+-g[0-9a-f]{7}\\+?"));
}

TEST(Beamlo, WithoutArgumentsPrintsVersionAndCommands)
{
    TempDir dir;
    for (ProcessResult r : {beamlo({}), linked_as(dir, "beamlo.exe", {})}) {
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, "Version: " + version_text() + "\n" + kCommandList);
        EXPECT_EQ(r.err, "");
    }
}

struct RunCase {
    const char *name;
    std::vector<std::string> args;
    int exit_code;
    std::string out; // "@V" stands for the version text
    std::string err; // a text the log must contain, or empty for no log at all
};

// Names the case in test output.
void PrintTo(const RunCase &c, std::ostream *os)
{
    *os << c.name;
}

std::string expand(std::string text)
{
    for (size_t at; (at = text.find("@V")) != std::string::npos;)
        text.replace(at, 2, version_text());
    return text;
}

const std::string kVersionHelp = "Help for `version' command:\n"
                                 "usage: version\n"
                                 "OPTIONS:\n"
                                 "  -p, --pretty         print version with context\n"
                                 "  -d, --date           print build date\n"
                                 "  -b, --branch         show the SCM branch\n";

class Runs : public ::testing::TestWithParam<RunCase> {};

TEST_P(Runs, CommandLine)
{
    const RunCase &c = GetParam();
    ProcessResult r = beamlo(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.out, expand(c.out));
    if (c.err.empty())
        EXPECT_EQ(r.err, "");
    else
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Beamlo, Runs,
    ::testing::Values(
        RunCase{"help", {"help"}, 0, kCommandList, ""},
        RunCase{"help_version", {"help", "version"}, 0, kVersionHelp, ""},
        RunCase{"help_consumes_the_rest", {"help", "version", "listen"}, 0, kVersionHelp, ""},
        RunCase{"two_commands", {"version", "help"}, 0, "@V\n" + kCommandList, ""},
        RunCase{"help_of_unknown_command", {"help", "nope"}, 1, "", "help: command `nope' not found.\n"},
        RunCase{"unknown_command", {"nope"}, 1, "", "[E] lib/libcmds/run.cpp run_cmds("},
        RunCase{"unknown_command_text", {"version", "nope"}, 1, "@V\n", "could not find command 'nope'\n"},
        RunCase{"version_pretty", {"version", "--pretty"}, 0, "Version: @V\n", ""},
        RunCase{"version_branch", {"version", "-b"}, 0, "@V (release)\n", ""},
        RunCase{"version_date_and_branch", {"version", "--date", "--branch"}, 0,
                "Build Date: 2023-10-15\nVersion:    @V (release)\n", ""},
        RunCase{"version_date_over_pretty", {"version", "-pd"}, 0, "Build Date: 2023-10-15\nVersion:    @V\n", ""},
        RunCase{"unknown_option_only_warns", {"version", "--foo=1", "-b"}, 0, "@V (release)\n",
                "`version' doesn not take '--foo' option\n"},
        RunCase{"options_only_after_the_command", {"version", "-", "-b"}, 1, "@V\n",
                "could not find command '-'\n"},
        RunCase{"script_without_file", {"script"}, 1, "", "script: no file specified\n"},
        RunCase{"script_missing_file", {"script", "/nonexistent/s"}, 1, "",
                "could not open script file: No such file or directory\n"},
        RunCase{"script_of_a_folder", {"script", "/"}, 1, "", "could not open script file: Is a directory\n"}),
    [](const auto &info) { return std::string(info.param.name); });

std::vector<std::string> words_of(const std::string &line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// Every example in a command's help ("  <command> --option...") names only
// options the command takes.
TEST(Beamlo, HelpExamplesUseKnownOptions)
{
    int examples = 0;
    std::istringstream list(kCommandList);
    for (std::string entry; std::getline(list, entry);) {
        if (entry.rfind("  ", 0) != 0)
            continue;
        const std::string name = words_of(entry).at(0);
        std::istringstream help(beamlo({"help", name}).out);
        for (std::string line; std::getline(help, line);) {
            if (line.rfind("  " + name + " ", 0) != 0)
                continue;
            examples++;
            ProcessResult r = beamlo(words_of(line));
            EXPECT_EQ(r.err.find("doesn not take"), std::string::npos) << line << "\n" << r.err;
            EXPECT_EQ(r.out.find("must specify an option"), std::string::npos) << line << "\n" << r.out;
        }
    }
    EXPECT_GT(examples, 0);
}

TEST(Beamlo, FailedCommandSkipsThePostCommandFunction)
{
    ProcessResult ok = beamlo({"version"}, "", {"DEBUG=true"});
    EXPECT_NE(ok.err.find("running post-command function 0\n"), std::string::npos) << ok.err;
    ProcessResult failed = beamlo({"nope"}, "", {"DEBUG=true"});
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_NE(failed.err.find("running pre-command function 0\n"), std::string::npos) << failed.err;
    EXPECT_EQ(failed.err.find("post-command"), std::string::npos) << failed.err;
}

TEST(Beamlo, DebugSetsTheLogLevel)
{
    ProcessResult verbose = beamlo({"version"}, "", {"DEBUG=true"});
    EXPECT_NE(verbose.err.find("[V] main("), std::string::npos) << verbose.err;
    EXPECT_NE(verbose.err.find("): Command: beamlo\n"), std::string::npos) << verbose.err;
    EXPECT_NE(verbose.err.find("[I] device not found\n"), std::string::npos) << verbose.err;
    // Any other value means warnings and errors only.
    ProcessResult quiet = beamlo({"version", "-x"}, "", {"DEBUG=1"});
    EXPECT_EQ(quiet.err.find("[I]"), std::string::npos) << quiet.err;
    EXPECT_NE(quiet.err.find("[W] "), std::string::npos) << quiet.err;
}

TEST(Beamlo, ALinkNamedAfterACommandRunsIt)
{
    TempDir dir;
    ProcessResult version = linked_as(dir, "version", {"-b"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, version_text() + " (release)\n");

    ProcessResult help = linked_as(dir, "help", {"version"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.out, kVersionHelp);

    // Only the first word is the command's.
    ProcessResult more = linked_as(dir, "script", {"-", "version"});
    EXPECT_EQ(more.exit_code, 0);
    EXPECT_EQ(more.out, "");

    ProcessResult unknown = linked_as(dir, "beamlo2", {});
    EXPECT_EQ(unknown.exit_code, 1);
    EXPECT_NE(unknown.err.find("could not find command 'beamlo2'\n"), std::string::npos) << unknown.err;
}

TEST(Beamlo, ScriptStopsAtTheFailingLine)
{
    TempDir dir;
    std::string path = write_file(dir, "s", "version\n# comment\nnope\nversion -b\n");
    ProcessResult r = beamlo({"script", path, "version", "-p"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, version_text() + "\n");
    EXPECT_NE(r.err.find("could not find command 'nope'\n"), std::string::npos) << r.err;
    // The tool's own log form: no source path.
    EXPECT_THAT(r.err, testing::ContainsRegex("\\[E\\] [a-z_]+\\([0-9]+\\): script: an error occured with line #3\n"));
}

TEST(Beamlo, ScriptRunsAndTheNextCommandFollows)
{
    TempDir dir;
    std::string path = write_file(dir, "s", "\n#version\nversion -b\r\nhelp version\n\n");
    ProcessResult r = beamlo({"script", path, "version", "-p"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, version_text() + " (release)\n" + kVersionHelp + "Version: " + version_text() + "\n");
    EXPECT_EQ(r.err, "");
}

// Lines of blanks and comments behind blanks are skipped like empty lines
// and comments.
TEST(Beamlo, ScriptSkipsBlankAndCommentLines)
{
    for (const char *line : {"", "  ", "\t", " \t ", "# note", "  # note", "\t#version", "#"}) {
        TempDir dir;
        ProcessResult r = beamlo({"script", write_file(dir, "s", "version\n" + std::string(line) + "\nversion -b\n")});
        EXPECT_EQ(r.exit_code, 0) << "'" << line << "'\n" << r.err;
        EXPECT_EQ(r.out, version_text() + "\n" + version_text() + " (release)\n") << "'" << line << "'";
        EXPECT_EQ(r.err, "") << "'" << line << "'";
    }
}

TEST(Beamlo, ScriptFromStandardInput)
{
    // The second script finds the input at its end; standard input stays usable.
    ProcessResult r = beamlo({"script", "-", "script", "-", "version", "-b"}, "version\n\nhelp version");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, version_text() + "\n" + kVersionHelp + version_text() + " (release)\n");
    EXPECT_EQ(r.err, "");
}

// A line over 1023 characters is skipped whole, from a file as from a pipe;
// one of exactly 1023 runs.
TEST(Beamlo, ScriptSkipsOverLongLines)
{
    const std::string blanks(1016, ' ');
    const struct {
        const char *name;
        std::string script;
        bool from_stdin;
        std::string out;
        const char *skipped; // the log line naming the skipped line, or null
    } cases[] = {
        {"tail_of_a_long_line", "version" + blanks + "help", false, "", "line #1"},
        {"long_line_from_a_pipe", "version -b\n" + std::string(3000, 'x') + "\nhelp version\n", true,
         version_text() + " (release)\n" + kVersionHelp, "line #2"},
        {"full_line_from_a_file", "version" + blanks + "\nversion -b\n", false,
         version_text() + "\n" + version_text() + " (release)\n", nullptr},
        {"full_line_from_a_pipe", "version" + blanks + "\r\nversion -b\n", true,
         version_text() + "\n" + version_text() + " (release)\n", nullptr},
    };
    for (const auto &c : cases) {
        TempDir dir;
        const std::string path = c.from_stdin ? "-" : write_file(dir, "s", c.script);
        ProcessResult r = beamlo({"script", path}, c.from_stdin ? c.script : "");
        // The rest runs, and a script that skipped a line fails.
        EXPECT_EQ(r.exit_code, c.skipped ? 1 : 0) << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
        if (c.skipped)
            EXPECT_THAT(r.err, testing::MatchesRegex("\\[E\\] [a-z_]+\\([0-9]+\\): script: " +
                                                     std::string(c.skipped) +
                                                     " longer than 1023 characters, skipped\n"))
                << c.name;
        else
            EXPECT_EQ(r.err, "") << c.name;
    }
}

// Words read from a script reach the log with their control bytes as \xNN.
TEST(Beamlo, ScriptTextInMessagesIsPrintable)
{
    const struct {
        std::string line;
        const char *message;
    } cases[] = {
        {"nope\x1b]0;title\x07", "could not find command 'nope\\x1B]0;title\\x07'\n"},
        {"version -\x1b", "`version' doesn not take '-\\x1B' option\n"},
        {"version --\x9b" "31m", "`version' doesn not take '--\\x9B31m' option\n"},
        {"help \x1b[2J", "help: command `\\x1B[2J' not found.\n"},
        {"version\\\x08", "invalid escape character: \\x08\n"},
    };
    for (const auto &c : cases) {
        TempDir dir;
        ProcessResult r = beamlo({"script", write_file(dir, "s", c.line + "\n")});
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.message << "\n" << r.err;
        EXPECT_EQ(std::count_if(r.err.begin(), r.err.end(),
                                [](char ch) { return (ch < 0x20 || ch > 0x7E) && ch != '\n'; }),
                  0)
            << r.err;
    }
}

// The name the program was started under reaches the log printable.
TEST(Beamlo, ProgramNameInMessagesIsPrintable)
{
    ProcessResult r = run_process(kBeamlo, {"beamlo\x1b[2J"}, "", {"DEBUG=true"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("): Command: beamlo\\x1B[2J\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
}

TEST(Beamlo, ScriptCannotRunItselfWithoutEnd)
{
    TempDir dir;
    std::string path = dir.file("loop");
    write_file(dir, "loop", "script " + path + "\n");
    ProcessResult r = beamlo({"script", path});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(count_of(r.err, "scripts nested too deeply\n"), 1) << r.err;
    EXPECT_EQ(count_of(r.err, "an error occured with line #1\n"), 16) << r.err;
}

TEST(Beamlo, ShellReadsLinesFromAPipe)
{
    ProcessResult r = beamlo({"shell", "version", "-b"}, "version\n\nnope\nhelp version\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find(version_text() + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(kVersionHelp), std::string::npos) << r.out;
    // The shell ends at the end of input with a line end; the next command runs.
    EXPECT_NE(r.out.find("beamlo.exe $ \n" + version_text() + " (release)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("could not find command 'nope'\n"), std::string::npos) << r.err;
}

// The shell without a terminal reads with the rules of scripts: a line
// holding a NUL byte or over 1023 characters is skipped whole with a message
// naming it, and the lines after it run; the shell itself does not fail.
TEST(Beamlo, ShellSkipsLinesAsScriptsDo)
{
    const struct {
        const char *name;
        std::string line;
        const char *message;
    } cases[] = {
        {"nul_byte", std::string("decode --time=9000,4500\0,560,560,560,1690", 41),
         "shell: line #1 holds a NUL byte, skipped\n"},
        {"over_long", "version -d" + std::string(1100, ' '),
         "shell: line #1 longer than 1023 characters, skipped\n"},
        {"over_long_nul_bytes", std::string(3000, '\0'),
         "shell: line #1 longer than 1023 characters, skipped\n"},
    };
    for (const auto &c : cases) {
        const ProcessResult r = beamlo({"shell"}, c.line + "\nversion -b\n");
        EXPECT_EQ(r.exit_code, 0) << c.name;
        EXPECT_THAT(r.err, testing::MatchesRegex("\\[E\\] shell_handler\\([0-9]+\\): " +
                                                 std::string(c.message)))
            << c.name;
        // Nothing of the skipped line ran or was echoed; the next line ran.
        EXPECT_EQ(r.out, "beamlo.exe $ \nbeamlo.exe $ version -b\n" + version_text() +
                             " (release)\nbeamlo.exe $ \n")
            << c.name;
    }
}

// Largest resident size, in kB, of the children reaped so far.
long children_max_rss_kb()
{
    rusage usage = {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

// A line without end (as /dev/zero gives) is read and dropped piece by
// piece, not kept: the shell's memory stays as it is for a short line.
TEST(Beamlo, ShellMemoryStaysBoundedByALineWithoutEnd)
{
    // The input is written by other programs: the test's own memory, which
    // a child has until it starts the program, stays small.
    const ProcessResult short_line =
        run_process("/bin/sh", {"sh", "-c", "printf 'version\\n' | exec \"$0\" shell", kBeamlo});
    ASSERT_EQ(short_line.exit_code, 0);
    const long small = children_max_rss_kb();
    const ProcessResult r = run_process(
        "/bin/sh", {"sh", "-c", "{ head -c 67108864 /dev/zero; printf '\\nversion -b\\n'; } | exec \"$0\" shell",
                    kBeamlo});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.signal, 0);
    EXPECT_THAT(r.out, testing::HasSubstr(version_text() + " (release)\n"));
    EXPECT_EQ(count_of(r.err, "line #1 longer than 1023 characters, skipped\n"), 1) << r.err.substr(0, 200);
    EXPECT_LT(children_max_rss_kb() - small, 16 << 10) << "kB";
}

// Readers of command lines nest up to one depth, shells as scripts: a line
// past it that would start another is refused with a message, and the
// reader that read it goes on; nothing runs out of stack.
TEST(Beamlo, ShellsAndScriptsNestUpToOneDepth)
{
    std::string shells, alternating;
    for (int i = 0; i < 1000; i++) {
        shells += "shell\n";
        alternating += i % 2 ? "script -\n" : "shell\n";
    }
    const struct {
        const char *name;
        std::vector<std::string> args;
        std::string input;
        std::vector<const char *> refused;
    } cases[] = {
        {"shells", {"shell"}, shells, {"shell"}},
        {"scripts_and_shells", {"script", "-"}, alternating, {"shell", "script"}},
    };
    for (const auto &c : cases) {
        const ProcessResult r = beamlo(c.args, c.input + "version -b\n");
        EXPECT_EQ(r.signal, 0) << c.name;
        EXPECT_EQ(r.exit_code, 0) << c.name << "\n" << r.err.substr(0, 2000);
        EXPECT_THAT(r.out, testing::HasSubstr(version_text() + " (release)\n")) << c.name;
        for (const char *command : c.refused)
            EXPECT_THAT(r.err, testing::HasSubstr(std::string(command) + ": scripts nested too deeply\n"))
                << c.name;
        // The first 16 readers ran; each line after them was refused.
        EXPECT_EQ(count_of(r.err, "nested too deeply\n"), 1000 - 15) << c.name;
    }
}

const std::vector<std::string> kTerminalEnv = {"TERM=dumb"};

TEST(BeamloTerminal, ShellTakesCommandsAndEndsAtEndOfInput)
{
    PtyProcess p(kBeamlo, {kBeamlo, "shell"}, kTerminalEnv);
    ASSERT_TRUE(p.read_until("beamlo.exe $ ")) << p.output();
    p.write("version -b\n");
    ASSERT_TRUE(p.read_until(version_text() + " (release)")) << p.output();
    ASSERT_TRUE(p.read_until("beamlo.exe $ ")) << p.output();
    // An error is shown and the prompt comes back.
    p.write("nope\n");
    ASSERT_TRUE(p.read_until("could not find command 'nope'")) << p.output();
    ASSERT_TRUE(p.read_until("beamlo.exe $ ")) << p.output();
    p.write("\x04");
    ProcessResult r = p.wait();
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out.find("Cleaning up"), std::string::npos) << r.out;
}

TEST(BeamloTerminal, InterruptInTheShellCleansUp)
{
    PtyProcess p(kBeamlo, {kBeamlo, "shell", "version"}, {"TERM=dumb", "DEBUG=true"});
    ASSERT_TRUE(p.read_until("beamlo.exe $ ")) << p.output();
    p.write("vers"); // a partial line is not run
    ASSERT_TRUE(p.read_until("vers")) << p.output();
    p.signal(SIGINT);
    ProcessResult r = p.wait();
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.out.find("\r\nCleaning up....\r\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("running post-command function 0"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("running command: vers"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("running command: version"), std::string::npos) << r.out;
}

TEST(BeamloTerminal, InterruptDuringAScriptOnStandardInput)
{
    PtyProcess p(kBeamlo, {kBeamlo, "script", "-", "version", "-b"}, {"TERM=dumb", "DEBUG=true"});
    ASSERT_TRUE(p.read_until("running command: script")) << p.output();
    p.signal(SIGINT);
    ProcessResult r = p.wait();
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.out.find("Cleaning up....\r\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("(release)"), std::string::npos) << r.out;
}

// At a terminal the message of a typed command starts right after the
// line typed: what line editing wrote to end it leaves no open line to end
// first, with or without its bracketed-paste sequences.
TEST(BeamloTerminal, TypedCommandsMessageFollowsItsLine)
{
    for (const char *term : {"TERM=dumb", "TERM=xterm"}) {
        PtyProcess p(kBeamlo, {kBeamlo, "shell"}, {term});
        ASSERT_TRUE(p.read_until("beamlo.exe $ ")) << p.output();
        p.write("decode --read=missing.csv\n");
        ASSERT_TRUE(p.read_until("could not open timing file")) << p.output();
        const std::string &out = p.output();
        const size_t typed = out.find("missing.csv\r\n");
        ASSERT_NE(typed, std::string::npos) << out;
        const std::string between = out.substr(typed, out.find("could not open") - typed);
        EXPECT_EQ(count_of(between, "\n"), 1) << term << "\n" << testing::PrintToString(between);
        ASSERT_TRUE(p.read_until("beamlo.exe $ ")) << p.output();
        p.write("\x04");
        EXPECT_EQ(p.wait().exit_code, 0) << term;
    }
}

// A FIFO by its path whose writer has not come yet: the reader waits where
// an interrupt ends the wait, and the program cleans up without an error.
TEST(Beamlo, InterruptWhileAFifoWaitsForItsWriter)
{
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ChildProcess child("/bin/sh",
                       {"sh", "-c", "exec \"$0\" decode --read=\"$1\" version 2>&1", kBeamlo, fifo},
                       {"DEBUG=true"});
    ASSERT_TRUE(child.read_until("running command: decode")) << child.output().out;
    child.signal(SIGINT);
    const ProcessResult r = child.wait();
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_THAT(r.out, testing::HasSubstr("\nCleaning up....\n")) << r.out;
    EXPECT_THAT(r.out, testing::Not(testing::HasSubstr("could not"))) << r.out;
}

// A reader of standard input stopped by Ctrl-C while a command of it runs
// takes no further line: with standard input a file, the lines after the
// interrupted one are left to the program that reads next.
TEST(Beamlo, InterruptedReaderLeavesTheNextLines)
{
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    // A writer that sends nothing: the decode line waits for its frames.
    const int writer = fifo_with_writer(fifo);
    ASSERT_GE(writer, 0);
    const std::string input = write_file(dir, "input", "decode --read=" + fifo + "\nversion -b\nthe next line\n");
    for (const std::vector<std::string> &reader : {std::vector<std::string>{"script", "-"},
                                                   std::vector<std::string>{"shell"}}) {
        std::vector<std::string> args = {"sh", "-c",
                                         "exec 3< \"$1\"; shift; \"$0\" \"$@\" <&3 2>&1 & echo \"pid $!\"; "
                                         "wait $!; echo \"status $?\"; cat <&3",
                                         kBeamlo, input};
        args.insert(args.end(), reader.begin(), reader.end());
        ChildProcess child("/bin/sh", args, {"DEBUG=true"});
        ASSERT_TRUE(child.read_until("running command: decode")) << child.output().out;
        const std::string &out = child.output().out;
        const size_t pid_at = out.find("pid ");
        ASSERT_NE(pid_at, std::string::npos) << out;
        kill(pid_t(std::stol(out.substr(pid_at + 4))), SIGINT);
        const ProcessResult r = child.wait();
        EXPECT_THAT(r.out, testing::HasSubstr("Cleaning up....\n")) << reader[0];
        EXPECT_THAT(r.out, testing::EndsWith("status 1\nversion -b\nthe next line\n")) << reader[0];
    }
    close(writer);
}

// Three lines whose reading fails with EIO after a number of bytes: the
// lines read whole run, the line the error cut short does not, the error is
// named with the file and the script fails. From a path and from standard
// input.
TEST(Beamlo, ScriptReadErrorFailsTheScript)
{
    const std::string line1 = "decode --time=9000,4500,560,560,560\n";
    const std::string line2 = "decode --time=9000,4500,560,560,1690,560,1690\n";
    const std::string text = line1 + line2 + "version\n";
    const struct {
        const char *name;
        size_t after; // bytes read before the error
        int frames;   // lines decoded
        const char *where;
    } cases[] = {
        {"at_the_start", 0, 0, ": Input/output error\n"},
        {"in_the_first_line", 10, 0, ": Input/output error\n"},
        {"between_lines", line1.size(), 1, " after line #1: Input/output error\n"},
        {"in_the_second_line", 52, 1, " after line #1: Input/output error\n"},
        {"before_the_last_line", line1.size() + line2.size(), 2, " after line #2: Input/output error\n"},
    };
    for (const bool from_stdin : {false, true}) {
        for (const auto &c : cases) {
            TempDir dir;
            const std::string path = std::filesystem::canonical(write_file(dir, "s", text)).string();
            const std::string word = from_stdin ? "-" : path;
            ProcessResult r = beamlo({"script", word, "version", "-b"}, from_stdin ? text : "",
                                     read_fault_env(word, c.after));
            const std::string label = std::string(c.name) + (from_stdin ? " stdin" : " path");
            EXPECT_EQ(r.exit_code, 1) << label;
            EXPECT_EQ(count_of(r.out, "++++\n"), c.frames) << label << "\n" << r.out;
            EXPECT_EQ(r.out.find(version_text()), std::string::npos) << label << "\n" << r.out;
            const std::string name = from_stdin ? "standard input" : path;
            EXPECT_NE(r.err.find("script: could not read " + name + c.where), std::string::npos)
                << label << "\n" << r.err;
            EXPECT_EQ(r.err.find("csv"), std::string::npos) << label << "\n" << r.err;
        }
    }
}

TEST(Beamlo, ScriptOfAnUnreadableFileFails)
{
    ProcessResult r = beamlo({"script", "/proc/self/mem", "version"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("script: could not read /proc/self/mem: Input/output error\n"), std::string::npos)
        << r.err;
    // A closed standard input is no empty script.
    ProcessResult closed = run_process("/bin/sh", {"sh", "-c", "exec \"$0\" script - version <&-", kBeamlo});
    EXPECT_EQ(closed.exit_code, 1);
    EXPECT_EQ(closed.out, "");
    EXPECT_NE(closed.err.find("script: could not read standard input: Bad file descriptor\n"),
              std::string::npos)
        << closed.err;
}

// The shell reads standard input too: a read error ends it with an error,
// not as the end of input; the lines read before it ran.
TEST(Beamlo, ShellReadErrorFails)
{
    ProcessResult closed = run_process("/bin/sh", {"sh", "-c", "exec \"$0\" shell version <&-", kBeamlo});
    EXPECT_EQ(closed.exit_code, 1);
    EXPECT_EQ(closed.out.find(version_text()), std::string::npos) << closed.out;
    EXPECT_NE(closed.err.find("shell: could not read standard input: Bad file descriptor\n"),
              std::string::npos)
        << closed.err;
    const std::string input = "version -b\nversion -d\n";
    ProcessResult r = beamlo({"shell", "version"}, input, read_fault_env("-", input.size() - 3));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find(version_text() + " (release)\n"), std::string::npos) << r.out;
    // The cut line "version " did not run.
    EXPECT_EQ(count_of(r.out, version_text()), 1) << r.out;
    EXPECT_THAT(r.err, testing::MatchesRegex("\\[E\\] shell_handler\\([0-9]+\\): shell: could not read "
                                             "standard input: Input/output error\n"));
}

// A read error that passes ends only the shell that met it: the shell it
// was started from reads on.
TEST(Beamlo, ReadErrorOfANestedShellIsItsOwn)
{
    const std::string input = "shell\nversion -b\nversion -d\n";
    const size_t before_the_error = std::string("shell\nversion -b\n").size();
    ProcessResult r = beamlo({"shell"}, input, read_fault_env("-", before_the_error, true));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("(release)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Build Date: "), std::string::npos) << r.out;
    EXPECT_EQ(count_of(r.err, "could not read standard input: Input/output error\n"), 1) << r.err;
}

// A writer that sends the next line only once the output of the one before
// has come: each line runs as soon as its line end is read, whatever the
// line end, on a pipe and on a terminal.
TEST(Beamlo, ScriptRunsEachLineAsItArrives)
{
    const struct {
        std::string line;
        std::string output;
    } steps[] = {
        {"version -b\r\n", " (release)"},
        {"version -d\n\r", "Build Date: "},
        {"version -p\r", "Version: "},
        {"\nhelp version\n", "OPTIONS:"},
    };
    ChildProcess pipe(kBeamlo, {kBeamlo, "script", "-"}, {}, "", true);
    for (const auto &step : steps) {
        pipe.write_input(step.line);
        EXPECT_TRUE(pipe.read_until(step.output)) << step.output << "\n" << pipe.output().out;
    }
    pipe.close_input();
    ProcessResult r = pipe.wait();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");

    PtyProcess terminal(kBeamlo, {kBeamlo, "script", "-"}, kTerminalEnv);
    terminal.write("version -b\n");
    EXPECT_TRUE(terminal.read_until("(release)")) << terminal.output();
    terminal.write("help version\n");
    EXPECT_TRUE(terminal.read_until("OPTIONS:")) << terminal.output();
    terminal.write("\x04");
    EXPECT_EQ(terminal.wait().exit_code, 0);
}

// A reader of standard input nested in a script of standard input goes on
// with the same stream: lines run in order and each by its own reader,
// however the writer's writes fall (all at once, line by line, split inside
// lines, byte by byte).
TEST(Beamlo, NestedReadersOfStandardInputShareIt)
{
    const struct {
        const char *name;
        std::string text;
        std::string out; // a regular expression
    } cases[] = {
        {"script_in_script", "script -\nversion -d\nversion -b\n",
         "Build Date: 2023-10-15\nVersion: +[^\n]+\n[^\n]+ \\(release\\)\n"},
        {"decode_in_script", "decode --read=/dev/stdin\n9000,4500,560\n9000,4500,560\n",
         "(.*\\+\\+\\+\\+\n\n){2}"},
    };
    using Pattern = std::vector<size_t>; // sizes of the writes; the rest follows
    const std::pair<const char *, Pattern> patterns[] = {
        {"at_once", {}}, {"lines", {9, 11}}, {"split", {3, 12, 5}}, {"bytes", Pattern(40, 1)}};
    for (const auto &c : cases) {
        for (const auto &[pattern, sizes] : patterns) {
            ChildProcess child(kBeamlo, {kBeamlo, "script", "-"}, {}, "", true);
            size_t at = 0;
            for (size_t size : sizes) {
                if (at >= c.text.size())
                    break;
                child.write_input(c.text.substr(at, size));
                at += size;
                usleep(5000);
            }
            child.write_input(c.text.substr(std::min(at, c.text.size())));
            child.close_input();
            const ProcessResult r = child.wait();
            EXPECT_EQ(r.exit_code, 0) << c.name << " " << pattern << "\n" << r.err;
            EXPECT_THAT(r.out, testing::MatchesRegex(c.out)) << c.name << " " << pattern;
            EXPECT_EQ(r.err, "") << c.name << " " << pattern;
        }
    }
}

// The shell runs inside a script of standard input: both read the one
// stream, so the shell goes on with the script's lines, in order, and the
// script reads on after it.
TEST(Beamlo, ShellRunsInsideAScriptOfStandardInput)
{
    ProcessResult in_script = beamlo({"script", "-"}, "version -d\nshell\nversion -b\n");
    EXPECT_EQ(in_script.exit_code, 0) << in_script.err;
    EXPECT_THAT(in_script.out, testing::MatchesRegex("Build Date: [^\n]*\n[^\n]*\nbeamlo.exe \\$ version -b\n"
                                                     "[^\n]* \\(release\\)\nbeamlo.exe \\$ \n"));
    EXPECT_EQ(in_script.err, "");
}

// Readers of standard input started from the shell read the lines after
// their own, and the shell goes on after the last line they took, also
// when one stops early.
TEST(Beamlo, ShellRunsReadersOfStandardInput)
{
    const struct {
        const char *name;
        std::string input;
        std::string out; // a regular expression
        int exit_code;
    } cases[] = {
        {"script", "script -\nversion -b\n", ".*\\(release\\)\n.*", 0},
        {"decode", "decode --read=/dev/stdin\n9000,4500,560,560\n", ".*\\+9000 -4500 \\+560 -560 \n.*\\+\\+\\+\\+\n.*", 0},
        {"script_stopped", "script -\nnope\nversion -b\n", ".*\\(release\\)\n.*", 0},
        {"scripts_in_turn", "script -\nversion -d\n", ".*Build Date: .*", 0},
    };
    for (const auto &c : cases) {
        ProcessResult r = beamlo({"shell"}, c.input);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.name << "\n" << r.err;
        EXPECT_THAT(r.out, testing::MatchesRegex(c.out)) << c.name;
        EXPECT_EQ(r.err.find("could not open"), std::string::npos) << c.name << "\n" << r.err;
        EXPECT_EQ(r.err.find("standard input"), std::string::npos) << c.name << "\n" << r.err;
    }
}

// At a terminal, ^D ends the reader that reads it; the one it was started
// from reads on: in the shell and in a script of standard input.
TEST(BeamloTerminal, EndOfInputEndsOnlyTheInnerReader)
{
    for (const char *outer : {"shell", "script"}) {
        std::vector<std::string> args = {kBeamlo, outer};
        if (std::string(outer) == "script")
            args.push_back("-");
        PtyProcess p(kBeamlo, args, kTerminalEnv);
        const bool shell = std::string(outer) == "shell";
        if (shell) {
            ASSERT_TRUE(p.read_until("beamlo.exe $ ")) << p.output();
        }
        p.write("script -\n");
        p.write("version -b\n");
        ASSERT_TRUE(p.read_until("(release)")) << outer << "\n" << p.output();
        p.write("\x04");
        if (shell) {
            ASSERT_TRUE(p.read_until("beamlo.exe $ ")) << p.output();
        }
        p.write("version -d\n");
        EXPECT_TRUE(p.read_until("Build Date: ")) << outer << "\n" << p.output();
        // Line editing takes ^D only once it reads again.
        if (shell) {
            ASSERT_TRUE(p.read_until("beamlo.exe $ ")) << p.output();
        }
        p.write("\x04");
        const ProcessResult r = p.wait();
        EXPECT_EQ(r.exit_code, 0) << outer << "\n" << r.out;
        EXPECT_EQ(r.out.find("could not"), std::string::npos) << r.out;
    }
}

// The shell at a terminal: `script -' and `decode --read=/dev/stdin' read
// the lines typed next, until ^D brings the prompt back.
TEST(BeamloTerminal, ShellRunsReadersOfTheTerminal)
{
    PtyProcess p(kBeamlo, {kBeamlo, "shell"}, kTerminalEnv);
    ASSERT_TRUE(p.read_until("beamlo.exe $ ")) << p.output();
    p.write("decode --read=/dev/stdin\n");
    p.write("9000,4500,560,560\n");
    ASSERT_TRUE(p.read_until("++++")) << p.output();
    p.write("\x04");
    ASSERT_TRUE(p.read_until("beamlo.exe $ ")) << p.output();
    p.write("version -b\n");
    EXPECT_TRUE(p.read_until("(release)")) << p.output();
    ASSERT_TRUE(p.read_until("beamlo.exe $ ")) << p.output();
    p.write("\x04");
    EXPECT_EQ(p.wait().exit_code, 0);
}

// Standard input, reached as a program in a shell line would, from a file.
ProcessResult with_input_file(const std::string &command, const std::string &input,
                              const std::vector<std::string> &words)
{
    std::vector<std::string> args = {"sh", "-c", command, kBeamlo, input};
    args.insert(args.end(), words.begin(), words.end());
    return run_process("/bin/sh", args);
}

int frames_in(const std::string &out)
{
    return count_of(out, "++++\n");
}

// A file named by its own path is read on its own, from its start, even
// when standard input is open on it; a path that names standard input
// itself goes on with standard input's lines.
TEST(Beamlo, AFileNamedByItsPathIsReadOnItsOwn)
{
    TempDir dir;
    const std::string frames = "9000,4500,560\n9000,2250,560\n9000,4500,560\n";
    const std::string csv = write_file(dir, "x.csv", frames);
    const std::string twice = write_file(dir, "twice", "decode --read=" + csv + "\ndecode --read=" + csv + "\n");
    ProcessResult r = with_input_file("exec \"$0\" script \"$2\" < \"$1\"", csv, {twice});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(frames_in(r.out), 6) << r.out;

    r = with_input_file("{ head -n1 >/dev/null; exec \"$0\" decode --read=\"$1\"; } < \"$1\"", csv, {});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(frames_in(r.out), 3) << r.out;

    std::filesystem::create_symlink("/dev/stdin", dir.file("input"));
    for (const std::string &name : {std::string("/dev/stdin"), std::string("/dev/fd/0"),
                                    std::string("/proc/self/fd/0"),
                                    std::string("/proc/thread-self/fd/0"), dir.file("input")}) {
        const std::string script = write_file(dir, "s", "decode --read=" + name + "\n" + frames);
        r = with_input_file("exec \"$0\" script - < \"$1\"", script, {});
        EXPECT_EQ(r.exit_code, 0) << name << "\n" << r.err;
        EXPECT_EQ(frames_in(r.out), 3) << name << "\n" << r.out;
        EXPECT_EQ(r.err, "") << name;
    }
}

// A FIFO that standard input is open on has one stream of bytes: named by
// its path inside a script of standard input, it goes on with the same lines.
TEST(Beamlo, AFifoOfStandardInputIsOneStream)
{
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    const int writer = fifo_with_writer(fifo);
    ASSERT_GE(writer, 0);
    ChildProcess child("/bin/sh", {"sh", "-c", "exec \"$0\" script - < \"$1\"", kBeamlo, fifo});
    const std::string text = "decode --read=" + fifo + "\n9000,4500,560\n9000,2250,560\n";
    ASSERT_EQ(write(writer, text.data(), text.size()), ssize_t(text.size()));
    EXPECT_TRUE(child.read_until("++++\n")) << child.output().out;
    EXPECT_TRUE(child.read_until("++++\n")) << child.output().out;
    close(writer);
    const ProcessResult r = child.wait();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(frames_in(r.out), 2) << r.out;
    EXPECT_EQ(r.err, "");
}

// Every registered command answers help.
TEST(Beamlo, EveryCommandHasHelp)
{
    std::istringstream list(beamlo({"help"}).out);
    std::string line;
    std::getline(list, line);
    int commands = 0;
    while (std::getline(list, line)) {
        std::string name = line.substr(2, line.find(' ', 2) - 2);
        ProcessResult r = beamlo({"help", name});
        EXPECT_EQ(r.exit_code, 0) << name;
        EXPECT_EQ(r.out.rfind("Help for `" + name + "' command:\nusage: " + name, 0), 0u) << r.out;
        commands++;
    }
    EXPECT_GE(commands, 4);
}

} // namespace
