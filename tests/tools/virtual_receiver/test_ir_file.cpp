// Frame files in the forms listen -c and -a print.
#include "src/ir_file.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

namespace {

using vr::detail::FileFrame;
using vr::detail::parse_ir_frames;

// Parses text from memory. The name passed along is only the label that error messages start with.
std::vector<FileFrame> parse(const std::string &text)
{
    std::istringstream in(text);
    return parse_ir_frames(in, "frames.csv");
}

TEST(IrFile, ReadsBothFormsWithTheirElapsedLines)
{
    // Comments and blank lines give no frame, and carriage returns are dropped. An elapsed line,
    // "45 ms" or ":e:7", belongs to the frame after it and to that one only, so "0,65535" has none
    // again. A leading 0 is not a duration: "0,9045, 4456, 610" gives three values. A line with a
    // single number is a frame too.
    const std::vector<FileFrame> frames = parse("# captured\r\n"
                                                "9045,4456,610\r\n"
                                                "\r\n"
                                                "45 ms\n"
                                                "560,560\n"
                                                ":e:7\n"
                                                "0,9045, 4456, 610\n"
                                                "0,65535\n"
                                                "1200\n");
    ASSERT_EQ(frames.size(), 5u);
    const std::vector<std::vector<uint16_t>> durations = {
        {9045, 4456, 610}, {560, 560}, {9045, 4456, 610}, {65535}, {1200}};
    const std::vector<std::optional<uint16_t>> elapsed = {std::nullopt, 45, 7, std::nullopt,
                                                          std::nullopt};
    for (size_t i = 0; i < frames.size(); i++) {
        EXPECT_EQ(frames[i].durations, durations[i]) << i;
        EXPECT_EQ(frames[i].elapsed, elapsed[i]) << i;
    }
}

TEST(IrFile, RefusesWhatIsNoFrameNamingTheLine)
{
    struct Row {
        const char *text;
        const char *message;
    };
    // A duration is a plain number from 1 to 65535, so 65536, a sign, an empty field or a 0 after
    // the first place refuses the line. "0" alone is refused because nothing is left after the
    // leading 0. Lines count from 1. An elapsed line without a frame after it is not enough to
    // make a file valid.
    const Row rows[] = {
        {"9000,4500\n9000,0,560\n", "frames.csv line 2: not a frame: '9000,0,560'"},
        {"9000,x,560\n", "frames.csv line 1: not a frame"},
        {"9000,65536\n", "frames.csv line 1: not a frame"},
        {"9000,,560\n", "frames.csv line 1: not a frame"},
        {"+9000 -4500\n", "frames.csv line 1: not a frame"},
        {"0\n", "frames.csv line 1: not a frame"},
        {"ms\n", "frames.csv line 1: not a frame"},
        {"# only a comment\n\n", "frames.csv: no frames"},
        {"45 ms\n", "frames.csv: no frames"},
    };
    for (const Row &r : rows) {
        try {
            parse(r.text);
            ADD_FAILURE() << "accepted: " << r.text;
        } catch (const std::invalid_argument &e) {
            // rfind at position 0 tests for a prefix, so a row may give just the start of the
            // message.
            EXPECT_EQ(std::string(e.what()).rfind(r.message, 0), 0u) << e.what();
        }
    }
}

TEST(IrFile, MissingFileIsNamed)
{
    EXPECT_THROW(vr::detail::read_ir_file("/nonexistent/frames.csv"), std::invalid_argument);
}

// A file that opens but cannot be read is refused, not taken as empty.
TEST(IrFile, UnreadableFileIsRefused)
{
    // On Linux a directory can be opened for reading, but reading it fails. /proc/self/mem opens
    // as well, and its read at offset 0 fails because nothing is normally mapped there.
    for (const char *path : {"/", "/proc/self/mem"}) {
        try {
            vr::detail::read_ir_file(path);
            ADD_FAILURE() << "accepted: " << path;
        } catch (const std::invalid_argument &e) {
            EXPECT_EQ(std::string(e.what()), std::string("cannot read ") + path);
        }
    }
}

// What listen prints besides frames (a reconnection, errors, the end after
// Ctrl-C) is skipped, so such a capture plays back.
TEST(IrFile, SkipsListensOtherLines)
{
    // Lines of words are skipped even when they contain numbers, as the version line does. That
    // differs from a line such as "9000,x,560", which starts like a frame and is refused.
    const std::vector<FileFrame> frames = parse("9045,4456,610\n"
                                                "error, disconnecting\n"
                                                "Vyrel morvane found version: 4.9.8 0x0 [release]\n"
                                                "UNKNOWN ERROR\n"
                                                "Error: the receiver did not answer\n"
                                                "560,560\n"
                                                "\n"
                                                "Cleaning up....\n");
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].durations, (std::vector<uint16_t>{560, 560}));
}

} // namespace
