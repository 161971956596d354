// The VYREL_VIRTUAL_RECEIVER text.
#include "vr_fixture.h"

#include <temp_dir.h>

#include <algorithm>
#include <fstream>

namespace {

// The persona and version columns are compared when the text is accepted; the refused rows fill
// them with values that the test does not read.
struct ConfigRow {
    const char *text;
    bool accepted;
    const char *persona;
    uint16_t major, minor;
};

class EnvConfig : public VrTest, public ::testing::WithParamInterface<ConfigRow> {};

TEST_P(EnvConfig, PlugsWhatItNames)
{
    const ConfigRow &row = GetParam();
    // The capture must be open before configure() runs, because a refusal is printed during the
    // call. A refused text must print something and leave id 1 absent; an accepted one must print
    // nothing.
    testing::internal::CaptureStderr();
    const bool ok = vr::configure(row.text);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ok, row.accepted) << err;
    EXPECT_EQ(err.empty(), row.accepted) << err;
    EXPECT_EQ(vr::present(1), row.accepted);
    if (row.accepted) {
        EXPECT_EQ(vr::persona(1), row.persona);
        EXPECT_EQ(vr::version(1).major, row.major);
        EXPECT_EQ(vr::version(1).minor, row.minor);
    }
}

// A bare first word names the persona, and version=4.2 without one gives hid-fw. With no version=
// the hid-fw rows expect 4.9, and the hid-bl row expects 3.3 even with boot=3.2. replug= needs an
// earlier unplug=: 1000 then 2000 passes, 2000 then 1000 is refused. One bad key or value refuses
// the whole text, so the valid persona before it plugs nothing.
INSTANTIATE_TEST_SUITE_P(
    Texts, EnvConfig,
    ::testing::Values(ConfigRow{"hid-fw", true, "hid-fw", 4, 9},
                      ConfigRow{"hid-fw,version=4.6.1,sku=Vyrel 2.0 [pemby]", true, "hid-fw", 4, 6},
                      ConfigRow{"persona=usb-bl2,version=2.1,app=3.9", true, "usb-bl2", 2, 1},
                      ConfigRow{"hid-bl,boot=3.2,autopress=1500,delay=300", true, "hid-bl", 3, 3},
                      ConfigRow{"version=4.2", true, "hid-fw", 4, 2},
                      ConfigRow{"nosuch", false, "", 0, 0},
                      ConfigRow{"hid-fw,colour=red", false, "", 0, 0},
                      ConfigRow{"hid-fw,version=4.x", false, "", 0, 0},
                      ConfigRow{"hid-fw,autopress=soon", false, "", 0, 0},
                      ConfigRow{"hid-fw,version=5.0,unplug=1000,replug=2000,pressrepeat=1", true,
                                "hid-fw", 5, 0},
                      ConfigRow{"hid-fw,replug=2000", false, "", 0, 0},
                      ConfigRow{"hid-fw,unplug=2000,replug=1000", false, "", 0, 0},
                      ConfigRow{"hid-fw,plug=later", false, "", 0, 0},
                      ConfigRow{"hid-fw,pressrepeat=yes", false, "", 0, 0},
                      ConfigRow{"hid-fw,ir=/nonexistent/frames.csv", false, "", 0, 0},
                      ConfigRow{"hid-fw,ir=", false, "", 0, 0},
                      ConfigRow{"hid-fw,irgap=0", false, "", 0, 0},
                      ConfigRow{"hid-fw,irloop=2", false, "", 0, 0},
                      ConfigRow{"hid-fw,silent=getversion,refuse=usb_if", true, "hid-fw", 4, 9},
                      ConfigRow{"hid-fw,silent=", false, "", 0, 0},
                      ConfigRow{"hid-fw,refuse=getversion10", false, "", 0, 0},
                      ConfigRow{"hid-fw,pull=usb_if,irleave=500", true, "hid-fw", 4, 9},
                      ConfigRow{"hid-fw,pull=", false, "", 0, 0},
                      ConfigRow{"hid-fw,irleave=soon", false, "", 0, 0}),
    VR_ROW_NAME(text));

// pull=: the request arrives and the receiver leaves without a reply.
TEST_F(VrTest, PulledAtANamedCommand)
{
    ASSERT_TRUE(vr::configure("hid-fw,pull=getversion"));
    hid_device *h = open_hid(0x0006, 2);
    ASSERT_NE(h, nullptr);
    // Another command is still answered, so the departure is tied to getversion and not to the
    // first request.
    EXPECT_EQ(exchange(h, "usb_if", {1, 0, 0, 0, 1})[12], 0);
    const Bytes req = command_report("getversion");
    EXPECT_EQ(hid_write(h, req.data(), req.size()), int(req.size()));
    EXPECT_FALSE(vr::present(1));
    Bytes report(65);
    // -1 means the device has gone; a reply that was merely missing would time out with 0.
    EXPECT_EQ(hid_read_timeout(h, report.data(), report.size(), 1000), -1);
    hid_close(h);
}

// irleave=: once the host has read the file's last frame, the receiver
// leaves, and comes back after the time given; once.
TEST_F(VrTest, LeavesOnceTheFileIsRead)
{
    TempDir dir;
    std::ofstream(dir.file("frames.csv")) << "9045,4456,610\n560,560\n";
    // With irleave=0 the receiver is back as soon as it has left, so present() cannot show the
    // gap. The sign of the departure is the -1 that the old handle reads below.
    ASSERT_TRUE(vr::configure("hid-fw,irgap=1,irleave=0,ir=" + dir.file("frames.csv")));
    hid_device *h = open_hid(0x0006, 2);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(exchange(h, "usb_if", {1, 0, 0, 0, 1})[12], 0);
    Bytes report(65);
    EXPECT_EQ(hid_read_timeout(h, report.data(), report.size(), 5000), 65);
    EXPECT_TRUE(vr::present(1)) << "one frame is still to come";
    EXPECT_EQ(hid_read_timeout(h, report.data(), report.size(), 5000), 65);
    EXPECT_EQ(hid_read_timeout(h, report.data(), report.size(), 5000), -1);
    EXPECT_TRUE(vr::present(1)) << "put back at once";
    hid_close(h);
    h = open_hid(0x0006, 2);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(exchange(h, "usb_if", {1, 0, 0, 0, 1})[12], 0);
    // Both frames come again from the start of the file, and this time reading the last one leaves
    // the receiver plugged.
    for (int frame = 0; frame < 2; frame++)
        EXPECT_EQ(hid_read_timeout(h, report.data(), report.size(), 5000), 65) << frame;
    EXPECT_TRUE(vr::present(1)) << "the second play is read to its end";
    hid_close(h);
}

// Refused texts reach the terminal with their control bytes as \xNN, and a
// NUL in a frame file's line does not cut the message short.
TEST_F(VrTest, RefusedTextsArePrintedPrintable)
{
    TempDir dir;
    const std::string frames = dir.file("frames.csv");
    const char text[] = "9000,4500\n90\x1b[2J\0,4500 end\n";
    // The length is given because the text holds a NUL, where a string built from the pointer
    // alone would end.
    std::ofstream(frames, std::ios::binary) << std::string(text, sizeof text - 1);
    // The version text is split in two because a hex escape takes all the hex digits that follow
    // it, and \x9b1 would be read as one number.
    const struct {
        std::string text;
        std::string message;
    } rows[] = {
        {"hid-fw,col\x1b]0;x\x07our=1", "cannot use 'col\\x1B]0;x\\x07our=1'\n"},
        {"hid-fw,version=4.\x9b" "1", "bad version '4.\\x9B1'\n"},
        {"hid-fw,ir=" + frames, "line 2: not a frame: '90\\x1B[2J\\x00,4500 end'\n"},
    };
    for (const auto &r : rows) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(vr::configure(r.text));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(r.message), std::string::npos) << err;
        // Where char is signed, 0x9B is negative and the first comparison catches it; where it is
        // unsigned, the second does.
        EXPECT_EQ(std::count_if(err.begin(), err.end(),
                                [](char c) { return (c < 0x20 || c > 0x7E) && c != '\n'; }),
                  0)
            << err;
        vr::reset_all();
    }
}

TEST(ParseVersion, Forms)
{
    // The parts are numbers, so 4.10.2 has minor 10. One to three are allowed; a fourth, an empty
    // part, a letter, a sign or a number beyond 16 bits, such as 70000, gives no version.
    EXPECT_EQ(vr::parse_version("4.10.2")->minor, 10);
    EXPECT_EQ(vr::parse_version("3")->major, 3);
    EXPECT_EQ(vr::parse_version("3.11.00")->patch, 0);
    for (const char *bad : {"", "4.", ".4", "4.9.8.1", "4.9x", "70000.1", "-1"})
        EXPECT_FALSE(vr::parse_version(bad)) << bad;
}

TEST_F(VrTest, PlugRefusesUnknownPersonasAndVersions)
{
    vr::Plug p;
    p.persona = "hid-xx";
    EXPECT_THROW(vr::plug(p), std::invalid_argument);
    // With the persona valid again, the second throw can come from the boot version alone.
    p.persona = "hid-fw";
    p.boot_version = "three";
    EXPECT_THROW(vr::plug(p), std::invalid_argument);
    EXPECT_THROW(vr::unplug(7), std::invalid_argument);
}

} // namespace
