/*
 * Drives the virtual receiver through the hidapi calls a host makes and checks what comes back. A
 * test plugs a persona, opens one of its interfaces, writes a command report and reads the reply,
 * whose byte 12 is the status and whose payload starts at 13. Faults are armed between the open
 * and the write they are meant to hit, except the one that fails the open itself. Timeouts and
 * restarts run on a virtual clock, so a test can wait ten seconds without spending them. Handles,
 * enumerations and init calls are counted, which is why lists are freed and handles closed before
 * the leak check.
 */
#include "vr_fixture.h"

#include "timelib.h"

#include <cwchar>
#include <tuple>

namespace {

// A null pointer gives an empty string, since hid_error() returns null when nothing has failed.
// The cast keeps one byte per character, which is enough for ASCII texts.
std::string narrow(const wchar_t *w)
{
    std::string s;
    for (; w && *w; ++w)
        s += char(*w);
    return s;
}

// ---- enumeration -------------------------------------------------------

struct EnumRow {
    const char *persona;
    uint16_t pid;
    std::vector<int> interfaces; // empty: not a HID device
    const char *manufacturer;
};

class HidEnumeration : public VrTest, public ::testing::WithParamInterface<EnumRow> {};

TEST_P(HidEnumeration, PresentsItsIdentity)
{
    const EnumRow &row = GetParam();
    plug_as(row.persona);
    hid_device_info *list = hid_enumerate(0, 0);
    std::vector<int> ifaces;
    // For the usb personas the list is empty and this body does not run, so their pid 0 and empty
    // manufacturer are placeholders. The comparison of ifaces after the loop is what checks those
    // rows.
    for (hid_device_info *i = list; i; i = i->next) {
        EXPECT_EQ(i->vendor_id, VYREL_USB_VID);
        EXPECT_EQ(i->product_id, row.pid);
        EXPECT_EQ(narrow(i->manufacturer_string), row.manufacturer);
        ifaces.push_back(i->interface_number);
    }
    hid_free_enumeration(list);
    // The order counts as well: interface 0 has to be listed before interface 2.
    EXPECT_EQ(ifaces, row.interfaces);
    expect_no_leaks();
}

INSTANTIATE_TEST_SUITE_P(
    Personas, HidEnumeration,
    ::testing::Values(EnumRow{"hid-fw", 0x0006, {0, 2}, VYREL_MFR_APP},
                      EnumRow{"hid-bl", 0x0005, {0}, VYREL_MFR_BOOT},
                      EnumRow{"test", 0x0006, {0, 2}, VYREL_MFR_APP},
                      EnumRow{"usb-fw", 0, {}, ""}, EnumRow{"usb-bl1", 0, {}, ""}),
    VR_ROW_NAME(persona));

TEST_F(VrTest, EnumerationFiltersByVendorAndProduct)
{
    vr::Plug foreign;
    // Just the vendor differs from a default receiver, so this one tests the vendor filter while
    // the hid-bl one, with product 0x0005, tests the product filter. The two entries left are
    // interfaces 0 and 2 of the default receiver.
    foreign.vid = 0x1234;
    vr::plug(foreign);
    vr::plug();
    vr::Plug boot;
    boot.persona = "hid-bl";
    vr::plug(boot);
    int n = 0;
    hid_device_info *list = hid_enumerate(VYREL_USB_VID, 0x0006);
    for (hid_device_info *i = list; i; i = i->next, ++n)
        EXPECT_EQ(i->vendor_id, VYREL_USB_VID);
    hid_free_enumeration(list);
    EXPECT_EQ(n, 2);
    // Product 0 matches any product, so the null result is due to the vendor alone.
    EXPECT_EQ(hid_enumerate(0x4321, 0), nullptr);
}

// ---- replies per persona -----------------------------------------------

struct ReplyRow {
    const char *persona;
    const char *version;
    const char *command;
    Bytes payload;
    // Report length without the id byte: 32 or 64, which makes 33 or 65 bytes on the wire.
    size_t len;
    uint8_t status;
    Bytes reply_prefix; // expected start of the reply payload
};

class HidReplies : public VrTest, public ::testing::WithParamInterface<ReplyRow> {};

TEST_P(HidReplies, AnswerInTheRequestsFormat)
{
    const ReplyRow &row = GetParam();
    plug_as(row.persona, row.version);
    hid_device *h = open_hid(std::string(row.persona) == "hid-bl" ? 0x0005 : 0x0006);
    ASSERT_NE(h, nullptr);
    const Bytes req = command_report(row.command, row.payload, row.len);
    const Bytes reply = exchange(h, row.command, row.payload, row.len);
    ASSERT_EQ(reply.size(), row.len + 1) << vr::trace_text();
    // The reply uses the size of the request: id 1 goes with 32 bytes and id 5 with 64.
    EXPECT_EQ(reply[0], row.len == 32 ? 1 : 5);
    EXPECT_TRUE(std::equal(req.begin() + 1, req.begin() + 12, reply.begin() + 1)) << "name echo";
    EXPECT_EQ(reply[12], row.status);
    // Compares as many bytes as the row gives, so an empty prefix checks the status and the name
    // echo but says nothing about the payload.
    EXPECT_EQ(Bytes(reply.begin() + 13, reply.begin() + 13 + long(row.reply_prefix.size())),
              row.reply_prefix);
    hid_close(h);
    expect_no_leaks();
}

// The getversion payload: three 16-bit little-endian numbers, four zero bytes, then "release" from
// offset 10. Its 19 bytes fit the 20 that a 32-byte report has for payload.
Bytes version_t(uint8_t major, uint8_t minor, uint8_t patch)
{
    return {major, 0, minor, 0, patch, 0, 0, 0, 0, 0, 'r', 'e', 'l', 'e', 'a', 's', 'e', 0, 0};
}

// Several rows stand in pairs around a limit. usb_if is unknown to 4.5.9 and answered by 4.6.0,
// and the bytes FE CA BE BA are found at 0x4000 on bootloader 3.3.0 but at 0x6C00 on 3.2.0. peek
// answers 255 for 0x4002, which is not a multiple of four, and for 0x10000. The test persona has
// nothing scripted here, so even getversion gets 254.
INSTANTIATE_TEST_SUITE_P(
    Personas, HidReplies,
    ::testing::Values(
        ReplyRow{"hid-fw", "4.9.8", "getversion", {}, 32, 0, version_t(4, 9, 8)},
        ReplyRow{"hid-fw", "4.10.2", "getversion", {}, 64, 0, version_t(4, 10, 2)},
        ReplyRow{"hid-fw", "4.9.8", "nosuchcmd", {}, 32, 254, Bytes(20, 0)},
        ReplyRow{"hid-fw", "4.9.8", "0123456789", {}, 64, 254, {}},
        ReplyRow{"hid-fw", "4.6.0", "usb_if", {1, 0, 0, 0, 0}, 32, 0, {}},
        ReplyRow{"hid-fw", "4.5.9", "usb_if", {1, 0, 0, 0, 0}, 32, 254, {}},
        ReplyRow{"hid-fw", "5.0.0", "usb_if", {1, 0, 0, 0, 0}, 32, 0, {}},
        ReplyRow{"hid-fw", "4.0.0", "bflag", {}, 32, 0, {}},
        ReplyRow{"hid-fw", "4.0.0", "bflag_stay", {}, 32, 0, {}},
        ReplyRow{"hid-bl", "3.3.1", "getversion", {}, 32, 0, version_t(3, 3, 1)},
        ReplyRow{"hid-bl", "3.3.0", "peek", le32(0x4000), 32, 0, {0xFE, 0xCA, 0xBE, 0xBA}},
        ReplyRow{"hid-bl", "3.3.0", "peek", le32(0x4004), 32, 0, {2, 0, 0, 0}},
        ReplyRow{"hid-bl", "3.2.0", "peek", le32(0x6C00), 32, 0, {0xFE, 0xCA, 0xBE, 0xBA}},
        ReplyRow{"hid-bl", "3.2.0", "peek", le32(0x4004), 32, 0, {1, 0, 0, 0}},
        ReplyRow{"hid-bl", "3.3.0", "peek", le32(0x4002), 32, 255, {}},
        ReplyRow{"hid-bl", "3.3.0", "peek", le32(0x10000), 32, 255, {}},
        ReplyRow{"hid-bl", "3.3.0", "usb_if", {1, 0, 0, 0, 0}, 32, 254, {}},
        ReplyRow{"test", "", "getversion", {}, 32, 254, {}}),
    [](const auto &info) {
        // The index is passed along because pairs such as hid-bl and peek occur in several rows,
        // and GoogleTest needs unique test names.
        return row_name(info.index, std::string(info.param.persona) + "_" + info.param.command);
    });

TEST_F(VrTest, BootloaderHeaderCarriesTheApplication)
{
    vr::Plug p;
    p.persona = "hid-bl";
    p.app_version = "4.7.3";
    p.sku = "Vyrel 2.0 [pemby]";
    const int id = vr::plug(p);
    // Two 16-bit fields share this little-endian word: the major number is in the low half and the
    // minor in the high half, so 4.7 reads as 0x00070004.
    EXPECT_EQ(vr::flash_word(id, 0x4000 + 20), 0x00070004u); // major 4, minor 7
    EXPECT_EQ(vr::flash_word(id, 0x4000 + 32), 0x65727956u);  // "Vyre"
    EXPECT_EQ(vr::flash_word(id, 0x4000 + 120) & 0xFF, 0u);   // tested
    // The same settings without an application leave the header's place erased, and erased flash
    // reads as all ones.
    p.has_app = false;
    EXPECT_EQ(vr::flash_word(vr::plug(p), 0x4000), 0xFFFFFFFFu);
}

TEST_F(VrTest, ScriptedRepliesAnswerInOrderAndTheLastOneSticks)
{
    plug_as("test");
    // 52 bytes is the most a 64-byte report can carry: 65 on the wire less the 13 before the
    // payload. The bytes count up from 1, so a shifted or cut copy would show.
    Bytes long_payload(52);
    for (size_t i = 0; i < long_payload.size(); ++i)
        long_payload[i] = uint8_t(i + 1);
    vr::script("first", long_payload);
    vr::script("first", {9}, 255);
    hid_device *h = open_hid(0x0006, 2);
    ASSERT_NE(h, nullptr);
    Bytes reply = exchange(h, "first", {}, 64);
    ASSERT_EQ(reply.size(), 65u);
    EXPECT_EQ(Bytes(reply.begin() + 13, reply.end()), long_payload);
    // The first round takes the second scripted reply; the second round finds no further one and
    // gets the same reply again.
    for (int i = 0; i < 2; ++i) {
        reply = exchange(h, "first");
        ASSERT_EQ(reply.size(), 33u);
        EXPECT_EQ(reply[12], 255);
        EXPECT_EQ(reply[13], 9);
    }
    hid_close(h);
}

TEST_F(VrTest, UsbIfSwitchesTheStreamOnEitherInterface)
{
    const int id = plug_as("hid-fw", "4.6.0");
    hid_device *h = open_hid(0x0006, 2);
    EXPECT_EQ(exchange(h, "usb_if", {1, 0, 0, 0, 1})[12], 0);
    EXPECT_TRUE(vr::ir_stream(id));
    // The number in front is a 32-bit interface and the last byte is the switch. A refused request
    // must leave the stream as it was, hence the second look at ir_stream().
    EXPECT_EQ(exchange(h, "usb_if", {2, 0, 0, 0, 0})[12], 255); // only interface 1
    EXPECT_TRUE(vr::ir_stream(id));
    EXPECT_EQ(exchange(h, "usb_if", {1, 0, 0, 0, 0})[12], 0);
    EXPECT_FALSE(vr::ir_stream(id));
    hid_close(h);
}

// ---- fault knobs -------------------------------------------------------

struct FaultRow {
    // One fault and the reads that should follow it. A read size of 0 is a timeout, and byte_at -1
    // skips the byte check, as the row without a reply needs.
    const char *label;
    vr::Fault fault;
    int value;
    size_t len;
    std::vector<int> read_sizes; // results of the reads after the write
    int byte_at;                 // index checked in the last report read
    int byte_value;
};

class HidFaults : public VrTest, public ::testing::WithParamInterface<FaultRow> {};

TEST_P(HidFaults, ShapeTheNextReply)
{
    const FaultRow &row = GetParam();
    vr::plug();
    hid_device *h = open_hid(0x0006);
    ASSERT_NE(h, nullptr);
    vr::fault(row.fault, row.value);
    const Bytes req = command_report("getversion", {}, row.len);
    ASSERT_EQ(hid_write(h, req.data(), req.size()), int(req.size()));
    Bytes report(128);
    std::vector<int> sizes;
    // One read is made per expected result, all into the same buffer, so the byte check below sees
    // the last report. The ten-second timeout passes on the virtual clock.
    for (size_t i = 0; i < row.read_sizes.size(); ++i)
        sizes.push_back(hid_read_timeout(h, report.data(), row.len + 1, 10000));
    EXPECT_EQ(sizes, row.read_sizes) << vr::trace_text();
    if (row.byte_at >= 0) {
        EXPECT_EQ(report[size_t(row.byte_at)], row.byte_value);
    }
    // The knob fired once: the next exchange is sound again.
    const Bytes again = exchange(h, "getversion", {}, row.len);
    ASSERT_EQ(again.size(), row.len + 1);
    EXPECT_EQ(again[12], 0);
    hid_close(h);
}

// The value is read differently by each fault. For ShortReport 0 means one byte less, 33 down to
// 32, while 2 means two bytes in all. For WrongId 0 picks the other reply id, 5 in place of 1,
// while 9 is used as the id. The stray rows expect two reports and check the id of the second,
// which is the real reply.
INSTANTIATE_TEST_SUITE_P(
    Knobs, HidFaults,
    ::testing::Values(FaultRow{"no reply", vr::Fault::NoReply, 0, 32, {0}, -1, 0},
                      FaultRow{"wrong name", vr::Fault::WrongName, 0, 32, {33}, 1, 'w'},
                      FaultRow{"status 255", vr::Fault::Status, 255, 32, {33}, 12, 255},
                      FaultRow{"status 7", vr::Fault::Status, 7, 64, {65}, 12, 7},
                      FaultRow{"other id", vr::Fault::WrongId, 0, 32, {33}, 0, 5},
                      FaultRow{"id 9", vr::Fault::WrongId, 9, 64, {65}, 0, 9},
                      FaultRow{"one short", vr::Fault::ShortReport, 0, 32, {32}, 0, 1},
                      FaultRow{"two bytes", vr::Fault::ShortReport, 2, 64, {2}, 0, 5},
                      FaultRow{"stray ir", vr::Fault::StrayReport, 0, 64, {65, 65}, 0, 5},
                      FaultRow{"stray 3", vr::Fault::StrayReport, 3, 32, {33, 33}, 0, 1}),
    VR_ROW_NAME(label));

TEST_F(VrTest, StrayReportComesFirst)
{
    vr::plug();
    hid_device *h = open_hid(0x0006);
    vr::fault(vr::Fault::StrayReport);
    const Bytes req = command_report("getversion");
    hid_write(h, req.data(), req.size());
    Bytes report(65);
    // With no value given the stray report is 65 bytes with id 7, so both its size and its id
    // differ from the 33-byte reply behind it.
    ASSERT_EQ(hid_read_timeout(h, report.data(), report.size(), 100), 65);
    EXPECT_EQ(report[0], 7);
    ASSERT_EQ(hid_read_timeout(h, report.data(), report.size(), 100), 33);
    EXPECT_EQ(report[0], 1);
    hid_close(h);
}

// A reply held back comes when the next report is written, before that
// report's own reply.
TEST_F(VrTest, LateReplyComesWithTheNextRequest)
{
    vr::plug();
    hid_device *h = open_hid(0x0006);
    vr::fault(vr::Fault::LateReply);
    // For these offsets h_peek answers with the offset itself in the first payload byte. That
    // shows which request a reply belongs to, which two getversion replies could not.
    const Bytes first = command_report("h_peek", {8});
    hid_write(h, first.data(), first.size());
    Bytes report(65);
    EXPECT_EQ(hid_read_timeout(h, report.data(), report.size(), 100), 0) << "not yet";
    EXPECT_EQ(vr::pending_reports(1), 1u) << "held back";
    const Bytes second = command_report("h_peek", {12});
    hid_write(h, second.data(), second.size());
    ASSERT_EQ(hid_read_timeout(h, report.data(), report.size(), 100), 33);
    EXPECT_EQ(report[13], 8) << "the first request's reply";
    ASSERT_EQ(hid_read_timeout(h, report.data(), report.size(), 100), 33);
    EXPECT_EQ(report[13], 12);
    EXPECT_EQ(vr::pending_reports(1), 0u);
    hid_close(h);
}

TEST_F(VrTest, KnobCountsAndAlways)
{
    vr::plug();
    hid_device *h = open_hid(0x0006);
    // The third argument is how many times the fault strikes, the fourth how many chances it lets
    // pass first, and a count of -1 keeps it armed. So (255, 1, 2) gives 0, 0, 255, 0.
    vr::fault(vr::Fault::Status, 254, 2);
    EXPECT_EQ(exchange(h, "getversion")[12], 254);
    EXPECT_EQ(exchange(h, "getversion")[12], 254);
    EXPECT_EQ(exchange(h, "getversion")[12], 0);
    vr::fault(vr::Fault::Status, 255, 1, 2);
    EXPECT_EQ(exchange(h, "getversion")[12], 0);
    EXPECT_EQ(exchange(h, "getversion")[12], 0);
    EXPECT_EQ(exchange(h, "getversion")[12], 255);
    EXPECT_EQ(exchange(h, "getversion")[12], 0);
    vr::fault(vr::Fault::WriteFail, 0, -1);
    const Bytes req = command_report("getversion");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(hid_write(h, req.data(), req.size()), -1);
    EXPECT_EQ(narrow(hid_error(h)), "write failed");
    hid_close(h);
}

// A knob armed on a named command lets every other command pass, its
// skips included, so a poll running meanwhile cannot take it.
TEST_F(VrTest, KnobOnANamedCommand)
{
    vr::plug();
    hid_device *h = open_hid(0x0006);
    // Strikes once, after one skipped record. The ir_state exchanges in between must use up
    // neither the skip nor the strike; if they did, the second record would not be the one
    // answered with 255.
    vr::fault_on("record", vr::Fault::Status, 255, 1, 1);
    EXPECT_EQ(exchange(h, "ir_state")[12], 0);
    EXPECT_EQ(exchange(h, "record", {1, 0, 4})[12], 0) << "skipped";
    EXPECT_EQ(exchange(h, "ir_state")[12], 0);
    EXPECT_EQ(exchange(h, "record", {1, 0, 4})[12], 255);
    EXPECT_EQ(exchange(h, "record", {1, 0, 4})[12], 0);
    vr::fault_on("clearstate", vr::Fault::WriteFail);
    const Bytes state = command_report("ir_state"), clear = command_report("clearstate");
    // The fault waits for clearstate, so this write passes although it comes first.
    EXPECT_EQ(hid_write(h, state.data(), state.size()), int(state.size()));
    EXPECT_EQ(hid_write(h, clear.data(), clear.size()), -1);
    hid_close(h);
}

TEST_F(VrTest, OpenPathFailureSkipsOneOpen)
{
    vr::plug();
    vr::fault(vr::Fault::OpenPathFail);
    EXPECT_EQ(open_hid(0x0006), nullptr);
    // There is no handle to ask after a failed open, so the error is read with a null device.
    EXPECT_NE(hid_error(nullptr), nullptr);
    hid_device *h = open_hid(0x0006);
    EXPECT_NE(h, nullptr);
    hid_close(h);
    expect_no_leaks();
}

TEST_F(VrTest, RefusedReportsFailTheWrite)
{
    vr::plug();
    hid_device *h = open_hid(0x0006);
    // No call on the handle has failed yet, so there is no error text; the check after the refused
    // writes relies on this.
    EXPECT_EQ(hid_error(h), nullptr);
    const Bytes page(65, 4);   // firmware has no data-page report
    const Bytes odd = {9, 1, 2};
    EXPECT_EQ(hid_write(h, page.data(), page.size()), -1);
    EXPECT_EQ(hid_write(h, odd.data(), odd.size()), -1);
    EXPECT_NE(hid_error(h), nullptr);
    // A refused report must not leave a reply behind, or the next exchange would read it as its
    // own.
    EXPECT_EQ(vr::pending_reports(1), 0u);
    hid_close(h);
}

// ---- data pages --------------------------------------------------------

TEST_F(VrTest, BootloaderAcknowledgesDataPages)
{
    const int id = plug_as("hid-bl");
    hid_device *h = open_hid(0x0005);
    // The payload is two little-endian words, 0 and 2; two data pages follow.
    EXPECT_EQ(exchange(h, "program", {0, 0, 0, 0, 2, 0, 0, 0})[12], 0);
    Bytes page(65, 0);
    page[0] = 4;
    for (int i = 1; i <= 64; ++i)
        page[size_t(i)] = uint8_t(i);
    Bytes ack(2);
    for (int status : {0, 6}) {
        // The first page gets the plain acknowledgement, the second a fault status of 6. An
        // acknowledgement is two bytes, id 3 and the status, with no name echo.
        if (status)
            vr::fault(vr::Fault::Status, status);
        ASSERT_EQ(hid_write(h, page.data(), page.size()), 65);
        ASSERT_EQ(hid_read_timeout(h, ack.data(), ack.size(), 10000), 2);
        EXPECT_EQ(ack, (Bytes{3, uint8_t(status)}));
    }
    // The page answered with status 6 is kept too, so the count is of pages received and not of
    // pages accepted.
    ASSERT_EQ(vr::data_pages(id).size(), 2u);
    EXPECT_EQ(vr::data_pages(id)[0], Bytes(page.begin() + 1, page.end()));
    // The trace ends with the last page's write and then the read of its acknowledgement, so the
    // write is the entry before the last.
    EXPECT_EQ(vr::trace()[vr::trace().size() - 2].name, "data");
    hid_close(h);
}

// ---- queues and time ---------------------------------------------------

TEST_F(VrTest, TimeOutAdvancesTheVirtualClockOnly)
{
    vr::plug();
    hid_device *h = open_hid(0x0006);
    const uint64_t before = vr::now_us();
    // The timelib clock and the virtual one are the same, so code that measures time through
    // timelib follows the model's waits.
    EXPECT_EQ(time_now_us(), before);
    Bytes report(65);
    EXPECT_EQ(hid_read_timeout(h, report.data(), report.size(), 10000), 0);
    EXPECT_EQ(vr::now_us() - before, 10000000u);
    // A timeout of 0 is a poll: it finds nothing and leaves the clock where the ten-second wait
    // put it, at 10,000,000 us. The sleep then adds 250,000.
    EXPECT_EQ(hid_read_timeout(h, report.data(), report.size(), 0), 0);
    EXPECT_EQ(vr::now_us() - before, 10000000u);
    time_sleep_ms(250);
    EXPECT_EQ(time_now_us() - before, 10250000u);
    hid_close(h);
}

TEST_F(VrTest, QueuedReportsWaitForTheNextHandle)
{
    const int id = vr::plug();
    // Queued before a handle exists, one report for interface 0 and one for interface 2. The
    // handle opened below reads the first and then times out, because the other interface's report
    // is not handed to it.
    vr::queue_report(id, Bytes(33, 1));
    vr::queue_report(id, Bytes(65, 5), 2);
    EXPECT_EQ(vr::pending_reports(id), 2u);
    hid_device *h = open_hid(0x0006);
    Bytes report(64);
    EXPECT_EQ(hid_read_timeout(h, report.data(), 64, 100), 33);
    EXPECT_EQ(hid_read_timeout(h, report.data(), 64, 100), 0);
    vr::queue_report(id, Bytes(65, 7));
    EXPECT_EQ(hid_read_timeout(h, report.data(), 64, 100), 64); // cut to the buffer
    EXPECT_EQ(vr::pending_reports(id), 1u);                     // interface 2's
    hid_close(h);
}

// ---- departures --------------------------------------------------------

TEST_F(VrTest, UnplugFailsOldHandlesAtOnce)
{
    const int id = vr::plug();
    hid_device *h = open_hid(0x0006);
    vr::unplug(id);
    const uint64_t before = vr::now_us();
    const Bytes req = command_report("getversion");
    Bytes report(65);
    wchar_t text[32];
    EXPECT_EQ(hid_write(h, req.data(), req.size()), -1);
    EXPECT_EQ(hid_read_timeout(h, report.data(), report.size(), 10000), -1);
    EXPECT_EQ(hid_get_manufacturer_string(h, text, 32), -1);
    // The failed calls return at once: the read asked for up to ten seconds, yet the clock has not
    // moved.
    EXPECT_EQ(vr::now_us(), before);
    EXPECT_FALSE(vr::present(id));
    EXPECT_EQ(hid_enumerate(0, 0), nullptr);
    vr::replug(id);
    // Plugging the receiver in again does not revive the handle. The host has to open a new one,
    // and must still close the old one.
    EXPECT_EQ(hid_write(h, req.data(), req.size()), -1); // stays stale
    hid_device *again = open_hid(0x0006);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(exchange(again, "getversion").size(), 33u);
    hid_close(h);
    hid_close(again);
    expect_no_leaks();
}

// hid_get_device_info: the interface's entry of the enumeration, kept with
// the handle after the receiver left.
TEST_F(VrTest, DeviceInfoOfAHandle)
{
    const int id = vr::plug();
    vr::plug();
    hid_device_info *list = hid_enumerate(VYREL_USB_VID, 0x0006);
    ASSERT_NE(list, nullptr);
    // The path and the number are copied out because the list is freed before they are compared.
    const std::string path = list->path;
    const int iface = list->interface_number;
    hid_device *h = hid_open_path(path.c_str());
    hid_free_enumeration(list);
    ASSERT_NE(h, nullptr);
    const hid_device_info *info = hid_get_device_info(h);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->path, path);
    EXPECT_EQ(info->interface_number, iface);
    vr::unplug(id);
    // The first call stored the entry with the handle, so the same pointer comes back after the
    // unplug. The other handle was not asked while its receiver was there, so it has nothing
    // stored and gets null.
    EXPECT_EQ(hid_get_device_info(h), info);
    // The first receiver is gone by now, so this opens the second, whose id is one higher.
    hid_device *other = open_hid(0x0006);
    ASSERT_NE(other, nullptr);
    vr::unplug(id + 1);
    EXPECT_EQ(hid_get_device_info(other), nullptr) << "asked first after it left";
    hid_close(h);
    hid_close(other);
    expect_no_leaks();
}

TEST_F(VrTest, DisconnectAfterNExchanges)
{
    const int id = vr::plug();
    hid_device *h = open_hid(0x0006);
    // The value is the number of exchanges that still work. Both replies are read in full, and it
    // is the third write that fails.
    vr::fault(vr::Fault::Disconnect, 2);
    EXPECT_EQ(exchange(h, "getversion").size(), 33u);
    EXPECT_EQ(exchange(h, "getversion").size(), 33u);
    const Bytes req = command_report("getversion");
    EXPECT_EQ(hid_write(h, req.data(), req.size()), -1);
    EXPECT_FALSE(vr::present(id));
    hid_close(h);
}

TEST_F(VrTest, DfuBringsUpTheBootloaderAndEnterappTheFirmware)
{
    vr::Plug p;
    p.version = "4.9.8";
    p.boot_version = "3.3.0";
    p.sku = "Vyrel 2.0 [marl1]";
    const int id = vr::plug(p);
    vr::set_reenumerate_delay_ms(2000);
    hid_device *h = open_hid(0x0006);
    // bflag_stay has to come before the reset; a reset without it brings the firmware back, as
    // ResetAloneRestartsTheFirmware shows.
    EXPECT_EQ(exchange(h, "bflag_stay")[12], 0);
    const Bytes reset = command_report("reset");
    EXPECT_EQ(hid_write(h, reset.data(), reset.size()), 33);
    Bytes report(65);
    const uint64_t before = vr::now_us();
    // The restart ends the handle, so the read fails at once instead of waiting for a reply that
    // reset does not give.
    EXPECT_EQ(hid_read_timeout(h, report.data(), report.size(), 10000), -1);
    EXPECT_EQ(vr::now_us(), before);
    hid_close(h);
    EXPECT_EQ(open_hid(0x0005), nullptr);
    // Stops 1 ms short of the 2000 ms delay; the next millisecond brings up the bootloader.
    time_sleep_ms(1999);
    EXPECT_FALSE(vr::present(id));
    time_sleep_ms(1);
    EXPECT_EQ(vr::persona(id), "hid-bl");
    h = open_hid(0x0005);
    ASSERT_NE(h, nullptr);
    wchar_t mfr[64];
    ASSERT_EQ(hid_get_manufacturer_string(h, mfr, 64), 0);
    EXPECT_EQ(narrow(mfr), VYREL_MFR_BOOT);
    EXPECT_EQ(exchange(h, "getversion")[13], 3);
    // Bootloader 3.3.0 has the application header at 0x4000 and the sku text 32 bytes into it, so
    // the first byte is the V of the sku set above.
    EXPECT_EQ(exchange(h, "peek", le32(0x4000 + 32))[13], 'V');
    const Bytes enter = command_report("enterapp");
    hid_write(h, enter.data(), enter.size());
    hid_close(h);
    EXPECT_FALSE(vr::present(id));
    // The same delay as before, 2,000,000 us. The firmware must come back with its own version, so
    // minor is 9 again and not the bootloader's 3.
    vr::advance_us(2000000);
    EXPECT_EQ(vr::persona(id), "hid-fw");
    EXPECT_EQ(vr::version(id).minor, 9);
    EXPECT_EQ(vr::calls().back(), "enumerated");
    expect_no_leaks();
}

TEST_F(VrTest, ResetAloneRestartsTheFirmware)
{
    const int id = vr::plug();
    hid_device *h = open_hid(0x0006);
    const Bytes reset = command_report("reset");
    hid_write(h, reset.data(), reset.size());
    hid_close(h);
    vr::advance_us(1500000);
    EXPECT_EQ(vr::persona(id), "hid-fw");
}

TEST_F(VrTest, EnterappWithoutAnApplicationStaysInTheBootloader)
{
    vr::Plug p;
    p.persona = "hid-bl";
    // With no application to start, enterapp ends in the bootloader again, even after 1.5 virtual
    // seconds.
    p.has_app = false;
    const int id = vr::plug(p);
    hid_device *h = open_hid(0x0005);
    const Bytes enter = command_report("enterapp");
    hid_write(h, enter.data(), enter.size());
    hid_close(h);
    vr::advance_us(1500000);
    EXPECT_EQ(vr::persona(id), "hid-bl");
}

// ---- counters ----------------------------------------------------------

TEST_F(VrTest, CountersShowEveryLeak)
{
    vr::plug();
    EXPECT_EQ(hid_init(), 0);
    hid_device_info *list = hid_enumerate(0, 0);
    hid_device *a = hid_open_path(list->path);
    // One receiver is enough for two handles, since its interfaces 0 and 2 are separate list
    // entries. The paths are used while the list is still allocated.
    hid_device *b = hid_open_path(list->next->path);
    vr::Counters c = vr::counters();
    EXPECT_EQ(c.hid_handles, 2);
    EXPECT_EQ(c.hid_init_balance, 1);
    EXPECT_EQ(c.hid_enumerations, 1);
    EXPECT_FALSE(c.all_zero());
    hid_free_enumeration(list);
    hid_close(a);
    hid_close(b);
    EXPECT_EQ(hid_exit(), 0);
    expect_no_leaks();
    // The log keeps the order of the calls. hid_free_enumeration is not in it, so an unfreed list
    // shows in the counters and not here.
    EXPECT_EQ(vr::calls(), (std::vector<std::string>{"plug", "hid_init", "hid_enumerate",
                                                     "hid_open_path", "hid_open_path",
                                                     "hid_close", "hid_close", "hid_exit"}));
}

TEST_F(VrTest, TraceHoldsTheWireBytes)
{
    vr::plug();
    hid_device *h = open_hid(0x0006);
    // Drops what was traced before, so that the indexes below start at this exchange.
    vr::clear_trace();
    exchange(h, "getversion", {0xAA}, 64);
    const auto t = vr::trace();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].kind, vr::Exchange::HidWrite);
    EXPECT_EQ(t[0].name, "getversion");
    EXPECT_EQ(t[0].out, command_report("getversion", {0xAA}, 64));
    // The write's entry already holds the reply it caused, and the read's entry holds the same 65
    // bytes as they were delivered. commands() names the exchange once, although the trace has two
    // entries for it.
    EXPECT_EQ(t[0].in.size(), 65u);
    EXPECT_EQ(t[1].kind, vr::Exchange::HidRead);
    EXPECT_EQ(t[1].in, t[0].in);
    EXPECT_EQ(vr::commands(), std::vector<std::string>{"getversion"});
    EXPECT_EQ(vr::hex({0x06, 0xAB}), "06 AB");
    hid_close(h);
}

} // namespace
