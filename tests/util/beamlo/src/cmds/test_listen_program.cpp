// beamlo-virtual listen run as a program: the printers on frames of a file,
// the exit codes, the interrupt, a reconnection and the CPU it takes.
#include "frame_file_program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string kProgram = BEAMLO_VIRTUAL_PATH;

std::vector<std::string> receiver_env(const char *receiver)
{
    std::vector<std::string> env = {"DEBUG=true"};
    if (receiver)
        env.push_back(std::string("VYREL_VIRTUAL_RECEIVER=") + receiver);
    return env;
}

// Two frames, 45 and 7 ms after the ones before them.
const char *const kFrames = "45 ms\n9045,4456,610\n7 ms\n560,560\n";

struct FormatCase {
    const char *name;
    std::vector<std::string> args;
    std::string frame_out;
};

void PrintTo(const FormatCase &c, std::ostream *os)
{
    *os << c.name;
}

class ListenFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ListenFormats, PrintsEachFrame)
{
    const FormatCase &c = GetParam();
    std::vector<std::string> args = {"listen"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    FrameFileProgram program(args, "hid-fw,ir={frames},irgap=100", kFrames);
    const ProcessResult r = program.interrupt_after(c.frame_out);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.out, c.frame_out + kInterruptEnding) << r.err;
}

const FormatCase kFormats[] = {
    {"Default", {}, "+9045 -4456 +610 \n+560 -560 \n"},
    {"Distance", {"-d"}, "+9045 -4456 +610 \n+560 -560 \n"},
    {"Raw", {"--raw"}, "+9045 -4456 +610 \n+560 -560 \n"},
    {"RawElapsed", {"-re"}, "+45000\n+9045 -4456 +610 \n+7000\n+560 -560 \n"},
    {"RawWinsOverPronto", {"-rp"}, "+9045 -4456 +610 \n+560 -560 \n"},
    {"Comma", {"-c"}, "9045,4456,610\n560,560\n"},
    {"CommaElapsed", {"-e", "-c"}, "45 ms\n9045,4456,610\n7 ms\n560,560\n"},
    {"Analysir", {"--analysir"}, "0,9045, 4456, 610\n0,560, 560\n"},
    {"AnalysirElapsed", {"-ae"}, ":e:45\n0,9045, 4456, 610\n:e:7\n0,560, 560\n"},
    // The Pronto printer prints no elapsed line; its last word is the gap.
    // The first frame goes to the NEC handler (a 3-duration frame reads as a
    // repeat); the second to TDC, which finds no 17 bits.
    {"Pronto", {"-pe"},
     "NEC Repeat\n0000 006D 0002 0002 015B 00AB 0017 05F1 0156 0056 0015 0E4A\n"
     "0000 006D 0002 0000 0015 0015 010D\n"},
};

INSTANTIATE_TEST_SUITE_P(Options, ListenFormats, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<FormatCase> &info) {
                             return std::string(info.param.name);
                         });

// What listen printed, closing line included, is a frame file of the
// virtual receiver: played back, it prints the same again.
TEST(ListenProgram, ACapturedOutputPlaysBack)
{
    const struct {
        const char *option;
        std::string printed;
    } forms[] = {
        {"-ec", "45 ms\n9045,4456,610\n7 ms\n560,560\n"},
        {"-ea", ":e:45\n0,9045, 4456, 610\n:e:7\n0,560, 560\n"},
    };
    for (const auto &form : forms) {
        FrameFileProgram first({"listen", form.option}, "hid-fw,ir={frames},irgap=100", kFrames);
        const std::string captured = first.interrupt_after(form.printed).out;
        ASSERT_EQ(captured, form.printed + kInterruptEnding);

        FrameFileProgram again({"listen", form.option}, "hid-fw,ir={frames},irgap=100", captured);
        const ProcessResult r = again.interrupt_after(form.printed);
        EXPECT_EQ(r.out, captured) << form.option << "\n" << r.err;
    }
}

// Between frames the program waits in its reads without using the CPU.
TEST(ListenProgram, IdlesBetweenFrames)
{
    FrameFileProgram program({"listen", "-c"}, "hid-fw,ir={frames},irgap=1500",
                             "9045,4456,610\n560,560\n");
    ChildProcess &child = program.child();
    ASSERT_TRUE(child.read_until("9045,4456,610\n")) << child.output().err;
    const auto start = std::chrono::steady_clock::now();
    const long ticks = child.cpu_ticks();
    ASSERT_TRUE(child.read_until("560,560\n")) << child.output().err;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double share = double(child.cpu_ticks() - ticks) / (seconds * double(sysconf(_SC_CLK_TCK)));
    EXPECT_GT(seconds, 1.0);
    EXPECT_LT(share, 0.02) << seconds << " s";
    child.signal(SIGINT);
    EXPECT_EQ(child.wait().exit_code, 1);
}

// The receiver leaves once the program has read the file's frames and
// comes back: listen reports it, waits, and prints the file's frames again.
TEST(ListenProgram, GoesOnAfterUnplugAndReplug)
{
    FrameFileProgram program({"listen", "-c"}, "hid-fw,ir={frames},irgap=100,irleave=500",
                             "9045,4456,610\n560,560\n");
    const std::string frames = "9045,4456,610\n560,560\n";
    const std::string expected = frames +
                                 "error, disconnecting\n"
                                 "Vyrel morvane found version: 4.9.8 0x0 [release]\n" +
                                 frames;
    const ProcessResult r = program.interrupt_after(expected);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.out, expected + kInterruptEnding);
}

// A capture that holds a reconnection plays back: its lines other than
// frames are skipped.
TEST(ListenProgram, ACaptureWithAReconnectionPlaysBack)
{
    const std::string frames = "9045,4456,610\n560,560\n";
    const std::string captured = frames +
                                 "error, disconnecting\n"
                                 "Vyrel morvane found version: 4.9.8 0x0 [release]\n" +
                                 frames + kInterruptEnding;
    FrameFileProgram program({"listen", "-c"}, "hid-fw,ir={frames},irgap=100", captured);
    const ProcessResult r = program.interrupt_after(frames + frames);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.out, frames + frames + kInterruptEnding) << r.err;
}

// A receiver that refuses to switch its IR stream on at start-up: listen
// says so once and fails.
TEST(ListenProgram, FailsWhenTheStreamCannotBeSwitchedOn)
{
    const ProcessResult r = run_process(kProgram, {kProgram, "listen"}, "",
                                        receiver_env("hid-fw,refuse=usb_if"));
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.out, "");
    const std::string line = "): Error: the receiver could not switch its IR stream on\n";
    EXPECT_NE(r.err.find("[E] listen(" ), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(line, r.err.find(line) + 1), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("required"), std::string::npos) << r.err;
}

// A receiver pulled out as it takes start-up's request to switch its stream
// on, or the command's version request: the commands say that it is gone,
// not that it could not switch its stream on.
TEST(ListenProgram, SaysTheReceiverIsGoneAfterAnUnplugAtStartUp)
{
    for (const char *request : {"usb_if", "getversion"}) {
        for (const std::string command : {"listen -c", "version"}) {
            const std::string receiver = std::string("hid-fw,version=4.9.8,pull=") + request;
            const ProcessResult r = run_process(kProgram, {kProgram, "script", "-"}, command + "\n",
                                                receiver_env(receiver.c_str()));
            EXPECT_EQ(r.exit_code, 1) << command << " " << request << "\n" << r.err;
            EXPECT_NE(r.err.find("): Error: the receiver is gone\n"), std::string::npos)
                << command << " " << request << "\n" << r.err;
            EXPECT_EQ(r.err.find("could not switch"), std::string::npos) << r.err;
        }
    }
}

// Ctrl-C on a terminal while listen waits for the next frame.
TEST(ListenProgram, InterruptCleansUp)
{
    TempDir dir;
    std::ofstream(dir.file("frames.csv")) << "9045,4456,610\n";
    const std::string receiver = "hid-fw,version=4.9.8,irgap=100,ir=" + dir.file("frames.csv");
    PtyProcess p(kProgram, {kProgram, "listen", "-c"}, receiver_env(receiver.c_str()));
    ASSERT_TRUE(p.read_until("9045,4456,610\r\n")) << p.output();
    p.signal(SIGINT);
    const ProcessResult r = p.wait();
    EXPECT_EQ(r.exit_code, 1) << r.out;
    // The terminal ends lines with "\r\n".
    EXPECT_NE(r.out.find("\nCleaning up....\r\n"), std::string::npos) << r.out;
}

// A receiver whose stream never pauses (a frame every 20 ms, looping).
const char *const kBusyStream = "hid-fw,version=4.9.8,ir={frames},irgap=20,irloop=1";

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// beamlo switches the stream on at start and closes the receiver at its end.
TEST(BusyStreamProgram, VersionEndsPromptly)
{
    const auto start = std::chrono::steady_clock::now();
    FrameFileProgram program({"version"}, kBusyStream, "9045,4456,610\n");
    const ProcessResult r = program.child().wait();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find(" FW Version: v4.9.8\n"), std::string::npos) << r.out;
    EXPECT_LT(seconds_since(start), 6.0);
}

TEST(BusyStreamProgram, FirstInterruptStopsListen)
{
    FrameFileProgram program({"listen", "-c"}, kBusyStream, "9045,4456,610\n");
    ASSERT_TRUE(program.child().read_until("9045,4456,610\n")) << program.child().output().out;
    program.child().signal(SIGINT);
    const auto signalled = std::chrono::steady_clock::now();
    const ProcessResult r = program.child().wait();
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.out.find(kInterruptEnding), std::string::npos) << r.out;
    EXPECT_LT(seconds_since(signalled), 3.0);
}

// A receiver that never answers its version request: Ctrl-C during the
// wait for the reply ends the program soon, not when the wait is over.
// `version' on a terminal (its output shows at once) and `listen -c' behind
// `help' in a script, which shows each line's output before the next, with
// and without a busy IR stream.
TEST(ListenProgram, InterruptEndsAnUnansweredRequest)
{
    const std::vector<std::string> env = {"VYREL_VIRTUAL_RECEIVER=hid-fw,silent=getversion"};
    const auto check = [](const ProcessResult &r, std::chrono::steady_clock::time_point signalled) {
        EXPECT_LT(seconds_since(signalled), 3.0);
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_NE(r.out.find("Cleaning up...."), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("did not answer"), std::string::npos) << r.out;
        EXPECT_EQ(r.err.find("did not answer"), std::string::npos) << r.err;
    };

    PtyProcess terminal(kProgram, {kProgram, "version"}, env);
    ASSERT_TRUE(terminal.read_until("\n")) << terminal.output();
    terminal.signal(SIGINT);
    auto signalled = std::chrono::steady_clock::now();
    check(terminal.wait(), signalled);

    // Also while frames keep coming every 5 ms.
    TempDir dir;
    std::ofstream(dir.file("frames.csv")) << "9045,4456,610\n560,560\n";
    for (const std::string &receiver :
         {std::string("hid-fw,silent=getversion"),
          "hid-fw,silent=getversion,irgap=5,irloop=1,ir=" + dir.file("frames.csv")}) {
        ChildProcess script(kProgram, {kProgram, "script", "-"}, {"VYREL_VIRTUAL_RECEIVER=" + receiver},
                            "help\nlisten -c\n");
        ASSERT_TRUE(script.read_until("  version        print the version\n")) << script.output().out;
        script.signal(SIGINT);
        signalled = std::chrono::steady_clock::now();
        check(script.wait(), signalled);
    }
}

TEST(ListenProgram, FailsWithoutAReceiverOfFirmware46)
{
    for (const char *receiver : {static_cast<const char *>(nullptr), "hid-fw,version=4.5.0"}) {
        const ProcessResult r = run_process(kProgram, {kProgram, "listen"}, "", receiver_env(receiver));
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("[E] listen("), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("): Error: version >= 4.6.x required\n"), std::string::npos) << r.err;
    }
}

} // namespace
