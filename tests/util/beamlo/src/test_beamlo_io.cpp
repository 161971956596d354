// The real beamlo program and its standard streams: lost output fails,
// readers of standard input read it in blocks, messages name their own
// error and start a line, a FIFO by its path does not hang, closed
// descriptors stay closed to the commands.
#include <io_calls.h>
#include <write_count.h>
#include <subprocess.h>
#include <temp_dir.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

const std::string kBeamlo = BEAMLO_PATH;
const std::string kVirtual = BEAMLO_VIRTUAL_PATH;
const std::string kReceiver = "VYREL_VIRTUAL_RECEIVER=hid-fw,version=4.8.0";

std::string write_file(const TempDir &dir, const std::string &name, const std::string &text)
{
    const std::string path = dir.file(name);
    std::ofstream(path) << text;
    return path;
}

// Runs `command' with sh: "$0" is the program, "$1"... the words.
ProcessResult sh(const std::string &command, const std::string &program,
                 const std::vector<std::string> &words = {}, const std::string &input = "",
                 const std::vector<std::string> &env = {})
{
    std::vector<std::string> args = {"sh", "-c", command, program};
    args.insert(args.end(), words.begin(), words.end());
    return run_process("/bin/sh", args, input, env);
}

int frames_in(const std::string &out)
{
    int n = 0;
    for (size_t at = out.find("++++\n"); at != std::string::npos; at = out.find("++++\n", at + 1))
        n++;
    return n;
}

// "9000,4500,560,560" lines: short NEC-like frames that decode quickly.
std::string frame_lines(int count)
{
    std::string text;
    for (int i = 0; i < count; i++)
        text += "9000,4500,560,560\n";
    return text;
}

const std::string kPronto = "--pronto=0000,006D,0002,0000,0156,00AB,0015,0E4A";

struct LostOutputCase {
    const char *name;
    std::string program;
    std::vector<std::string> words; // "@F" stands for a file of two frames
    std::string input;
    std::string receiver; // environment entry, or empty
};

// Whatever a command prints, a standard output that takes nothing (a full
// device, a closed descriptor) fails the program with the write's error.
TEST(BeamloOutput, LostOutputFailsEveryCommand)
{
    TempDir dir;
    const std::string frames = write_file(dir, "f.csv", frame_lines(2));
    const std::string script = write_file(dir, "s", "version\n");
    const LostOutputCase cases[] = {
        {"decode_read", kBeamlo, {"decode", "--read=" + frames}, "", ""},
        {"decode_time", kBeamlo, {"decode", "--time=9000,4500,560,560"}, "", ""},
        {"decode_raw", kBeamlo, {"decode", "--raw=+9000,-4500,+560"}, "", ""},
        {"decode_pronto", kBeamlo, {"decode", kPronto}, "", ""},
        {"version", kBeamlo, {"version"}, "", ""},
        {"help", kBeamlo, {"help"}, "", ""},
        {"no_arguments", kBeamlo, {}, "", ""},
        {"script", kBeamlo, {"script", script}, "", ""},
        {"shell", kBeamlo, {"shell"}, "version\n", ""},
        {"sendir", kVirtual, {"sendir", "--raw=+9000,-4500,+560"}, "", kReceiver},
    };
    const struct {
        const char *redirect;
        const char *error;
    } outputs[] = {{"> /dev/full", "No space left on device"}, {">&-", "Bad file descriptor"}};
    for (const auto &c : cases) {
        for (const auto &o : outputs) {
            std::vector<std::string> env;
            if (!c.receiver.empty())
                env.push_back(c.receiver);
            const ProcessResult r = sh("exec \"$0\" \"$@\" " + std::string(o.redirect), c.program,
                                       c.words, c.input, env);
            const std::string label = std::string(c.name) + " " + o.redirect;
            EXPECT_EQ(r.exit_code, 1) << label << "\n" << r.err;
            EXPECT_THAT(r.err, testing::HasSubstr(std::string("could not write standard output: ") +
                                                  o.error + "\n"))
                << label;
        }
    }
}

// Runs the program ("$0") with its words ("$@") into sh's redirection or
// pipe `into', SIGPIPE ignored when asked (as a service manager may start
// it), and returns the run with the program's own exit status in exit_code.
ProcessResult into(const std::string &into, bool ignore_sigpipe, const std::string &program,
                   const std::vector<std::string> &words, const std::vector<std::string> &env)
{
    const std::string trap = ignore_sigpipe ? "trap '' PIPE; " : "";
    ProcessResult r = sh(trap + "{ \"$0\" \"$@\" " + (into[0] == '>' ? into : "") +
                             "; echo \"status $?\" >&2; } " + (into[0] == '|' ? into : ""),
                         program, words, "", env);
    const size_t at = r.err.rfind("status ");
    r.exit_code = at == std::string::npos ? -1 : std::stoi(r.err.substr(at + 7));
    return r;
}

// The loops that only print results end on their own, without an
// interrupt, once their results cannot be written. Where a write fails (a
// full device; a pipe without reader while SIGPIPE is ignored) they stop at
// once with the message and status 1: listen and decode --listen while
// frames come, listen with none coming. A reader that has what it wanted
// (head) ends them as SIGPIPE ends a filter in a pipeline: quietly, status
// 141. Found gone before a write, the receiver is put back first (the
// post-command function closes it); a write that meets it (decode --listen
// writes a frame's results in several) ends the program by SIGPIPE itself.
TEST(BeamloOutput, LostOutputEndsAResultsLoopAtOnce)
{
    TempDir dir;
    const std::string frames = write_file(dir, "ir", frame_lines(2));
    const std::string playing = kReceiver + ",ir=" + frames + ",irgap=50";
    const std::string looping = kReceiver + ",ir=" + frames + ",irgap=200,irloop=1";
    const struct {
        const char *name;
        std::vector<std::string> words;
        std::string receiver;
        const char *into;
        bool ignore_sigpipe;
        const char *error; // null: quiet, by SIGPIPE
        const char *first_line; // what head read
        bool put_back;          // the reader was found gone before a write
    } cases[] = {
        {"listen_full", {"listen", "-c"}, playing, "> /dev/full", false, "No space left on device",
         "", false},
        {"decode_listen_full", {"decode", "--listen"}, playing, "> /dev/full", false,
         "No space left on device", "", false},
        {"listen_closed_pipe", {"listen", "-c"}, playing, "| true", true, "Broken pipe", "", false},
        {"listen_no_frames_closed_pipe_sigpipe_ignored", {"listen"}, kReceiver, "| true", true,
         "Broken pipe", "", false},
        {"listen_head", {"listen", "-c"}, looping, "| head -1", false, nullptr,
         "9000,4500,560,560\n", true},
        {"decode_listen_head", {"decode", "--listen"}, looping, "| head -1", false, nullptr,
         "RAW:    +9000 -4500 +560 -560 \n", false},
        {"listen_no_frames_closed_pipe", {"listen", "-r"}, kReceiver, "| true", false, nullptr, "",
         true},
    };
    for (const auto &c : cases) {
        const ProcessResult r =
            into(c.into, c.ignore_sigpipe, kVirtual, c.words, {c.receiver, "DEBUG=true"});
        EXPECT_EQ(r.exit_code, c.error ? 1 : 128 + SIGPIPE) << c.name << "\n" << r.err;
        if (c.error) {
            EXPECT_THAT(r.err, testing::HasSubstr(std::string("could not write standard output: ") +
                                                  c.error + "\n"))
                << c.name;
        } else {
            EXPECT_EQ(r.out, c.first_line) << c.name;
            EXPECT_THAT(r.err, testing::Not(testing::HasSubstr("could not write standard output")))
                << c.name;
        }
        EXPECT_THAT(r.err, testing::Not(testing::HasSubstr("Cleaning up"))) << c.name;
        if (c.put_back) {
            EXPECT_THAT(r.err, testing::HasSubstr("closing serial device")) << c.name << ": put back";
        }
    }
}

// A NEC frame (bytes 04 FB 08 F7), which every decoder takes without a
// message: standard error has no write of its own.
std::string nec_line()
{
    std::string line = "9000,4500";
    for (const unsigned byte : {0x04u, 0xFBu, 0x08u, 0xF7u})
        for (int bit = 0; bit < 8; bit++)
            line += (byte >> bit & 1) ? ",560,1690" : ",560,560";
    return line + ",560\n";
}

// decode --read stops at the first block of results it cannot write: a few
// writes in all, where reading on tries one for every block.
TEST(BeamloOutput, LostOutputEndsDecodeReadAtOnce)
{
    TempDir dir;
    std::string text;
    for (int i = 0; i < 20000; i++)
        text += nec_line();
    const std::string frames = write_file(dir, "f.csv", text);
    const struct {
        const char *into;
        const char *error;
    } cases[] = {
        {"> /dev/full", "No space left on device"},
        {"| head -c 1 > /dev/null", "Broken pipe"},
    };
    for (const auto &c : cases) {
        const std::string count = dir.file("writes");
        // Only the program's writes are counted.
        std::vector<std::string> words = write_count_env(count);
        words.insert(words.begin(), "env");
        words.push_back(kBeamlo);
        words.push_back("decode");
        words.push_back("--read=" + frames);
        const ProcessResult r = into(c.into, true, words[0], {words.begin() + 1, words.end()}, {});
        EXPECT_EQ(r.exit_code, 1) << c.into << "\n" << r.err;
        EXPECT_THAT(r.err, testing::HasSubstr(std::string("could not write standard output: ") +
                                              c.error + "\n"))
            << c.into;
        size_t writes = 0;
        std::ifstream(count) >> writes;
        // 20,000 frames are some 2,700 blocks of results; a pipe holds 8.
        EXPECT_GT(writes, 0u) << c.into;
        EXPECT_LT(writes, 30u) << c.into;
    }
}

// Results that were written end with status 0 and no message.
TEST(BeamloOutput, WrittenOutputSaysNothing)
{
    const ProcessResult r = run_process(kBeamlo, {kBeamlo, "decode", "--time=9000,4500,560,560"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(frames_in(r.out), 1);
    EXPECT_THAT(r.err, testing::Not(testing::HasSubstr("standard output")));
}

// A message names the error of what failed, not that of the flush of
// standard output before it.
TEST(BeamloOutput, MessageNamesItsOwnError)
{
    TempDir dir;
    const std::string missing = dir.file("missing.csv");
    const struct {
        std::vector<std::string> words;
        std::string message;
    } cases[] = {
        {{"decode", "--time=9000,4500,560,560", "decode", "--read=" + missing},
         "could not open timing file: " + missing + ": No such file or directory\n"},
        {{"decode", "--time=9000,4500,560,560", "script", missing},
         "could not open script file: No such file or directory\n"},
    };
    for (const auto &c : cases) {
        for (const char *redirect : {">&-", "> /dev/full"}) {
            const ProcessResult r = sh("exec \"$0\" \"$@\" " + std::string(redirect), kBeamlo, c.words);
            EXPECT_EQ(r.exit_code, 1) << redirect;
            EXPECT_THAT(r.err, testing::HasSubstr(c.message)) << redirect;
        }
    }
}

// Every message of a log that takes both streams starts a line, also after
// progress text that waits for its outcome; the results alone stay as they
// were.
TEST(BeamloOutput, MessagesStartALineInOneLog)
{
    const struct {
        const char *refused;
        std::vector<std::string> words;
        std::string out; // standard output alone
    } cases[] = {
        {"irtranskil", {"sendir", "--kill"}, "Killing IR transmitter....Error\nDone!\n"},
        {"irtranset", {"sendir", "--csv=9000,4500,560"}, "Transmitting IR Pattern...Done!\n"},
    };
    for (const auto &c : cases) {
        const std::vector<std::string> env = {kReceiver + ",refuse=" + c.refused};
        const ProcessResult log = sh("exec \"$0\" \"$@\" 2>&1", kVirtual, c.words, "", env);
        EXPECT_EQ(log.exit_code, 1) << c.refused;
        EXPECT_THAT(log.out, testing::HasSubstr("\n[E] _dev_send_cmd(")) << c.refused;
        EXPECT_THAT(log.out, testing::Not(testing::ContainsRegex("[^\n]\\[E\\]"))) << log.out;
        const ProcessResult apart = run_process(kVirtual, [&] {
            std::vector<std::string> args = {kVirtual};
            args.insert(args.end(), c.words.begin(), c.words.end());
            return args;
        }(), "", env);
        EXPECT_EQ(apart.out, c.out) << c.refused;
    }
}

// The FIFO standard input is open on, named by its path once its writer has
// finished: its lines are read, the program does not wait for a writer.
TEST(BeamloInput, FifoOfStandardInputByPathAfterItsWriter)
{
    TempDir dir;
    const std::string fifo = dir.file("ff");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string script = write_file(dir, "s", "decode --read=" + fifo + "\n");
    const struct {
        const char *name;
        std::string command;
    } cases[] = {
        {"decode", "exec timeout 10 \"$0\" decode --read=\"$1\""},
        {"script", "exec timeout 10 \"$0\" script \"$2\""},
    };
    for (const auto &c : cases) {
        // The writer's open waits for the reader, standard input below; the
        // program starts once the writer is gone.
        const ProcessResult r =
            sh("(printf '9000,4500,560,560\\n' > \"$1\") & { wait; " + c.command + "; } < \"$1\"",
               kBeamlo, {fifo, script});
        EXPECT_EQ(r.exit_code, 0) << c.name << "\n" << r.err;
        EXPECT_EQ(frames_in(r.out), 1) << c.name << "\n" << r.out;
    }
}

// Reads of standard input under the shell, nested readers included, come
// in blocks: from a pipe and from a file, a few hundred lines cost a few
// reads, and every line is decoded.
TEST(BeamloInput, ReadersInTheShellReadBlocks)
{
    TempDir dir;
    const int lines = 400;
    std::string script_lines;
    for (int i = 0; i < lines; i++)
        script_lines += "decode --time=9000,4500,560,560\n";
    const struct {
        const char *name;
        std::string input;
    } cases[] = {
        {"decode", "decode --read=/dev/stdin\n" + frame_lines(lines)},
        {"script", "script -\n" + script_lines},
        {"shell", script_lines},
    };
    for (const auto &c : cases) {
        const std::string input = write_file(dir, "input", c.input);
        const std::string calls = dir.file("calls");
        for (const bool from_file : {false, true}) {
            const ProcessResult r =
                from_file ? sh("exec \"$0\" shell < \"$1\"", kBeamlo, {input}, "", io_calls_env(calls))
                          : run_process(kBeamlo, {kBeamlo, "shell"}, c.input, io_calls_env(calls));
            const std::string label = std::string(c.name) + (from_file ? " file" : " pipe");
            EXPECT_EQ(r.exit_code, 0) << label << "\n" << r.err;
            EXPECT_EQ(frames_in(r.out), lines) << label;
            // The input is about 13 kB; a read per byte would be thousands.
            EXPECT_LT(io_calls_of(calls).reads, 200u) << label;
        }
    }
}

// A `script -' that stops early leaves the rest of standard input to who
// reads it next: the shell it runs in, or the program after beamlo when
// standard input is a file.
TEST(BeamloInput, ScriptThatStopsEarlyLeavesTheNextLine)
{
    TempDir dir;
    const std::string in_shell = write_file(dir, "in_shell", "script -\nnope\nversion -b\n");
    for (const char *command : {"cat \"$1\" | \"$0\" shell", "exec \"$0\" shell < \"$1\""}) {
        const ProcessResult r = sh(command, kBeamlo, {in_shell});
        EXPECT_EQ(r.exit_code, 0) << command << "\n" << r.err;
        EXPECT_THAT(r.out, testing::HasSubstr("(release)\n")) << command;
    }
    const std::string after = write_file(dir, "after", "version\nnope\nthe next line\nand more\n");
    const ProcessResult r = sh("{ \"$0\" script - >/dev/null; cat; } < \"$1\"", kBeamlo, {after});
    EXPECT_EQ(r.out, "the next line\nand more\n");
    // A line end pair counts whole: "\r\n" leaves no empty line behind.
    const std::string crlf = write_file(dir, "crlf", "nope\r\nthe next line\r\n");
    const ProcessResult pair = sh("{ \"$0\" script - >/dev/null; cat; } < \"$1\"", kBeamlo, {crlf});
    EXPECT_EQ(pair.out, "the next line\r\n");
}

// Descriptors closed at start stay closed to the commands: with standard
// input closed the script's own file is not read as standard input.
TEST(BeamloInput, ClosedStandardInputIsNoFile)
{
    TempDir dir;
    const std::string script = write_file(dir, "s", "decode --read=/dev/stdin\n9000,4500,560,560\n");
    const ProcessResult r = sh("exec \"$0\" script \"$1\" <&-", kBeamlo, {script});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(frames_in(r.out), 0) << r.out;
    EXPECT_THAT(r.err, testing::HasSubstr("could not read /dev/stdin: Bad file descriptor\n"));
}

} // namespace
