// Finding the receiver and reading its version.
#include <algorithm>
#include <cmath>

#include "common/vyrel_libusb.h"
#include "common/vyrel_transport.h"
#include "driver_test.h"

namespace {

class Discovery : public DriverTest {};

struct Found {
    const char *persona;
    const char *version;
    int state;
    // Has three parts in every case: a persona given as "2.1" reads back as "2.1.0".
    const char *version_str;
    // The minor's digits follow the decimal point, so 4.10 becomes 4.1 and compares lower than
    // 4.9. Ordering versions by this number goes wrong from minor 10 on.
    float number;
};

void PrintTo(const Found &f, std::ostream *os)
{
    *os << f.persona << " " << f.version;
}

class EveryPersona : public Discovery, public ::testing::WithParamInterface<Found> {};

TEST_P(EveryPersona, OpensWithStateAndVersion)
{
    const Found &f = GetParam();
    plug(f.persona, f.version);
    EXPECT_EQ(open(), f.state);
    EXPECT_EQ(vy_fw_state(), f.state);
    // EXPECT_STREQ would accept no null here, and stopping first gives the clearer failure.
    ASSERT_NE(vy_version_str(), nullptr);
    EXPECT_STREQ(vy_version_str(), f.version_str);
    EXPECT_FLOAT_EQ(vy_version(), f.number);
}

INSTANTIATE_TEST_SUITE_P(Personas, EveryPersona,
                         ::testing::Values(Found{"hid-bl", "3.3.1", 1, "3.3.1", 3.3f},
                                           Found{"hid-fw", "4.10.3", 2, "4.10.3", 4.1f},
                                           Found{"hid-fw", "4.9.8", 2, "4.9.8", 4.9f},
                                           Found{"usb-bl2", "2.1", 1, "2.1.0", 2.1f},
                                           Found{"usb-bl1", "1.4", 1, "1.4.0", 1.4f},
                                           Found{"usb-fw", "3.12", 2, "3.12.0", 3.12f},
                                           Found{"usb-kestle", "3.11", 2, "3.11.0", 3.11f}));

TEST_F(Discovery, HidBootloaderComesFirst)
{
    plug("hid-fw");
    plug("usb-fw");
    // Plugged last, so being found first cannot come from the order of plugging.
    plug("hid-bl");
    EXPECT_EQ(open(), 1);
    // A single handle shows that the search ended at the bootloader and left the firmware closed.
    EXPECT_EQ(vr::counters().hid_handles, 1);
}

TEST_F(Discovery, LibusbOrderIsBootloadersThenApplications)
{
    capture();
    // With nothing plugged the search runs through all candidates and logs each miss, which
    // exposes its order.
    EXPECT_EQ(open(), -1);
    const std::string &text = log();
    const char *lines[] = {"Bootloader v2 not found: PID: 0x0002", "Bootloader v1 not found: PID: 0x0000",
                           "PID: 0x0001, V1 not found", "Kestle PID: 0x0004, V1 not found"};
    size_t at = 0;
    for (const char *line : lines) {
        // Searching from the previous match makes a line that comes too early count as missing.
        size_t next = text.find(line, at);
        ASSERT_NE(next, std::string::npos) << line;
        at = next;
    }

    // Each pair names the later choice first and the preferred one second. Chained together they
    // give v2 bootloader, v1 bootloader, application, Kestle.
    const char *order[][2] = {{"usb-kestle", "usb-fw"}, {"usb-fw", "usb-bl1"}, {"usb-bl1", "usb-bl2"}};
    for (auto &pair : order) {
        // Removes the receivers of the previous pair, which could otherwise be found instead.
        vr::reset_all();
        plug(pair[0]);
        const int preferred = plug(pair[1]);
        open();
        // The last exchange shows which receiver was really opened.
        EXPECT_EQ(vr::trace().back().device, preferred) << pair[1] << " before " << pair[0];
        vy_close_device();
    }
}

TEST_F(Discovery, AlternativeInterfaceOpensInterfaceTwoAndSwitchesItOn)
{
    plug("hid-fw", "4.9.8");
    capture();
    EXPECT_EQ(vy_open_device_alt(VYREL_USB_VID, VYREL_MFR_APP), 2);
    EXPECT_LOG(log(), "[D]", "  Interface:    2");
    EXPECT_EQ(vr::commands().back(), "usb_if");
    // The reply to usb_if has been read as well; left waiting, it would be taken for the answer to
    // the next command.
    EXPECT_EQ(vr::trace().back().kind, vr::Exchange::HidRead);
    // Bytes 13 to 17 of the last report carry the command's arguments. They are compared as hex
    // text so that a mismatch is readable.
    auto writes = exchanges(vr::Exchange::HidWrite);
    EXPECT_EQ(vr::hex(Bytes(writes.back().out.begin() + 13, writes.back().out.begin() + 18)),
              vr::hex(Bytes{1, 0, 0, 0, 1}));
}

TEST_F(Discovery, UnsupportedFirmwareIsClosedAndLibusbUntried)
{
    plug("hid-fw", "4.11.0");
    plug("usb-fw");
    capture();
    EXPECT_EQ(open(), -1);
    // The refusal remains visible in the state after the handle has been closed.
    EXPECT_EQ(vy_fw_state(), -4);
    EXPECT_LOG(log(), "[E]", "unsupported fw v:4.11");
    EXPECT_LOG(log(), "[D]", "device not supported");
    EXPECT_TRUE(vr::counters().all_zero()) << vr::counters_text(vr::counters());
    auto calls = vr::calls();
    // Unsupported firmware ends the search, even though a usable libusb receiver is plugged in.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "libusb_init"), 0);
}

TEST_F(Discovery, FirmwareWithoutVersionIsNotSupported)
{
    plug("hid-fw");
    // Makes the version request fail, so that no table can be chosen.
    vr::fault(vr::Fault::Status, 255);
    capture();
    EXPECT_EQ(open(), -1);
    EXPECT_EQ(out(), "Error getting version\n");
}

TEST_F(Discovery, UnusableBootloaderIsClosedBeforeTheApplication)
{
    plug("hid-bl", "3.4.0");   // no table for 3.4
    plug("hid-fw");
    capture();
    EXPECT_EQ(open(), 2);
    EXPECT_LOG(log(), "[D]", "unknown version");
    // Unlike unsupported firmware, a bootloader without a table lets the search go on. Its handle
    // has to be closed first, leaving one handle and one hid_init in force.
    EXPECT_EQ(vr::counters().hid_handles, 1);
    EXPECT_EQ(vr::counters().hid_init_balance, 1);
}

TEST_F(Discovery, FailedVersionReadIsNegativeNotOne)
{
    plug("hid-fw");
    ASSERT_EQ(open(), 2);
    // Four failures, as many as the version calls that follow. The status 255 must not come
    // through as a version, because 255 is also the major of beta firmware.
    vr::fault(vr::Fault::Status, 255, 4);
    EXPECT_EQ(vy_major_version(), -1);
    EXPECT_EQ(vy_minor_version(), -1);
    EXPECT_EQ(vy_patch_version(), -1);
    EXPECT_FLOAT_EQ(vy_version(), -1.0f);
    EXPECT_EQ(transport_major_version(nullptr), -1);
}

TEST_F(Discovery, NothingOpenReadsMinusOne)
{
    capture();
    EXPECT_EQ(vy_major_version(), -1);
    EXPECT_FLOAT_EQ(vy_version(), -1.0f);
    EXPECT_EQ(vy_version_str(), nullptr);
    EXPECT_LOG(log(), "[E]", "something bad happened");
    EXPECT_LOG(log(), "[E]", "pointer to handle is invalid");
}

TEST_F(Discovery, LibusbReadersFailWithMinusSixteen)
{
    plug("usb-fw");
    ASSERT_EQ(open(), 2);
    // Fails with libusb's pipe error, but the readers return -16 rather than the libusb code. The
    // patch reader gives 0 because this kind of receiver reports no patch.
    vr::fault(vr::Fault::ControlFail, 0, -1);
    capture();
    EXPECT_EQ(vy_major_version(), -16);
    EXPECT_FLOAT_EQ(vy_version(), -16.0f);
    EXPECT_EQ(vy_version_str(), nullptr);
    EXPECT_EQ(vy_patch_version(), 0);
    EXPECT_LOG(log(), "[D]", "getting app major version");
    EXPECT_LOG(log(), "[D]", "Pipe error");
}

TEST_F(Discovery, UnterminatedBuildTypeIsPrintedBounded)
{
    plug("test");
    // Three little-endian 16-bit numbers give 4.9.8, and the next four bytes give 0x12345678. The
    // build type starts after these 10 bytes.
    Bytes version = {4, 0, 9, 0, 8, 0, 0x78, 0x56, 0x34, 0x12};
    for (int i = 0; i < 9; i++)
        version.push_back('A' + i);   // nine letters, no NUL
    vr::script("getversion", version);
    capture();
    EXPECT_EQ(open(), 2);
    // Eight of the nine letters are printed. Without the bound, printing would run on past the
    // reply in search of a NUL.
    EXPECT_LOG(log(), "[V]", "Version: 4.9.8 0x12345678 [ABCDEFGH]");
}

TEST_F(Discovery, OpenCloseCyclesLeakNothing)
{
    plug("hid-fw");
    for (int i = 0; i < 100; i++) {
        ASSERT_EQ(open(), 2);
        // Opens twice but closes once per round, so the first handle has to be released by the
        // second open.
        ASSERT_EQ(open(), 2) << "a second open releases the first";
        vy_close_device();
    }
}

}  // namespace

namespace {

class ReleaseNotes : public DriverTest {};

TEST_F(ReleaseNotes, FirmwareFourReadsTheFourNotes)
{
    plug("hid-fw", "4.9.6");
    ASSERT_EQ(open(), 2);
    ASSERT_NE(vy_get_ver_hist("4.9.8"), nullptr);
    capture();
    EXPECT_EQ(vy_print_ver_diff("4.9.8"), 0);
    // rfind with position 0 tests for a prefix. From 4.9.6 the notes start at 4.9.7, so the
    // installed version is left out and the target is included.
    EXPECT_EQ(out().rfind("v4.9.7\n -", 0), 0u) << out();
    EXPECT_NE(out().find("v4.9.8\n"), std::string::npos);
}

TEST_F(ReleaseNotes, LibusbFirmwareReadsTheThreeNotes)
{
    plug("usb-fw", "3.9");
    ASSERT_EQ(open(), 2);
    capture();
    EXPECT_EQ(vy_print_ver_diff("3.12.0"), 0);
    // The notes begin after the installed 3.9 and run up to the version asked for.
    EXPECT_EQ(out().rfind("v3.11.0\n", 0), 0u) << out();
    EXPECT_NE(out().find("v3.12.0\n"), std::string::npos);
}

TEST_F(ReleaseNotes, Failures)
{
    capture();
    // Without a receiver there is no installed version to compare with, hence -19 and no history.
    EXPECT_EQ(vy_print_ver_diff("4.9.8"), -19);
    EXPECT_EQ(vy_get_ver_hist("4.9.8"), nullptr);
    plug("hid-fw");
    ASSERT_EQ(open(), 2);
    // The leading "v" is not part of a semantic version, so parsing fails before any comparison.
    EXPECT_EQ(vy_print_ver_diff("v4.9.8"), -1);
    vr::fault(vr::Fault::Status, 255);
    EXPECT_EQ(vy_print_ver_diff("4.9.8"), -1);
    // Failures go to the log; nothing may reach standard output.
    EXPECT_EQ(out(), "");
    EXPECT_LOG(log(), "[E]", "semver parse failed");
}

}  // namespace
