// HID side of the transport against the virtual receiver.
#include <errno.h>
#include <string.h>

#include <algorithm>

#include <vyrel/settings.h>

#include "device_test.h"
#include "hid.h"
#include "transport.h"

namespace {

// Runs the HID transport calls against a virtual receiver and checks return codes, the reports
// exchanged, the log and the virtual clock. A test plugs a persona, opens it with dev_open, then
// arms scripted replies, faults or queued reports before the call they are meant for. HidTransport
// keeps the open handle and the plug id for the parameterised fixtures derived from it. Its open()
// clears the trace last, so the writes and commands counted afterwards come from the test's own
// calls. Much of the file is about reports that arrive late or out of turn, and about which call
// may take them.
const uint16_t PID_APP = 0x0006;
// Opened with the hid-bl persona; with hid-fw plugged instead it serves as a product id that finds
// nothing.
const uint16_t PID_BOOT = 0x0005;

class HidTransport : public DeviceTest {
protected:
    // A test that closes dev itself must set it to nullptr, or this would close the same handle a
    // second time.
    void release() override
    {
        if (dev)
            dev_close(dev);
        dev = nullptr;
    }

    // Plugs a persona and opens it.
    void open(const char *persona, uint16_t pid, int iface = 0)
    {
        vr::Plug p;
        p.persona = persona;
        id = vr::plug(p);
        // An interface of -1 accepts whichever one is found first; 0 and above must match exactly.
        libhid_priv priv = {VYREL_USB_VID, pid, iface};
        dev = dev_open(DEV_TYPE_HID, &priv);
        ASSERT_NE(dev, nullptr);
        // Drops what opening recorded, so that a later check such as "exactly one write" counts
        // from here.
        vr::clear_trace();
    }

    // Bytes that count up from first and wrap at 256: pattern(3, 0xA0) is A0 A1 A2. A shifted or
    // cut copy therefore shows up in a comparison.
    static Bytes pattern(size_t n, uint8_t first)
    {
        Bytes b(n);
        for (size_t i = 0; i < n; i++)
            b[i] = uint8_t(first + i);
        return b;
    }

    wib::dev_t *dev = nullptr;
    // Names the plugged receiver when a test queues reports for it or asks what is still pending.
    // Tests that need neither leave it at 0.
    int id = 0;
};

class CommandLength : public HidTransport, public ::testing::WithParamInterface<int> {};

// The length picks the report pair: 32 goes out as id 2 and is answered by id 1, 64 goes out as id
// 6 and is answered by id 5. Each report is one byte longer than the command, for the id in front.
TEST_P(CommandLength, WritesTheReportAndCopiesTheReplyWithTrailingZeros)
{
    const uint32_t len = GetParam();
    open("test", PID_APP);
    vr::script("mycmd", pattern(52, 0xA0));
    // The bytes run from 1 to 65, so data[len] holds len + 1. With len 32, data[32] is 33 and must
    // still be 33 after the reply has been copied in.
    Bytes data = pattern(65, 1);   // one byte past the longest command

    ASSERT_EQ(dev_send_cmd(dev, "mycmd", data.data(), len), 0);

    auto writes = exchanges(vr::Exchange::HidWrite);
    ASSERT_EQ(writes.size(), 1u);
    // The name starts at byte 1 and the payload at byte 13, with zeros between. That leaves len -
    // 12 payload bytes: 20 for a length of 32, 52 for 64.
    Bytes expected(len + 1, 0);
    expected[0] = len == 32 ? 2 : 6;
    memcpy(&expected[1], "mycmd", 5);
    // Taken from a fresh pattern, because the reply has overwritten data by now.
    memcpy(&expected[13], pattern(64, 1).data(), len - 12);
    EXPECT_EQ(vr::hex(writes[0].out), vr::hex(expected));

    auto reads = exchanges(vr::Exchange::HidRead);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].in.size(), len + 1);
    EXPECT_EQ(reads[0].in[0], len == 32 ? 1 : 5);

    // The payload lands at the start of the buffer and zeros fill the rest up to len. For 32 that
    // is 20 bytes from A0 on, then 12 zeros.
    Bytes reply(64, 0);
    memcpy(reply.data(), pattern(52, 0xA0).data(), len - 12);
    EXPECT_EQ(vr::hex(Bytes(data.begin(), data.begin() + len)), vr::hex(Bytes(reply.begin(), reply.begin() + len)));
    EXPECT_EQ(data[len], len + 1) << "bytes past len stay";
}

INSTANTIATE_TEST_SUITE_P(Lengths, CommandLength, ::testing::Values(32, 64));

// One way for a reply to go wrong. The value is the status byte for Fault::Status and 0 in the
// other rows.
struct ReplyFault {
    const char *name;
    vr::Fault fault;
    int value;
    std::vector<const char *> lines;   // "[E] text" lines expected
};

// GoogleTest finds this by argument type and prints the row's name in a failure message, where it
// would otherwise dump the raw bytes of the struct.
void PrintTo(const ReplyFault &f, std::ostream *os)
{
    *os << f.name;
}

class ReplyFailure : public HidTransport, public ::testing::WithParamInterface<ReplyFault> {};

TEST_P(ReplyFailure, ReturnsMinusOneAndLeavesTheBufferAlone)
{
    const ReplyFault &f = GetParam();
    open("test", PID_APP);
    vr::script("mycmd", pattern(52, 0xA0));
    // Armed after open(), so that it meets the command's reply and not the traffic of opening.
    vr::fault(f.fault, f.value);
    Bytes data = pattern(64, 1);
    const uint64_t before = vr::now_us();
    capture();

    EXPECT_EQ(dev_send_cmd(dev, "mycmd", data.data(), 64), -1);

    // A failed command copies nothing, so the caller still has the request it passed in.
    EXPECT_EQ(data, pattern(64, 1));
    for (const char *line : f.lines)
        EXPECT_LOG(log(), "[E]", line);
    // A reply with the wrong id counts as none and the wait runs on to its end. The sum is
    // 10,000,000 us of waiting plus three drain passes of 100,000 us each.
    if (f.fault == vr::Fault::NoReply || f.fault == vr::Fault::WrongId) {
        EXPECT_EQ(vr::now_us() - before, 10300000u) << "one reply wait of 10 s, then the drain";
    }
}

// Statuses 254 and 255 have texts of their own, and 7 stands for the other non-zero values. The
// "short" row gets 64 bytes where a full report has 65. Row names become part of the test names,
// so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Faults, ReplyFailure,
    ::testing::Values(
        ReplyFault{"wrong_echo", vr::Fault::WrongName, 0, {"Wrong response: 'wrongname'"}},
        ReplyFault{"status_254", vr::Fault::Status, 254, {"Command mycmd not found"}},
        ReplyFault{"status_255", vr::Fault::Status, 255, {"Command mycmd reported error: 255"}},
        ReplyFault{"status_7", vr::Fault::Status, 7, {"Unknown command mycmd error"}},
        ReplyFault{"time_out", vr::Fault::NoReply, 0,
                   {"Wrong response length = 0", "_recv_packet: recv packet error = -1", "recv timeout"}},
        ReplyFault{"wrong_id", vr::Fault::WrongId, 0, {"Wrong response length = 0", "recv timeout"}},
        ReplyFault{"short", vr::Fault::ShortReport, 0, {"Wrong response length = 64"}}),
    [](const auto &info) { return std::string(info.param.name); });

// Reports that answer no request of the exchange: an IR frame, a reply of
// the other length, a data status; for a data page, a command reply.
class StrayBeforeReply : public HidTransport, public ::testing::WithParamInterface<int> {};

// If the stray were taken for the second reply, that command would fail or the third would read
// B0. Three different first bytes make such a shift by one visible.
TEST_P(StrayBeforeReply, IsPassedOverAndEveryCommandReadsItsOwnReply)
{
    open("test", PID_APP);
    vr::script("mycmd", pattern(20, 0xA0));
    vr::script("mycmd", pattern(20, 0xB0));
    vr::script("mycmd", pattern(20, 0xC0));
    vr::fault(vr::Fault::StrayReport, GetParam(), 1, 1);   // before the second reply
    for (uint8_t first : {0xA0, 0xB0, 0xC0}) {
        Bytes data(32, 0);
        ASSERT_EQ(dev_send_cmd(dev, "mycmd", data.data(), 32), 0) << int(first);
        EXPECT_EQ(data[0], first);
    }
    EXPECT_EQ(vr::pending_reports(id), 0u);
}

// The commands here are 32 bytes long and answered by id 1, so none of these ids can be their
// reply.
INSTANTIATE_TEST_SUITE_P(Ids, StrayBeforeReply, ::testing::Values(7, 5, 3));

class StrayBeforeStatus : public HidTransport, public ::testing::WithParamInterface<int> {};

TEST_P(StrayBeforeStatus, IsPassedOver)
{
    open("test", PID_APP);
    vr::fault(vr::Fault::StrayReport, GetParam());
    Bytes page = pattern(64, 1);
    EXPECT_EQ(dev_send_data(dev, page.data(), 64), 0);
    // Zero pending shows that the stray was read and dropped on the way to the status, not left
    // for the next call.
    EXPECT_EQ(vr::pending_reports(id), 0u);
}

// Id 3 is the status a data page waits for, so id 1, a command reply, takes its place in this
// list.
INSTANTIATE_TEST_SUITE_P(Ids, StrayBeforeStatus, ::testing::Values(7, 5, 1));

TEST_F(HidTransport, ALateReplyOfAnotherCommandIsDrainedWithTheReplyBehindIt)
{
    open("test", PID_APP);
    // The right id and the full 65 bytes let this report pass as a reply to a 64-byte command; the
    // echoed name alone gives it away.
    Bytes late(65, 0);
    late[0] = 5;
    memcpy(&late[1], "other", 5);
    vr::queue_report(id, late);
    vr::script("mycmd", pattern(52, 0xA0));
    vr::script("mycmd", pattern(52, 0xB0));
    Bytes data(64, 0);
    capture();
    EXPECT_EQ(dev_send_cmd(dev, "mycmd", data.data(), 64), -1);
    EXPECT_LOG(log(), "[E]", "Wrong response: 'other'");
    // The command's true reply, A0, stood behind the late one and went with the drain. Left in the
    // queue, it would answer the next command of the same name.
    EXPECT_EQ(vr::pending_reports(id), 0u);

    ASSERT_EQ(dev_send_cmd(dev, "mycmd", data.data(), 64), 0);
    EXPECT_EQ(data[0], 0xB0) << "the next command reads its own reply, not the one before";
}

// Texts that come from the receiver reach the log without their control
// bytes.
TEST_F(HidTransport, ReceiverTextsAreLoggedPrintable)
{
    // Plugged by hand, since open() takes no manufacturer text and the capture has to start before
    // dev_open logs it.
    vr::Plug p;
    p.persona = "test";
    p.manufacturer = "Vy\x1b[2J\a";
    id = vr::plug(p);
    libhid_priv priv = {VYREL_USB_VID, PID_APP, 0};
    capture();
    dev = dev_open(DEV_TYPE_HID, &priv);
    ASSERT_NE(dev, nullptr);
    Bytes late(65, 0);
    late[0] = 5;
    memcpy(&late[1], "ot\x1bher", 6);
    vr::queue_report(id, late);
    Bytes data(64, 0);
    EXPECT_EQ(dev_send_cmd(dev, "mycmd", data.data(), 64), -1);

    // The two texts are escaped differently: four hex digits in braces for the manufacturer, two
    // plain digits for the echoed name.
    EXPECT_LOG(log(), "[D]", "  Manufacturer: Vy\\x{001B}[2J\\x{0007}\n");
    EXPECT_LOG(log(), "[V]", "Manufacturer String: Vy\\x{001B}[2J\\x{0007}\n");
    EXPECT_LOG(log(), "[E]", "Wrong response: 'ot\\x1Bher'\n");
    EXPECT_EQ(log().find('\x1b'), std::string::npos) << log();
}

// The drain behind a failed reply discards stale replies only: an IR frame
// among them is what the next read gets.
TEST_F(HidTransport, FlushKeepsIrFramesAndDiscardsStaleReplies)
{
    open("test", PID_APP);
    Bytes stale(33, 0);
    stale[0] = 1;
    // Starting the pattern at 7 gives the report the IR frame id and makes the bytes after it
    // distinct.
    const Bytes frame = pattern(65, 7);
    vr::queue_report(id, stale);
    vr::queue_report(id, frame);
    vr::queue_report(id, Bytes(65, 5));
    EXPECT_EQ(dev_flush(dev), 0);
    // The frame is off the device queue too, so the transport itself must be holding it for the
    // dev_read below.
    EXPECT_EQ(vr::pending_reports(id), 0u);
    Bytes buf(65, 0);
    // The first byte tells dev_read which report id is wanted, so it is set again before each
    // read.
    buf[0] = 7;
    EXPECT_EQ(dev_read(dev, buf.data(), 65), 0);
    EXPECT_EQ(vr::hex(buf), vr::hex(frame));
    buf[0] = 7;
    // A kept frame is handed out once; the second read finds neither a kept frame nor a queued
    // one.
    EXPECT_EQ(dev_read(dev, buf.data(), 65), -ETIMEDOUT);
}

TEST_F(HidTransport, TenCharacterNameIsSentElevenRefusedBeforeWriting)
{
    open("test", PID_APP);
    Bytes data(32, 0);
    // The result goes unchecked, as this half is about the name that was written.
    dev_send_cmd(dev, "abcdefghij", data.data(), 32);
    EXPECT_EQ(vr::commands(), std::vector<std::string>{"abcdefghij"});

    vr::clear_trace();
    capture();
    EXPECT_EQ(dev_send_cmd(dev, "abcdefghijk", data.data(), 32), -1);
    EXPECT_LOG(log(), "[E]", "command string to long: 11 > 11");
    EXPECT_TRUE(exchanges(vr::Exchange::HidWrite).empty());
}

TEST_F(HidTransport, RefusedLengthsWriteNothingAndStayInBounds)
{
    open("test", PID_APP);
    // 48, 100 and 8 lie within the maximum but are neither 32 nor 64. 131 is one past the maximum
    // of 130 and is refused with a different text.
    struct Case {
        uint32_t len;
        const char *line;
    } cases[] = {
        {48, "invalid cmd length"}, {100, "invalid cmd length"}, {8, "invalid cmd length"},
        {131, "size 131 is greater than max command length: 130"},
    };
    for (const Case &c : cases) {
        Bytes data(c.len, 0x55);   // exactly len bytes: an overrun shows under ASan
        capture();
        EXPECT_EQ(dev_send_cmd(dev, "mycmd", data.data(), c.len), -1) << c.len;
        EXPECT_LOG(log(), "[E]", c.line);
        if (c.len != 131) {
            EXPECT_LOG(log(), "[V]", "send cmd [mycmd] error");
        }
    }
    EXPECT_TRUE(exchanges(vr::Exchange::HidWrite).empty());
}

// -6 is kept apart from the -1 of a failed exchange, so a caller can tell a missing device from a
// refused command.
TEST_F(HidTransport, NullDeviceGivesMinusSixEverywhere)
{
    Bytes data(64, 0);
    capture();
    EXPECT_EQ(dev_send_cmd(nullptr, "x", data.data(), 32), -6);
    EXPECT_EQ(dev_read(nullptr, data.data(), 65), -6);
    EXPECT_EQ(dev_write(nullptr, data.data(), 65), -6);
    EXPECT_EQ(dev_flush(nullptr), -6);
    EXPECT_EQ(dev_send_data(nullptr, data.data(), 64), -6);
    EXPECT_EQ(dev_close(nullptr), -6);
    EXPECT_LOG(log(), "[E]", "no device found");
}

TEST_F(HidTransport, DataPagePaddedAndAcknowledged)
{
    open("test", PID_APP);
    // Ten bytes go out in a full 65-byte report: id 4, the ten bytes, then 54 zeros.
    Bytes page = pattern(10, 1);
    ASSERT_EQ(dev_send_data(dev, page.data(), 10), 0);
    EXPECT_EQ(page, Bytes(10, 0)) << "overwritten with the zero status";

    auto writes = exchanges(vr::Exchange::HidWrite);
    ASSERT_EQ(writes.size(), 1u);
    Bytes report(65, 0);
    report[0] = 4;
    memcpy(&report[1], pattern(10, 1).data(), 10);
    EXPECT_EQ(vr::hex(writes[0].out), vr::hex(report));
    ASSERT_EQ(vr::data_pages(id).size(), 1u);

    // 64 bytes fill the report exactly, the longest page that is sent; DataPageRefusals covers 65.
    Bytes full = pattern(64, 1);
    EXPECT_EQ(dev_send_data(dev, full.data(), 64), 0);
}

TEST_F(HidTransport, DataPageRefusals)
{
    open("hid-bl", PID_BOOT, -1);
    Bytes page = pattern(65, 1);
    capture();
    EXPECT_EQ(dev_send_data(dev, page.data(), 65), -1) << "never cut silently";
    EXPECT_TRUE(exchanges(vr::Exchange::HidWrite).empty());

    // The three faults run in the same order as the three lines of output compared at the end. The
    // refusal of 65 bytes above adds nothing to that output.
    vr::fault(vr::Fault::Status, 1);
    EXPECT_EQ(dev_send_data(dev, page.data(), 64), -1);
    // Unlike an accepted page, which is overwritten with the status, a refused one comes back as
    // it was.
    EXPECT_EQ(page, pattern(65, 1));
    vr::fault(vr::Fault::NoReply);
    EXPECT_EQ(dev_send_data(dev, page.data(), 64), -1);
    vr::fault(vr::Fault::WriteFail);
    EXPECT_EQ(dev_send_data(dev, page.data(), 64), -1);
    EXPECT_EQ(out(), "Data error\ndev_send_data:  recv timeout\ndev_send_data: send packet error\n");
}

TEST_F(HidTransport, DataPageWithoutBufferSaysSo)
{
    open("test", PID_APP);
    capture();
    EXPECT_EQ(dev_send_data(dev, nullptr, 10), -1);
    EXPECT_LOG(log(), "[E]", "invalid buffer\n");
    // The length of 10 is a valid one, so a message about the length would point the caller at the
    // wrong argument.
    EXPECT_EQ(log().find("length"), std::string::npos) << log();
    EXPECT_TRUE(exchanges(vr::Exchange::HidWrite).empty());
}

TEST_F(HidTransport, StaleReportsAreDrainedAtOpenAndClose)
{
    // The reports have to be queued between plugging and opening, which open() does in one go.
    vr::Plug p;
    p.persona = "test";
    id = vr::plug(p);
    vr::queue_report(id, Bytes(33, 1));       // a late reply of an earlier exchange
    vr::queue_report(id, Bytes(65, 5));
    libhid_priv priv = {VYREL_USB_VID, PID_APP, 0};
    dev = dev_open(DEV_TYPE_HID, &priv);
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(vr::pending_reports(id), 0u);

    vr::script("mycmd", pattern(20, 0xA0));
    Bytes data(32, 0);
    ASSERT_EQ(dev_send_cmd(dev, "mycmd", data.data(), 32), 0);
    EXPECT_EQ(data[0], 0xA0) << "the command reads its own reply";

    Bytes late(33, 0);
    late[0] = 1;
    vr::queue_report(id, late);
    // Makes sure there is something to drain, so that the zero after the close proves something.
    EXPECT_GT(vr::pending_reports(id), 0u);
    vr::clear_trace();
    const uint64_t before = vr::now_us();
    EXPECT_EQ(dev_close(dev), 1);
    dev = nullptr;
    EXPECT_EQ(vr::pending_reports(id), 0u);
    EXPECT_GE(vr::now_us() - before, 300000u) << "three drain passes of 100 ms";
}

// One search on a plugged hid-fw. The rows rely on that persona offering interfaces 0 and 2 but
// not 1, and on 0 being found first.
struct Selection {
    const char *name;
    int iface;
    int expected_iface;   // interface of the handle opened, -1 none
    bool fail_first_open;
};

void PrintTo(const Selection &s, std::ostream *os)
{
    *os << s.name;
}

class DeviceSelection : public HidTransport, public ::testing::WithParamInterface<Selection> {};

TEST_P(DeviceSelection, MatchesVidPidAndInterface)
{
    const Selection &s = GetParam();
    vr::Plug p;
    p.persona = "hid-fw";
    vr::plug(p);
    // The failure hits one open only. With any interface allowed, 0 fails and the search goes on
    // to 2 instead of giving up.
    if (s.fail_first_open)
        vr::fault(vr::Fault::OpenPathFail);
    capture();
    libhid_priv priv = {VYREL_USB_VID, PID_APP, s.iface};
    dev = dev_open(DEV_TYPE_HID, &priv);
    if (s.expected_iface < 0) {
        EXPECT_EQ(dev, nullptr);
        return;
    }
    ASSERT_NE(dev, nullptr);
    EXPECT_LOG(log(), "[D]", "  Interface:    " + std::to_string(s.expected_iface));
    if (s.fail_first_open) {
        EXPECT_LOG(log(), "[D]", "could not open device:");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceSelection,
    ::testing::Values(Selection{"any", -1, 0, false}, Selection{"exact_0", 0, 0, false},
                      Selection{"exact_2", 2, 2, false}, Selection{"absent_1", 1, -1, false},
                      Selection{"unopenable_skipped", -1, 2, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(HidTransport, OtherVendorIsNotMatched)
{
    vr::Plug p;
    p.persona = "hid-fw";
    // Product and interface would both match, so the vendor id alone decides.
    p.vid = 0x1234;
    vr::plug(p);
    libhid_priv priv = {VYREL_USB_VID, PID_APP, -1};
    capture();
    EXPECT_EQ(dev_open(DEV_TYPE_HID, &priv), nullptr);
    EXPECT_LOG(log(), "[V]", "Device 1D50:6 not found");
}

TEST_F(HidTransport, ReadReportsFramesAndTreatsStrayIdsAsNone)
{
    open("test", PID_APP);
    Bytes frame(65, 0);
    frame[0] = 7;
    frame[3] = 42;
    vr::queue_report(id, frame);
    Bytes buf(65, 0);
    buf[0] = 7;
    ASSERT_EQ(dev_read(dev, buf.data(), 65), 0);
    EXPECT_EQ(buf, frame);

    Bytes stray(65, 0);
    stray[0] = 5;
    // A report with another id ends the read as if nothing had come, and it is used up: the second
    // read times out as well.
    vr::queue_report(id, stray);
    Bytes mine(65, 0);
    mine[0] = 7;
    capture();
    EXPECT_EQ(dev_read(dev, mine.data(), 65), -ETIMEDOUT);
    // The wanted id survives a failed read, so the same buffer can go straight into the next one.
    EXPECT_EQ(mine[0], 7);
    EXPECT_LOG(log(), "[E]", "_hid_read: wrong report id 7 != 7");
    EXPECT_EQ(dev_read(dev, mine.data(), 65), -ETIMEDOUT) << "nothing queued";
    EXPECT_EQ(dev_read(dev, nullptr, 65), -1);
}

TEST_F(HidTransport, OpenCloseCyclesLeakNothing)
{
    vr::Plug p;
    p.persona = "hid-fw";
    vr::plug(p);
    libhid_priv priv = {VYREL_USB_VID, PID_APP, 0};
    libhid_priv absent = {VYREL_USB_VID, PID_BOOT, -1};
    for (int i = 0; i < 20; i++) {
        // The search that finds nothing is part of each cycle, because it too has to give back
        // what it took.
        EXPECT_EQ(dev_open(DEV_TYPE_HID, &absent), nullptr);
        // A local handle, so release() has nothing left to close.
        wib::dev_t *d = dev_open(DEV_TYPE_HID, &priv);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(dev_close(d), 1);
    }
}

}  // namespace

namespace {

// ---- Replies owed ----------------------------------------------------------

// After its 10 s wait.
constexpr int LATE_MS = 10400;

// A request whose reply misses its wait, and the request sent after it.
struct OwedRow {
    const char *name;
    const char *first;  // whose reply comes after its wait
    const char *second; // the next request
    bool synced;        // a sync request goes ahead of the second
};

class OwedReply : public HidTransport, public ::testing::WithParamInterface<OwedRow> {};

// The next request gets its own answer, whatever the late one's timing:
// the echoed name tells a reply of another name apart; a sync request goes
// ahead of one of the same name.
TEST_P(OwedReply, NeverAnswersTheNextRequest)
{
    const OwedRow &r = GetParam();
    open("test", PID_APP);
    vr::script(r.first, pattern(20, 0x10));
    vr::script(r.second, pattern(20, 0x80));
    // 10.4 s lies past both the 10 s wait and the 300 ms drain behind it, so the reply is still on
    // its way when the call returns.
    vr::fault_on(r.first, vr::Fault::DelayedReply, LATE_MS);
    Bytes data(32, 0);
    EXPECT_EQ(dev_send_cmd(dev, r.first, data.data(), 32), -1);
    // The late reply is due about 100 ms after the first call returns. Holding this one back for
    // 150 ms lets the late one arrive first, which is the order that could mix them up.
    vr::fault_on(r.second, vr::Fault::DelayedReply, 150);
    Bytes next(32, 0);
    ASSERT_EQ(dev_send_cmd(dev, r.second, next.data(), 32), 0);
    // The payloads start at 0x10 and 0x80, so they differ even in the row where both requests
    // share a name.
    EXPECT_EQ(vr::hex(Bytes(next.begin(), next.begin() + 20)), vr::hex(pattern(20, 0x80)));
    const std::vector<std::string> names = vr::commands();
    EXPECT_EQ(std::count(names.begin(), names.end(), "vy_sync0"), r.synced ? 1 : 0);
    // Owing ended with that reply: a third request goes out alone.
    vr::clear_trace();
    ASSERT_EQ(dev_send_cmd(dev, r.second, next.data(), 32), 0);
    EXPECT_EQ(vr::commands(), std::vector<std::string>{r.second});
    EXPECT_EQ(vr::pending_reports(id), 0u);
}

INSTANTIATE_TEST_SUITE_P(Rows, OwedReply,
                         ::testing::Values(OwedRow{"SameName", "peek", "peek", true},
                                           OwedRow{"OtherName", "peek", "getversion", false}),
                         [](const ::testing::TestParamInfo<OwedRow> &i) { return i.param.name; });

// A data status echoes nothing: the next page goes out behind a sync.
TEST_F(HidTransport, ADataPageOwedIsFollowedBehindASync)
{
    open("test", PID_APP);
    // Both faults apply to the first page's status, which comes late and says refused. Taken for
    // the second page's status it would give -1, so the 0 below shows that it was not.
    vr::fault(vr::Fault::Status, 1); // the late status says "refused"
    vr::fault(vr::Fault::DelayedReply, LATE_MS);
    Bytes page = pattern(64, 0);
    EXPECT_EQ(dev_send_data(dev, page.data(), 64), -1);
    ASSERT_EQ(dev_send_data(dev, page.data(), 64), 0) << "its own status, not the late one";
    const std::vector<std::string> names = vr::commands();
    EXPECT_EQ(std::count(names.begin(), names.end(), "vy_sync0"), 1);
    EXPECT_EQ(vr::pending_reports(id), 0u);
}

} // namespace
