// Entry points: protocol list, support level, version and the result line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "decode_helper.h"
#include "logging.h"

using namespace ir_synth;

namespace {

// Calls the decoder's entry points with buffers owned by the test and compares the exact text they
// leave there or print. decodeLine converts durations to 16-bit words, runs DecodeIR and returns
// what reached stdout. The verbose test wraps that same call in a stderr capture, so the result
// line and the log line are checked apart.
TEST(Entry, EnumerateProtocols) {
    char name[32] = "junk";
    EnumerateProtocols(0, name);
    EXPECT_STREQ(name, "Acer");
    EnumerateProtocols(35, name);
    EXPECT_STREQ(name, "Russsound");
    EnumerateProtocols(50, name);
    EXPECT_STREQ(name, "Zenith7");
    // An index just past the last name must overwrite the buffer with an empty string, not leave
    // Zenith7 in it.
    EnumerateProtocols(51, name);
    EXPECT_STREQ(name, "");
}

TEST(Entry, ProtocolSupportLevel) {
    EXPECT_EQ(ProtocolSupportLevel("nec1-f16"), 1);
    EXPECT_EQ(ProtocolSupportLevel("G.I. Cable{1}"), 1);
    EXPECT_EQ(ProtocolSupportLevel("Ne"), 0);
    EXPECT_EQ(ProtocolSupportLevel(""), 0);
}

TEST(Entry, Version) {
    char text[8];
    std::memset(text, 'x', sizeof text);
    Version(text);
    EXPECT_STREQ(text, "2.45");
    // The four characters and their terminator fill text[0] to text[4], so an intact 'x' here
    // shows that nothing was written further on.
    EXPECT_EQ(text[5], 'x');
}

std::string decodeLine(const Durations &d) {
    auto words = toU16(d);
    testing::internal::CaptureStdout();
    DecodeIR(words.data(), static_cast<unsigned>(words.size()));
    return testing::internal::GetCapturedStdout();
}

TEST(Entry, DecodeIRPrintsResultLine) {
    // The captured frame ends without its gap, as the receiver gives it.
    Durations frame = frames::nec(0x04, 0xFB, 0x08, 0xF7);
    frame.pop_back();
    // 0xFB is the complement of 0x04, so no subdevice is reported and its -1 prints as 0xFFFFFFFF.
    // The scancode 0xEF is the fourth byte, 0xF7, with its bits reversed.
    EXPECT_EQ(decodeLine(frame),
              ":: DECODEIR :: NEC           - scancode: 0x00EF  D:0x0004  S:0xFFFFFFFF\n");
}

TEST(Entry, DecodeIRLogsVerboseLine) {
    Durations frame = frames::nec(0x04, 0x10, 0x12, 0x00);
    frame.pop_back();
    // The level outlives this test, so it is saved here and put back before the comparison.
    int level = get_loglevel();
    set_loglevel(5);
    testing::internal::CaptureStderr();
    decodeLine(frame);
    std::string log = testing::internal::GetCapturedStderr();
    set_loglevel(level);
    EXPECT_EQ(log, "[V] DecodeIR(5907): NEC-f16   Device: 0x04   SubDevice: 0x10   "
                   "OBC: 0xFFFFFFFFFFFFFFFFFFFFFFFF00000000   MISC: no repeat: OBC2=0 ERROR: \n");
}

TEST(Entry, DecodeIRUnknownBelowTwoPairs) {
    const std::string unknown = ":: DECODEIR :: UNKNOWN       -\n";
    EXPECT_EQ(decodeLine({}), unknown);
    EXPECT_EQ(decodeLine({9000}), unknown);
    EXPECT_EQ(decodeLine({9000, 4500}), unknown);
    EXPECT_EQ(decodeLine({9000, 4500, 560}), unknown);
}

}  // namespace
