/*
 * Drives virtual receivers through the libusb calls and checks results, traced calls and resource
 * counters. A test plugs a persona, finds it by product id with open_usb(), makes its transfers,
 * then closes the handle and calls libusb_exit. The leak checks come after that exit, since they
 * expect all counters back at zero. Time-outs and restarts run on the bus's own clock, which tests
 * read with vr::now_us() and move with vr::advance_us(). The table-driven tests cover personas,
 * requests and open failures; the others cover call order, blocking reads and persona changes.
 */
#include "vr_fixture.h"

#include <libusb.h>

#include <thread>

namespace {

constexpr unsigned TIMEOUT_MS = 5000;

// Opens the first receiver with product `pid` the way the transport does.
libusb_device_handle *open_usb(uint16_t pid)
{
    libusb_device **list = nullptr;
    const ssize_t n = libusb_get_device_list(nullptr, &list);
    libusb_device_handle *h = nullptr;
    // Ends at the first receiver that opens. One that matches but fails to open leaves h null, so
    // the search goes on, and null is returned if none opens.
    for (ssize_t i = 0; i < n && !h; ++i) {
        libusb_device_descriptor desc;
        if (libusb_get_device_descriptor(list[i], &desc) == 0 && desc.idVendor == VYREL_USB_VID &&
            desc.idProduct == pid && libusb_open(list[i], &h) != 0)
            h = nullptr;
    }
    // The 1 also drops the list's reference to each device. An open handle holds its own
    // reference, so h stays valid after the list is gone.
    if (n >= 0)
        libusb_free_device_list(list, 1);
    return h;
}

std::string string_descriptor(libusb_device_handle *h, uint8_t index)
{
    unsigned char text[256] = {};
    const int n = libusb_get_string_descriptor_ascii(h, index, text, sizeof text);
    // An error becomes text such as "error -9", so a test can compare strings and failures in the
    // same way.
    return n < 0 ? "error " + std::to_string(n) : std::string(reinterpret_cast<char *>(text));
}

// Starts libusb for the test but does not stop it: each test calls libusb_exit itself, so that it
// can check the counters afterwards.
class UsbTest : public VrTest {
protected:
    void SetUp() override
    {
        VrTest::SetUp();
        ASSERT_EQ(libusb_init(nullptr), 0);
    }
};

// ---- identity ----------------------------------------------------------

struct IdentityRow {
    const char *persona;
    uint16_t pid;
    // The one interface that the persona has; the test expects the other number to be absent.
    int interface;
    const char *manufacturer;
};

class UsbIdentity : public UsbTest, public ::testing::WithParamInterface<IdentityRow> {};

TEST_P(UsbIdentity, DescriptorStringsAndInterface)
{
    const IdentityRow &row = GetParam();
    plug_as(row.persona);
    libusb_device_handle *h = open_usb(row.pid);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(string_descriptor(h, 1), row.manufacturer);
    EXPECT_EQ(libusb_claim_interface(h, row.interface), 0);
    // The ^ 1 turns 1 into 0 and 0 into 1. The failed claim must not be counted, so the counter
    // below stays at 1.
    EXPECT_EQ(libusb_claim_interface(h, row.interface ^ 1), LIBUSB_ERROR_NOT_FOUND);
    EXPECT_EQ(vr::counters().claimed_interfaces, 1);
    EXPECT_EQ(libusb_reset_device(h), 0);
    // Released before the close because closing alone leaves the claim counted, which
    // expect_no_leaks() would report.
    EXPECT_EQ(libusb_release_interface(h, row.interface), 0);
    libusb_close(h);
    libusb_exit(nullptr);
    expect_no_leaks();
}

INSTANTIATE_TEST_SUITE_P(Personas, UsbIdentity,
                         ::testing::Values(IdentityRow{"usb-fw", 0x0001, 1, VYREL_MFR_APP},
                                           IdentityRow{"usb-kestle", 0x0004, 1, VYREL_MFR_APP},
                                           IdentityRow{"usb-bl2", 0x0002, 0, VYREL_MFR_BOOT},
                                           IdentityRow{"usb-bl1", 0x0000, 0, VYREL_MFR_BOOT}),
                         VR_ROW_NAME(persona));

TEST_F(UsbTest, HidReceiversAreListedButHeldByTheKernel)
{
    vr::plug();
    libusb_device_handle *h = open_usb(0x0006);
    ASSERT_NE(h, nullptr);
    // The device can be listed and opened through libusb, but its interface cannot be claimed, and
    // the version request that a USB firmware answers fails here.
    EXPECT_EQ(libusb_claim_interface(h, 0), LIBUSB_ERROR_BUSY);
    unsigned char buf[8];
    EXPECT_EQ(libusb_control_transfer(h, 0xC2, 1, 0, 0, buf, 8, TIMEOUT_MS), LIBUSB_ERROR_PIPE);
    libusb_close(h);
    libusb_exit(nullptr);
}

TEST_F(UsbTest, ImpostorKeepsIdsButNotTheManufacturer)
{
    vr::Plug p;
    p.persona = "usb-fw";
    p.manufacturer = "Someone Else";
    vr::plug(p);
    libusb_device_handle *h = open_usb(0x0001);
    EXPECT_EQ(string_descriptor(h, 1), "Someone Else");
    EXPECT_EQ(string_descriptor(h, 3), "VR0001");
    // Index 0 gives -2, LIBUSB_ERROR_INVALID_PARAM, while an index without a string gives -9,
    // LIBUSB_ERROR_PIPE.
    EXPECT_EQ(string_descriptor(h, 0), "error -2");
    EXPECT_EQ(string_descriptor(h, 9), "error -9");
    libusb_close(h);
    libusb_exit(nullptr);
}

// ---- vendor requests ---------------------------------------------------

struct RequestRow {
    const char *persona;
    uint16_t pid;
    const char *version;
    uint8_t request;
    // The number of bytes asked for, which may be less than the reply has.
    uint16_t length;
    // What the transfer returns: the number of bytes moved, or a libusb error.
    int result;
    // The expected start of the buffer. A closing 0xEE shows that nothing was written past the
    // reply.
    Bytes data;
};

class UsbRequests : public UsbTest, public ::testing::WithParamInterface<RequestRow> {};

TEST_P(UsbRequests, VersionRequest)
{
    const RequestRow &row = GetParam();
    plug_as(row.persona, row.version);
    libusb_device_handle *h = open_usb(row.pid);
    ASSERT_NE(h, nullptr);
    // Filled with 0xEE so that bytes the transfer leaves alone can be recognised.
    Bytes buf(8, 0xEE);
    EXPECT_EQ(libusb_control_transfer(h, 0xC2, row.request, 0, 0, buf.data(), row.length,
                                      TIMEOUT_MS),
              row.result);
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + long(row.data.size())), row.data);
    libusb_close(h);
    libusb_exit(nullptr);
}

// The firmware answers request 1 with major and minor, and a length of 1 cuts version 1.2 down to
// {1}. Both bootloaders give their version on request 4, which the firmware refuses. On usb-bl1,
// request 1 has another meaning and returns 7 bytes.
INSTANTIATE_TEST_SUITE_P(
    Personas, UsbRequests,
    ::testing::Values(RequestRow{"usb-fw", 1, "3.11", 1, 8, 2, {3, 11, 0xEE}},
                      RequestRow{"usb-fw", 1, "1.2", 1, 1, 1, {1, 0xEE}},
                      RequestRow{"usb-fw", 1, "3.11", 4, 8, LIBUSB_ERROR_PIPE, {0xEE}},
                      RequestRow{"usb-bl2", 2, "2.0", 4, 8, 2, {2, 0, 0xEE}},
                      RequestRow{"usb-bl1", 0, "1.4", 4, 8, 2, {1, 4, 0xEE}},
                      RequestRow{"usb-bl1", 0, "1.4", 1, 8, 7, {1, 0x80, 0, 0, 0x40, 0, 0}},
                      RequestRow{"usb-bl1", 0, "1.4", 10, 8, LIBUSB_ERROR_PIPE, {0xEE}}),
    VR_ROW_NAME(persona));

TEST_F(UsbTest, ControlKnobsAndScripts)
{
    plug_as("usb-fw");
    libusb_device_handle *h = open_usb(0x0001);
    unsigned char buf[256] = {};
    // A fault acts on the transfer that follows and is no longer seen in the one after, so the
    // steps need no reset between them.
    vr::fault(vr::Fault::ControlFail, -42);
    EXPECT_EQ(libusb_control_transfer(h, 0xC2, 1, 0, 0, buf, 8, TIMEOUT_MS), -42);
    vr::fault(vr::Fault::ReplyLength, 0);
    EXPECT_EQ(libusb_control_transfer(h, 0xC2, 1, 0, 0, buf, 8, TIMEOUT_MS), 0);
    const uint64_t before = vr::now_us();
    vr::fault(vr::Fault::NoReply);
    EXPECT_EQ(libusb_control_transfer(h, 0xC2, 1, 0, 0, buf, 8, TIMEOUT_MS), LIBUSB_ERROR_TIMEOUT);
    // The whole time-out passes on the bus's clock: 5000 ms are exactly 5000000 us.
    EXPECT_EQ(vr::now_us() - before, TIMEOUT_MS * 1000u);
    // Sets the reply to request 0x30. 256 bytes fill buf completely, and the last one is checked.
    vr::script_control(0x30, Bytes(256, 0x5A));
    EXPECT_EQ(libusb_control_transfer(h, 0xC2, 0x30, 0, 0, buf, 256, TIMEOUT_MS), 256);
    EXPECT_EQ(buf[255], 0x5A);
    // 0x42 lacks the top bit of 0xC2, so this transfer sends. Its data are the first 4 bytes of
    // buf, still 0x5A from the read before.
    EXPECT_EQ(libusb_control_transfer(h, 0x42, 0x30, 7, 9, buf, 4, TIMEOUT_MS), 4);
    const vr::Exchange last = vr::trace().back();
    EXPECT_EQ(last.name, "42/30");
    // The trace holds the 8 setup bytes and then the data: type, request, value 7, index 9 and
    // length 4, the last three as two bytes each, low byte first.
    EXPECT_EQ(last.out, (Bytes{0x42, 0x30, 7, 0, 9, 0, 4, 0, 0x5A, 0x5A, 0x5A, 0x5A}));
    libusb_close(h);
    libusb_exit(nullptr);
}

TEST_F(UsbTest, ForeignPointersGiveErrorsNotCrashes)
{
    libusb_device_descriptor desc;
    libusb_device_handle *h = nullptr;
    // An address that is no device of the bus. The calls must recognise that without reading
    // through it as a device.
    auto *bogus = reinterpret_cast<libusb_device *>(&desc);
    EXPECT_EQ(libusb_get_device_descriptor(bogus, &desc), LIBUSB_ERROR_INVALID_PARAM);
    EXPECT_EQ(libusb_open(bogus, &h), LIBUSB_ERROR_INVALID_PARAM);
    EXPECT_EQ(libusb_get_device_list(nullptr, nullptr), LIBUSB_ERROR_INVALID_PARAM);
    unsigned char buf[8];
    // h is still null because the open failed. The request is traced as a control exchange all the
    // same.
    EXPECT_EQ(libusb_control_transfer(h, 0xC2, 1, 0, 0, buf, 8, TIMEOUT_MS),
              LIBUSB_ERROR_NO_DEVICE);
    EXPECT_EQ(vr::trace().back().kind, vr::Exchange::Control);
    libusb_exit(nullptr);
    int notes = 0;
    for (const vr::Exchange &e : vr::trace())
        notes += e.kind == vr::Exchange::Note;
    EXPECT_EQ(notes, 3);
}

// ---- failures of the open path -----------------------------------------

struct OpenFaultRow {
    const char *label;
    vr::Fault fault;
    // Passed to the fault as its error code; with 0 each fault gives its own usual error. OpenFail
    // gives LIBUSB_ERROR_ACCESS for 0 and LIBUSB_ERROR_NO_MEM when told so.
    int value;
    int expected;
};

// Built on VrTest and not on UsbTest, because libusb_init is itself one of the calls that must
// fail inside the test.
class UsbOpenFaults : public VrTest, public ::testing::WithParamInterface<OpenFaultRow> {};

TEST_P(UsbOpenFaults, ReturnTheirError)
{
    const OpenFaultRow &row = GetParam();
    plug_as("usb-fw");
    vr::fault(row.fault, row.value);
    // Each step runs only if the one before succeeded, so result ends up as the first error.
    int result = libusb_init(nullptr);
    libusb_device **list = nullptr;
    libusb_device_handle *h = nullptr;
    libusb_device_descriptor desc;
    if (result == 0)
        result = int(libusb_get_device_list(nullptr, &list));
    // The list call returns a count, 1 here, so success is >= 0 at this step and exactly 0 at the
    // steps after it.
    if (result >= 0)
        result = libusb_get_device_descriptor(list[0], &desc);
    if (result == 0)
        result = libusb_open(list[0], &h);
    if (result == 0)
        result = libusb_claim_interface(h, 1);
    unsigned char text[64];
    if (result == 0)
        result = libusb_get_string_descriptor_ascii(h, 1, text, sizeof text);
    EXPECT_EQ(result, row.expected);
    // Gives back just what was obtained before the failure. A failed libusb_init must not be
    // paired with libusb_exit, or the init balance would go below zero.
    if (h)
        libusb_close(h);
    if (list)
        libusb_free_device_list(list, 1);
    if (row.fault != vr::Fault::UsbInitFail)
        libusb_exit(nullptr);
    const vr::Counters c = vr::counters();
    EXPECT_EQ(c.libusb_devices, 0);
    EXPECT_EQ(c.libusb_init_balance, 0);
}

// One row for each call on the open path, in the order the test makes them, plus a second open
// failure with a chosen error code.
INSTANTIATE_TEST_SUITE_P(
    Knobs, UsbOpenFaults,
    ::testing::Values(
        OpenFaultRow{"init", vr::Fault::UsbInitFail, 0, LIBUSB_ERROR_OTHER},
        OpenFaultRow{"list", vr::Fault::UsbListFail, 0, LIBUSB_ERROR_NO_MEM},
        OpenFaultRow{"descriptor", vr::Fault::DescriptorFail, 0, LIBUSB_ERROR_IO},
        OpenFaultRow{"open", vr::Fault::OpenFail, 0, LIBUSB_ERROR_ACCESS},
        OpenFaultRow{"open_nomem", vr::Fault::OpenFail, LIBUSB_ERROR_NO_MEM, LIBUSB_ERROR_NO_MEM},
        OpenFaultRow{"claim", vr::Fault::ClaimFail, 0, LIBUSB_ERROR_BUSY},
        OpenFaultRow{"string", vr::Fault::StringFail, 0, LIBUSB_ERROR_PIPE}),
    VR_ROW_NAME(label));

// ---- counters and call order ------------------------------------------

TEST_F(UsbTest, CountersCatchWhatWasNotGivenBack)
{
    plug_as("usb-fw");
    libusb_device **list = nullptr;
    ASSERT_EQ(libusb_get_device_list(nullptr, &list), 1);
    libusb_device_handle *h = nullptr;
    ASSERT_EQ(libusb_open(list[0], &h), 0);
    ASSERT_EQ(libusb_claim_interface(h, 1), 0);
    vr::Counters c = vr::counters();
    EXPECT_EQ(c.device_lists, 1);
    // One reference belongs to the list and one to the open handle.
    EXPECT_EQ(c.libusb_devices, 2);
    EXPECT_EQ(c.libusb_handles, 1);
    EXPECT_EQ(c.claimed_interfaces, 1);
    EXPECT_EQ(c.libusb_init_balance, 1);
    libusb_free_device_list(list, 1);
    libusb_close(h); // without releasing the interface
    libusb_exit(nullptr);
    c = vr::counters();
    // The other counters return to zero, but closing does not count as releasing, so the missing
    // release stays visible.
    EXPECT_EQ(c.claimed_interfaces, 1);
    // Clears the known leak in this copy only, so that all_zero() can check the remaining
    // counters.
    c.claimed_interfaces = 0;
    EXPECT_TRUE(c.all_zero()) << vr::counters_text(c);
}

TEST_F(UsbTest, CallOrderIsTraced)
{
    plug_as("usb-bl2");
    libusb_device_handle *h = open_usb(0x0002);
    libusb_claim_interface(h, 0);
    // Drops the calls made by plugging, searching and claiming, so the expected list starts with
    // the reset.
    vr::clear_trace();
    libusb_reset_device(h);
    libusb_release_interface(h, 0);
    libusb_close(h);
    libusb_exit(nullptr);
    EXPECT_EQ(vr::calls(), (std::vector<std::string>{"libusb_reset_device",
                                                     "libusb_release_interface", "libusb_close",
                                                     "libusb_exit"}));
    expect_no_leaks();
}

// ---- interrupt endpoint ------------------------------------------------

TEST_F(UsbTest, InterruptTimeOutAndResult)
{
    const int id = plug_as("usb-fw", "1.2");
    libusb_device_handle *h = open_usb(0x0001);
    unsigned char byte = 0xEE;
    int moved = -1;
    const uint64_t before = vr::now_us();
    // 0x83 is an IN endpoint. With nothing queued the wait takes the full 100 ms, or 100000 us on
    // the bus's clock, and moved is set to 0 rather than left at -1.
    EXPECT_EQ(libusb_interrupt_transfer(h, 0x83, &byte, 1, &moved, 100), LIBUSB_ERROR_TIMEOUT);
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(vr::now_us() - before, 100000u);
    vr::push_interrupt(id, {2});
    EXPECT_EQ(libusb_interrupt_transfer(h, 0x83, &byte, 1, &moved, 100), 0);
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(byte, 2);
    // No data can be read from endpoint 0x81, and this is reported at once as a pipe error, not as
    // a time-out.
    EXPECT_EQ(libusb_interrupt_transfer(h, 0x81, &byte, 1, &moved, 100), LIBUSB_ERROR_PIPE);
    libusb_close(h);
    libusb_exit(nullptr);
}

// The three events that must end an interrupt read without a time-out.
enum class Wake { Result, Unplug, Close };

std::string wake_name(Wake w)
{
    return w == Wake::Result ? "result" : w == Wake::Unplug ? "unplug" : "close";
}

class UsbBlockingWait : public UsbTest, public ::testing::WithParamInterface<Wake> {};

TEST_P(UsbBlockingWait, EndsOnResultDepartureOrClose)
{
    const int id = plug_as("usb-fw", "1.2");
    libusb_device_handle *h = open_usb(0x0001);
    unsigned char byte = 0xEE;
    int moved = -1;
    // Starts as 1, which is neither success nor a libusb error, so a call that never stored its
    // result would be noticed.
    int result = 1;
    // A time-out of 0 means to wait without limit, so only the event chosen below can end the
    // read.
    std::thread worker([&] { result = libusb_interrupt_transfer(h, 0x83, &byte, 1, &moved, 0); });
    // Control requests keep working while the worker waits.
    unsigned char version[8];
    EXPECT_EQ(libusb_control_transfer(h, 0xC2, 1, 0, 0, version, 8, TIMEOUT_MS), 2);
    switch (GetParam()) {
    case Wake::Result:
        vr::push_interrupt(id, {0});
        break;
    case Wake::Unplug:
        vr::unplug(id);
        break;
    case Wake::Close:
        libusb_close(h);
        // Keeps the clean-up after the join from closing the handle a second time.
        h = nullptr;
        break;
    }
    // The worker writes result, byte and moved through references, so they may be read only after
    // the join.
    worker.join();
    EXPECT_EQ(result, GetParam() == Wake::Result ? 0 : LIBUSB_ERROR_NO_DEVICE);
    if (h)
        libusb_close(h);
    libusb_exit(nullptr);
    expect_no_leaks();
}

INSTANTIATE_TEST_SUITE_P(Wakes, UsbBlockingWait,
                         ::testing::Values(Wake::Result, Wake::Unplug, Wake::Close),
                         [](const auto &info) { return wake_name(info.param); });

// ---- restarts ----------------------------------------------------------

TEST_F(UsbTest, DfuAndLeaveSwitchPersonas)
{
    const int id = plug_as("usb-fw", "3.11");
    libusb_device_handle *h = open_usb(0x0001);
    unsigned char buf[8];
    // Request 5 with value 90 restarts the firmware into its bootloader. The old handle is dead
    // from then on: transfers find no device and a reset gives LIBUSB_ERROR_NOT_FOUND.
    EXPECT_EQ(libusb_control_transfer(h, 0xC2, 5, 90, 0, buf, 8, TIMEOUT_MS), 0);
    EXPECT_EQ(libusb_control_transfer(h, 0xC2, 1, 0, 0, buf, 8, TIMEOUT_MS),
              LIBUSB_ERROR_NO_DEVICE);
    EXPECT_EQ(libusb_reset_device(h), LIBUSB_ERROR_NOT_FOUND);
    libusb_close(h);
    // Moves the clock 1.5 s ahead, past the restart. The receiver keeps its id but has another
    // product id, so it must be searched and opened again.
    vr::advance_us(1500000);
    EXPECT_EQ(vr::persona(id), "usb-bl2");
    h = open_usb(0x0002);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(string_descriptor(h, 1), VYREL_MFR_BOOT);
    // Request 11 makes this bootloader start the firmware again, which comes back with the version
    // it had before.
    EXPECT_EQ(libusb_control_transfer(h, 0xC2, 11, 0, 0, buf, 8, TIMEOUT_MS), 0);
    libusb_close(h);
    vr::advance_us(1500000);
    EXPECT_EQ(vr::persona(id), "usb-fw");
    EXPECT_EQ(vr::version(id).minor, 11);
    libusb_exit(nullptr);
    expect_no_leaks();
}

TEST_F(UsbTest, GenerationOneBootloaderLeavesWithAFailedTransfer)
{
    vr::Plug p;
    p.persona = "usb-fw";
    // The bootloader version decides which persona appears after the restart: 1.4 gives usb-bl1,
    // with product id 0x0000.
    p.boot_version = "1.4";
    const int id = vr::plug(p);
    libusb_device_handle *h = open_usb(0x0001);
    unsigned char buf[8];
    libusb_control_transfer(h, 0xC2, 5, 90, 0, buf, 8, TIMEOUT_MS);
    libusb_close(h);
    vr::advance_us(1500000);
    EXPECT_EQ(vr::persona(id), "usb-bl1");
    h = open_usb(0x0000);
    // This bootloader leaves on request 9 with value 11. The transfer ends in a pipe error
    // although the restart takes place, so a caller must not take that error as a refusal.
    EXPECT_EQ(libusb_control_transfer(h, 0xC2, 9, 11, 0, buf, 8, TIMEOUT_MS), LIBUSB_ERROR_PIPE);
    libusb_close(h);
    vr::advance_us(1500000);
    EXPECT_EQ(vr::persona(id), "usb-fw");
    libusb_exit(nullptr);
}

} // namespace
