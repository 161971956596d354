// decode in-process: listening to the virtual receiver when another
// receiver comes back, and the round trip of what listen prints back through
// decode --read. The printing of frames is tested on the program
// (test_decode_program.cpp).
#include "decode_frames.h"
#include "golden.h"
#include "receiver_command.h"

#include <decoder_memory.h>
#include <irrecv.h>
#include <temp_dir.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The three decoders keep state from frame to frame, and the elapsed flag
// stays set: every run starts as a new program would.
void reset_decoders()
{
    set_elapsed_flag(0);
    restart_analyzers();
    decoder_memory().reset();
    irrecv.reset();
}

class Decode : public ReceiverCommand {
protected:
    void SetUp() override
    {
        ReceiverCommand::SetUp();
        reset_decoders();
    }
    // The receiver's part: queues the frames once listening has begun, each
    // with the elapsed value, then comes back too old.
    std::function<void()> play(std::vector<Frame> frames, uint16_t elapsed)
    {
        return [id = id, frames, elapsed] {
            wait_listening();
            for (const Frame &f : frames)
                vr::queue_ir_frame(id, f, elapsed);
            end_with_too_old(id);
        };
    }
};

// Only the first receiver needs firmware 4.7; after a reconnection 4.6 is
// enough, as for listen.
TEST_F(Decode, ListenGoesOnAfterReconnection)
{
    start();
    EXPECT_EQ(run("decode", {"-l"},
                  [this] {
                      wait_listening();
                      vr::queue_ir_frame(id, nec_repeat_frame(), 0);
                      wait_until([this] { return vr::pending_reports(id) == 0; });
                      vr::unplug(id);
                      const int again = plug_version("4.6.0");
                      wait_until([again] { return vr::ir_stream(again); });
                      vr::queue_ir_frame(again, nec_repeat_frame(), 0);
                      end_with_too_old(again);
                  }),
              1);
    // The same frame from both receivers, decoded alike.
    const std::string frame_out = out.substr(0, out.find("error, disconnecting\n"));
    EXPECT_EQ(frame_out.rfind("RAW:    +9000 -2250 +560 \nPRONTO: ", 0), 0u) << out;
    EXPECT_EQ(frame_out.substr(frame_out.size() - 6), "++++\n\n") << out;
    EXPECT_EQ(out, frame_out +
                       "error, disconnecting\n"
                       "Vyrel morvane found version: 4.6.0 0x0 [release]\n" +
                       frame_out + kTooOldEnding);
}

TEST_F(Decode, ListenNeedsFirmware47)
{
    start("4.6.0");
    EXPECT_EQ(run("decode", {"--listen"}, [] {}), 1);
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find("Error: version >= 4.7.x required\n"), std::string::npos) << err;
    stop();
    EXPECT_EQ(run("decode", {"--listen"}, [] {}), 1);
    EXPECT_NE(err.find("Error: version >= 4.7.x required\n"), std::string::npos) << err;
}

// Removes what decode --listen adds to the printers' output: the prefixes
// of the raw and Pronto lines and the ending of the run.
std::string without_listen_marks(const std::string &text)
{
    std::istringstream lines(text.substr(0, text.size() - strlen(kTooOldEnding)));
    std::string out;
    for (std::string line; std::getline(lines, line);) {
        for (const std::string prefix : {"RAW:    ", "PRONTO: "})
            if (line.rfind(prefix, 0) == 0)
                line.erase(0, prefix.size());
        out += line + "\n";
    }
    return out;
}

struct RoundTripCase {
    const char *name;
    std::vector<const char *> listen_args;
};

class DecodeRoundTrip : public Decode, public ::testing::WithParamInterface<RoundTripCase> {};

// Frames printed by listen -c or -a (elapsed lines included) and read back
// by decode --read give what decode --listen prints for the same frames.
TEST_P(DecodeRoundTrip, ReadsWhatListenPrints)
{
    const std::vector<Frame> frames = mixed_frames();
    start();
    ASSERT_EQ(run("listen", GetParam().listen_args, play(frames, 45)), 1);
    const std::string printed = out.substr(0, out.size() - strlen(kTooOldEnding));
    TempDir dir;
    std::ofstream(dir.file("frames.txt")) << printed;

    stop();
    reset_decoders();
    const std::string read_arg = "--read=" + dir.file("frames.txt");
    EXPECT_EQ(run("decode", {read_arg.c_str()}, [] {}), 0);
    const std::string read_out = out;

    start();
    reset_decoders();
    ASSERT_EQ(run("decode", {"--listen"}, play(frames, 0)), 1);
    EXPECT_EQ(read_out, without_listen_marks(out)) << "listen printed:\n" << printed;

    size_t frames_decoded = 0;
    for (size_t at = 0; (at = read_out.find("++++\n\n", at)) != std::string::npos; at++)
        frames_decoded++;
    EXPECT_EQ(frames_decoded, frames.size());
}

const RoundTripCase kRoundTrips[] = {
    {"Comma", {"-c"}},
    {"CommaElapsed", {"-ce"}},
    {"Analysir", {"-a"}},
    {"AnalysirElapsed", {"-ae"}},
};

INSTANTIATE_TEST_SUITE_P(ListenFormats, DecodeRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const ::testing::TestParamInfo<RoundTripCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
