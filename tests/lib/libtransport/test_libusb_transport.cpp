// libusb side of the transport against the virtual receiver.
#include <libusb.h>
#include <string.h>

#include <algorithm>

#include <vyrel/settings.h>

#include "device_test.h"
#include "libusb_dev.h"
#include "transport.h"

namespace {

// Checks how the libusb transport picks a device, opens it, runs transfers and gives everything
// back, with a virtual receiver in place of the hardware. Tests plug a persona, arm any fault,
// then call open_app(), which searches by vendor, product and manufacturer text and leaves the
// result in dev. The trace shows which device and which kind of transfer a call reached, and in
// what order the library was called. A null dev is the expected outcome in the failure tests, so
// each test checks it for itself.
const uint16_t PID_APP = 0x0001;

class LibusbTransport : public DeviceTest {
protected:
    // Closes what a test left open. Tests that call dev_close themselves clear dev, so that the
    // handle is not closed twice.
    void release() override
    {
        if (dev)
            dev_close(dev);
        dev = nullptr;
    }

    // Returns the id that the trace reports as its device. Without a manufacturer the Plug's
    // default text stays, which is the one app_priv() asks for.
    static int plug(const char *persona, const char *manufacturer = nullptr)
    {
        vr::Plug p;
        p.persona = persona;
        if (manufacturer)
            p.manufacturer = manufacturer;
        return vr::plug(p);
    }

    // The manufacturer text is part of the search, so matching vendor and product ids are not
    // enough. Fields not set here stay zero.
    static libusb_priv app_priv()
    {
        libusb_priv p = {};
        p.VID = VYREL_USB_VID;
        p.PID = PID_APP;
        p.interface = 1;
        strcpy(p.mfr, VYREL_MFR_APP);
        return p;
    }

    // Does not assert, since the failure tests need to come back with dev still null.
    void open_app()
    {
        libusb_priv p = app_priv();
        dev = dev_open(DEV_TYPE_LIBUSB, &p);
    }

    wib::dev_t *dev = nullptr;
};

// True when the names appear in this order in the list.
bool in_order(const std::vector<std::string> &list, const std::vector<std::string> &names)
{
    // Other names may stand between the wanted ones: a, c is found in a, b, c, but c, a is not.
    auto at = list.begin();
    for (const std::string &n : names) {
        at = std::find(at, list.end(), n);
        if (at == list.end())
            return false;
        // Steps past the match, so a name given twice has to occur twice.
        ++at;
    }
    return true;
}

TEST_F(LibusbTransport, ImpostorManufacturerIsSkipped)
{
    // The impostor is plugged first, so that taking the first device with the right ids would pick
    // the wrong one.
    plug("usb-fw", "Other Maker");
    const int genuine = plug("usb-fw");
    capture();
    open_app();
    ASSERT_NE(dev, nullptr);
    EXPECT_LOG(log(), "[E]", "manufacturer string mismatch");
    EXPECT_LOG(log(), "[D]", "Match: VID: 0x1D50, PID: 0x0001, MFR: " VYREL_MFR_APP);

    // A small control read, sent to learn from the trace which of the two devices the handle
    // belongs to.
    libusb_msg msg = {};
    msg.bmRequestType = 0xC2;
    msg.bRequest = 1;
    msg.wLength = 8;
    msg.timeout = 5000;
    vr::clear_trace();
    EXPECT_GE(dev_send_cmd(dev, LIBUSB_CONTROL_CMD, reinterpret_cast<uint8_t *>(&msg), sizeof msg), 2);
    EXPECT_EQ(vr::trace().back().device, genuine);
}

// The matched manufacturer text reaches the log without its control bytes.
TEST_F(LibusbTransport, ManufacturerIsLoggedPrintable)
{
    plug("usb-fw", "Vy\x1b[2J");
    libusb_priv p = app_priv();
    // The search asks for the same text, control byte included; otherwise the device would be
    // skipped and the "Match" line not logged.
    strcpy(p.mfr, "Vy\x1b[2J");
    capture();
    dev = dev_open(DEV_TYPE_LIBUSB, &p);
    ASSERT_NE(dev, nullptr);
    EXPECT_LOG(log(), "[D]", "Match: VID: 0x1D50, PID: 0x0001, MFR: Vy\\x1B[2J\n");
    EXPECT_EQ(log().find('\x1b'), std::string::npos) << log();
}

TEST_F(LibusbTransport, OnlyImpostorsGiveNothing)
{
    plug("usb-fw", "Other Maker");
    open_app();
    EXPECT_EQ(dev, nullptr);
}

TEST_F(LibusbTransport, FailedClaimIsTolerated)
{
    plug("usb-fw");
    // Armed before the open, where the claim happens. A failed claim is logged at debug level and
    // the handle is still returned.
    vr::fault(vr::Fault::ClaimFail);
    capture();
    open_app();
    ASSERT_NE(dev, nullptr);
    EXPECT_LOG(log(), "[D]", "can not claim interface: 1");
}

TEST_F(LibusbTransport, CloseResetsReleasesClosesExits)
{
    plug("usb-fw");
    open_app();
    ASSERT_NE(dev, nullptr);
    // Leaves out the calls made while opening, so the order below is that of the close alone.
    vr::clear_trace();
    EXPECT_EQ(dev_close(dev), 1);
    dev = nullptr;
    EXPECT_TRUE(in_order(vr::calls(),
                         {"libusb_reset_device", "libusb_release_interface", "libusb_close", "libusb_exit"}))
        << vr::trace_text();
}

// One step of opening that fails, with the log line it must leave. The line starts with its level
// in brackets.
struct OpenFault {
    const char *name;
    vr::Fault fault;
    const char *line;   // "[X] text"
};

void PrintTo(const OpenFault &f, std::ostream *os)
{
    *os << f.name;
}

class LibusbOpenFailure : public LibusbTransport, public ::testing::WithParamInterface<OpenFault> {};

// Every failing path gives back the list and the library (the fixture
// checks the counters).
TEST_P(LibusbOpenFailure, FailsCleanly)
{
    plug("usb-fw");
    vr::fault(GetParam().fault, 0, -1);
    capture();
    open_app();
    EXPECT_EQ(dev, nullptr);
    // Splits "[E] libusb cnt < 0" into the level "[E]", three characters, and the text from
    // position 4 on.
    std::string line = GetParam().line;
    EXPECT_LOG(log(), line.substr(0, 3), line.substr(4));
}

// The rows follow the open from library start and device list to descriptor, open and manufacturer
// string, so each one fails with more already acquired.
INSTANTIATE_TEST_SUITE_P(
    Faults, LibusbOpenFailure,
    ::testing::Values(OpenFault{"init", vr::Fault::UsbInitFail, "[E] can not initialize libusb"},
                      OpenFault{"list", vr::Fault::UsbListFail, "[E] libusb cnt < 0"},
                      OpenFault{"descriptor", vr::Fault::DescriptorFail, "[E] failed to get device descriptor"},
                      OpenFault{"open", vr::Fault::OpenFail,
                                "[W] Error, can't open device: Access denied (insufficient permissions)"},
                      OpenFault{"string", vr::Fault::StringFail, "[E] Cannot query device, is the GUI open?"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(LibusbTransport, InterruptNameRunsAnInterruptTransferOtherNamesControl)
{
    plug("usb-fw");
    open_app();
    ASSERT_NE(dev, nullptr);
    uint8_t result[8] = {0};
    int transferred = -1;
    // The name decides how the data pointer is read, so this record may go only with
    // "libusb_interrupt" and a libusb_msg with the other names.
    libusb_interrupt irq = {0x83, result, 8, &transferred, 100};
    libusb_msg msg = {};
    msg.bmRequestType = 0xC2;
    msg.bRequest = 1;
    msg.wLength = 8;
    // The last name is one letter short, which shows that the whole name is compared and not just
    // a prefix.
    struct Case {
        const char *name;
        uint8_t *data;
        vr::Exchange::Kind kind;
    } cases[] = {
        {"libusb_interrupt", reinterpret_cast<uint8_t *>(&irq), vr::Exchange::Interrupt},
        {"NULL", reinterpret_cast<uint8_t *>(&msg), vr::Exchange::Control},
        {"libusb_interrup", reinterpret_cast<uint8_t *>(&msg), vr::Exchange::Control},
    };
    for (const Case &c : cases) {
        vr::clear_trace();
        dev_send_cmd(dev, c.name, c.data, sizeof msg);
        ASSERT_FALSE(vr::trace().empty());
        EXPECT_EQ(vr::trace().back().kind, c.kind) << c.name;
    }
    vr::clear_trace();
    capture();
    // No data is waiting on the endpoint, so the 100 ms run out and libusb's time-out code comes
    // back unchanged.
    EXPECT_EQ(dev_send_cmd(dev, "libusb_interrupt", reinterpret_cast<uint8_t *>(&irq), 268), -7);
    EXPECT_EQ(dev_send_cmd(dev, "NULL", nullptr, 268), -1);
    EXPECT_LOG(log(), "[D]", "Operation timed out");
    EXPECT_LOG(log(), "[E]", "data pointer invlaid");
}

TEST(LibusbErrorText, NamesEveryCode)
{
    // -42 lies in the gap between -12 and -99, and 3 is positive. Neither is a libusb error code,
    // so both get the fallback text.
    const std::pair<int, const char *> table[] = {
        {0, "Success"},
        {-1, "Input/output error"},
        {-2, "Invalid parameter"},
        {-3, "Access denied (insufficient permissions)"},
        {-4, "No such device (it may have been disconnected)"},
        {-5, "Entity not found"},
        {-6, "Resource busy"},
        {-7, "Operation timed out"},
        {-8, "Overflow"},
        {-9, "Pipe error"},
        {-10, "System call interrupted (perhaps due to signal)"},
        {-11, "Insufficient memory"},
        {-12, "Operation not supported or unimplemented on this platform"},
        {-99, "Other error"},
        {-42, "Unknown error"},
        {3, "Unknown error"},
    };
    for (const auto &row : table)
        EXPECT_STREQ(libusb_strerr(row.first), row.second) << row.first;
}

TEST_F(LibusbTransport, OpenCloseCyclesLeakNothing)
{
    plug("usb-fw");
    for (int i = 0; i < 20; i++) {
        open_app();
        ASSERT_NE(dev, nullptr);
        EXPECT_EQ(dev_close(dev), 1);
        // Cleared in each round, so that release() does not close the last handle again.
        dev = nullptr;
    }
}

}  // namespace
