// listen in-process against the virtual receiver. listen ends only on an
// interrupt or on a reconnected receiver that is too old: a helper thread
// plays the receiver's side (unplug, plug another) once the queued frames
// are read.
#include "receiver_command.h"

#include <string>
#include <vector>

namespace {

using Durations = std::vector<uint16_t>;

const Durations kFrame = {9045, 4456, 610};

class Listen : public ReceiverCommand {
protected:
    int listen(std::vector<const char *> args, const std::function<void()> &receiver)
    {
        return run("listen", std::move(args), receiver);
    }
};

struct FormatCase {
    const char *name;
    std::vector<const char *> args;
    std::string frame_out;
};

void PrintTo(const FormatCase &c, std::ostream *os)
{
    *os << c.name;
}

class ListenFormats : public Listen, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(ListenFormats, PrintsEachFrame)
{
    const FormatCase &c = GetParam();
    start();
    EXPECT_EQ(listen(c.args,
                     [this] {
                         wait_listening();
                         vr::queue_ir_frame(id, kFrame, 45);
                         vr::queue_ir_frame(id, {560, 560}, 7);
                         end_with_too_old(id);
                     }),
              1);
    EXPECT_EQ(out, c.frame_out + kTooOldEnding) << err;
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

TEST_F(Listen, WaitsForTheReceiverToComeBack)
{
    start();
    EXPECT_EQ(listen({"-c"},
                     [this] {
                         wait_listening();
                         vr::queue_ir_frame(id, kFrame, 45);
                         wait_until([this] { return vr::pending_reports(id) == 0; });
                         vr::unplug(id);
                         const int again = plug_version("4.6.0");
                         wait_until([again] { return vr::ir_stream(again); });
                         vr::queue_ir_frame(again, {1000, 2000, 3000}, 9);
                         end_with_too_old(again);
                     }),
              1);
    EXPECT_EQ(out, "9045,4456,610\n"
                   "error, disconnecting\n"
                   "Vyrel morvane found version: 4.6.0 0x0 [release]\n"
                   "1000,2000,3000\n" +
                       std::string(kTooOldEnding));
}

TEST_F(Listen, NeedsFirmware46)
{
    for (const char *version : {"4.5.0", "3.9.0"}) {
        stop();
        start(version);
        EXPECT_EQ(listen({}, [] {}), 1) << version;
        EXPECT_EQ(out, "");
        EXPECT_NE(err.find("Error: version >= 4.6.x required\n"), std::string::npos) << err;
    }
    stop();
    EXPECT_EQ(listen({}, [] {}), 1);
    EXPECT_NE(err.find("Error: version >= 4.6.x required\n"), std::string::npos) << err;
}

} // namespace
