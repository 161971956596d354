// Raw IR frames of firmware 4.9 and later, assembled from input report 7.
#include <errno.h>

#include "fw4_test.h"
#include "ir_packet.h"
#include "timelib.h"
#include "virtual_receiver_ir.h"

namespace {

using Durations = std::vector<uint16_t>;

constexpr int IR_IFACE = 2;

// A report 7 written out by hand: the header bytes 1-4, then durations
// from byte `at`.
Bytes report(uint16_t sof, uint16_t elapsed, size_t at, const Durations &d)
{
    // A report is its number plus 64 bytes. From byte 5 there is room for 30 durations and from
    // byte 2 for 31; callers must stay within that, as nothing here checks it.
    Bytes r(65, 0);
    r[0] = 7;
    r[1] = uint8_t(sof);
    r[2] = uint8_t(sof >> 8);
    if (at == 5) {
        r[3] = uint8_t(elapsed);
        r[4] = uint8_t(elapsed >> 8);
    }
    // Durations are written low byte first. With `at` 2 the first one replaces the high byte of
    // sof, so only the low byte of sof remains in such a report.
    for (size_t i = 0; i < d.size(); i++) {
        r[at + 2 * i] = uint8_t(d[i]);
        r[at + 2 * i + 1] = uint8_t(d[i] >> 8);
    }
    return r;
}

// Rising values show any lost, repeated or swapped duration. The range must not contain 0, since a
// 0 ends a frame.
Durations ramp(size_t count, uint16_t from = 100)
{
    Durations d(count);
    for (size_t i = 0; i < count; i++)
        d[i] = uint16_t(from + i);
    return d;
}

Durations frame_of(const ir_packet &p)
{
    return Durations(p.buf, p.buf + p.len);
}

class FramePoll : public Fw4Test {
protected:
    ir_packet p_ = {};

    void open_alt(const char *version = "4.9.0")
    {
        id_ = plug("hid-fw", version);
        // A failed check in this helper leaves only the helper, and the test that called it goes
        // on.
        ASSERT_EQ(vy_open_device_alt(VYREL_USB_VID, VYREL_MFR_APP), 2);
        ASSERT_TRUE(vr::ir_stream(id_));
    }

    void queue(const Bytes &r) { vr::queue_report(id_, r, IR_IFACE); }

    // Poll results until a frame completes (at most `limit` polls).
    std::vector<int> poll_frame(size_t limit = 20)
    {
        std::vector<int> results;
        while (results.size() < limit) {
            results.push_back(vy_ir_packet_poll(&p_));
            if (results.back() != 0)
                break;
        }
        return results;
    }
};

TEST_F(FramePoll, FortyDurationsInTwoReports)
{
    open_alt();
    const Durations d = ramp(40);
    queue(report(0, 77, 5, Durations(d.begin(), d.begin() + 30)));
    Durations rest(d.begin() + 30, d.end());
    // The closing 0 travels as an ordinary duration but is not counted in the length: 10 durations
    // and the 0 are sent here, and the frame has 40.
    rest.push_back(0);
    queue(report(1, 0, 2, rest));
    EXPECT_EQ(vy_ir_packet_poll(&p_), 0);
    EXPECT_EQ(vy_ir_packet_poll(&p_), 1);
    EXPECT_EQ(p_.len, 40);
    EXPECT_EQ(frame_of(p_), d);
    EXPECT_EQ(p_.elapsed, 77);
}

TEST_F(FramePoll, TerminatorInTheNextReport)
{
    open_alt();
    const Durations d = ramp(30);
    queue(report(0, 5, 5, d));
    queue(report(0x0101, 0, 2, {0})); // any non-zero sof continues
    EXPECT_EQ(poll_frame(), (std::vector<int>{0, 1}));
    EXPECT_EQ(frame_of(p_), d);
}

// Frames of 30 + 31k durations fill every report; the 0 comes alone.
class FrameSizes : public FramePoll, public ::testing::WithParamInterface<size_t> {};

TEST_P(FrameSizes, ReassembleAcrossReports)
{
    open_alt();
    const size_t n = GetParam();
    const Durations d = ramp(n, 300);
    ASSERT_TRUE(vr::queue_ir_frame(id_, d, 1234));
    // 29 durations and the 0 just fill the first report, while 30 push the 0 into a second. For
    // 256 it is 2 + 226 / 31 = 9 reports, so eight polls give 0 and the ninth gives 1.
    const size_t reports = n < 30 ? 1 : 2 + (n - 30) / 31;
    std::vector<int> want(reports - 1, 0);
    want.push_back(1);
    EXPECT_EQ(poll_frame(), want);
    EXPECT_EQ(frame_of(p_), d);
    EXPECT_EQ(p_.elapsed, 1234);
}

INSTANTIATE_TEST_SUITE_P(Fw4x, FrameSizes, ::testing::Values(1, 29, 30, 61, 92, 123, 255, 256));

// A 0 in the first place does not end the frame; it is kept as a duration, and the next 0 ends it.
TEST_F(FramePoll, LeadingZeroIsStored)
{
    open_alt();
    queue(report(0, 0, 5, {0, 9000, 4500, 560, 0}));
    EXPECT_EQ(vy_ir_packet_poll(&p_), 1);
    EXPECT_EQ(frame_of(p_), (Durations{0, 9000, 4500, 560}));
}

// 300 durations take 2 + 270 / 31 = 10 reports. What goes beyond 256 is read and thrown away, and
// the end is reported once.
TEST_F(FramePoll, OverlongFrameKeeps256AndEndsOnce)
{
    open_alt();
    const Durations d = ramp(300, 1000);
    ASSERT_TRUE(vr::queue_ir_frame(id_, d, 0));
    const std::vector<int> results = poll_frame();
    EXPECT_EQ(results.back(), 1);
    EXPECT_EQ(std::count(results.begin(), results.end(), 1), 1);
    EXPECT_EQ(p_.len, 256);
    EXPECT_EQ(frame_of(p_), Durations(d.begin(), d.begin() + 256));

    // The next frame starts afresh.
    ASSERT_TRUE(vr::queue_ir_frame(id_, {500, 600, 700}, 9));
    // A single poll suffices, so no report of the long frame was left over to be taken for the
    // start of this one.
    EXPECT_EQ(poll_frame(), std::vector<int>{1});
    EXPECT_EQ(frame_of(p_), (Durations{500, 600, 700}));
}

TEST_F(FramePoll, StrayReportIsNoFrame)
{
    open_alt();
    Bytes stray = report(0, 0, 5, {1111, 2222, 0});
    // With another report number these bytes must be ignored, although they would otherwise form a
    // complete short frame.
    stray[0] = 5;
    queue(stray);
    queue(report(0, 0, 5, ramp(30)));
    Durations rest = ramp(5, 200);
    rest.push_back(0);
    EXPECT_EQ(vy_ir_packet_poll(&p_), 0); // the stray report
    EXPECT_EQ(p_.len, 0);
    EXPECT_EQ(vy_ir_packet_poll(&p_), 0); // first report, no 0 yet
    queue(report(1, 0, 2, rest));
    EXPECT_EQ(vy_ir_packet_poll(&p_), 1);
    Durations want = ramp(30);
    want.insert(want.end(), rest.begin(), rest.end() - 1);
    EXPECT_EQ(frame_of(p_), want);
}

// A 70-duration frame comes as a first report and two continuations.
const Durations kSeventy = ramp(70, 2000);

// 70 durations split into 30, 31 and 9, the last with the closing 0.
std::vector<Bytes> seventy_reports()
{
    return vr::ir_frame_reports(kSeventy, 33);
}

TEST_F(FramePoll, FrameThatCameBeforeACommandIsPolledAfterIt)
{
    open_alt();
    ASSERT_TRUE(vr::queue_ir_frame(id_, kSeventy, 33));
    // The command reads its answer while the frame's reports are already waiting. It must set them
    // aside in order and not lose them, elapsed time included.
    EXPECT_EQ(vy_get_state(), 0);
    EXPECT_EQ(poll_frame(), (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(frame_of(p_), kSeventy);
    EXPECT_EQ(p_.elapsed, 33);
}

TEST_F(FramePoll, CommandBetweenTheReportsOfAFrameLeavesItWhole)
{
    open_alt();
    // A finished frame comes first, so the test also shows that its remains do not leak into the
    // next one.
    ASSERT_TRUE(vr::queue_ir_frame(id_, {9000, 4500, 560}, 5));
    EXPECT_EQ(poll_frame(), std::vector<int>{1});
    const std::vector<Bytes> reports = seventy_reports();
    queue(reports[0]);
    EXPECT_EQ(vy_get_state(), 0);
    queue(reports[1]);
    queue(reports[2]);
    EXPECT_EQ(poll_frame(), (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(frame_of(p_), kSeventy);
}

TEST_F(FramePoll, ContinuationWithoutItsFirstReportIsDropped)
{
    open_alt();
    ASSERT_TRUE(vr::queue_ir_frame(id_, {9000, 4500, 560}, 5));
    EXPECT_EQ(poll_frame(), std::vector<int>{1});
    const std::vector<Bytes> reports = seventy_reports();
    // With no first report to belong to, both continuations are dropped, one poll each. The last
    // carries a closing 0, which must not be reported as a frame.
    queue(reports[1]);
    queue(reports[2]);
    ASSERT_TRUE(vr::queue_ir_frame(id_, {560, 560}, 7));
    EXPECT_EQ(poll_frame(), (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(frame_of(p_), (Durations{560, 560}));
}

// More frames come during a command than are kept: the oldest go whole,
// and a frame begun before the command is never finished with another's
// reports.
TEST_F(FramePoll, FramesBeyondTheKeptOnesLoseTheOldestWhole)
{
    open_alt();
    queue(seventy_reports()[0]);
    EXPECT_EQ(vy_ir_packet_poll(&p_), 0);
    std::vector<Durations> sent;
    for (uint16_t k = 1; k <= 12; k++) {
        // Each frame has its own range of values, 21000 to 21069 for the first, so a frame mixed
        // from two of them would match none.
        sent.push_back(ramp(70, uint16_t(20000 + 1000 * k)));
        ASSERT_TRUE(vr::queue_ir_frame(id_, sent.back(), k));
    }
    EXPECT_EQ(vy_get_state(), 0);
    std::vector<Durations> polled;
    while (poll_frame().back() == 1)
        polled.push_back(frame_of(p_));
    // Without this check, losing all the frames would pass, as two empty lists are equal. The
    // number kept is left open; only the newest frames, whole and in order, are accepted.
    ASSERT_FALSE(polled.empty());
    EXPECT_EQ(polled, std::vector<Durations>(sent.end() - long(polled.size()), sent.end()));
}

// A frame begun before the receiver was closed or opened again is
// forgotten: another frame's tail after the reopen is no continuation.
enum class Reopen { CloseThenOpen, OpenAgain };

class FrameAcrossReopen : public FramePoll, public ::testing::WithParamInterface<Reopen> {};

TEST_P(FrameAcrossReopen, TailOfAnotherFrameIsDropped)
{
    open_alt();
    queue(seventy_reports()[0]);
    EXPECT_EQ(vy_ir_packet_poll(&p_), 0);
    // In the other case the device is opened again while still open, and that must forget the
    // begun frame just as closing does.
    if (GetParam() == Reopen::CloseThenOpen)
        vy_close_device();
    ASSERT_EQ(vy_open_device_alt(VYREL_USB_VID, VYREL_MFR_APP), 2);
    const std::vector<Bytes> other = vr::ir_frame_reports(ramp(70, 40000), 44);
    queue(other[1]);
    queue(other[2]);
    ASSERT_TRUE(vr::queue_ir_frame(id_, {560, 560}, 7));
    EXPECT_EQ(poll_frame(), (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(frame_of(p_), (Durations{560, 560}));
}

INSTANTIATE_TEST_SUITE_P(Fw4x, FrameAcrossReopen,
                         ::testing::Values(Reopen::CloseThenOpen, Reopen::OpenAgain));

// An idle poll lasts ten seconds on the virtual clock and gives 0, the same as an unfinished
// frame, so the caller cannot tell the two apart by the result.
TEST_F(FramePoll, NothingQueuedIsATimeOut)
{
    open_alt();
    const uint64_t before = vr::now_us();
    EXPECT_EQ(vy_ir_packet_poll(&p_), 0);
    EXPECT_GE(vr::now_us() - before, 10000000u);
}

TEST_F(FramePoll, ReceiverGoneFails)
{
    open_alt();
    vr::unplug(id_);
    capture();
    EXPECT_EQ(vy_ir_packet_poll(&p_), -1);
    EXPECT_LOG(log(), "[E]", "Device Closed, Watiing...\n");
}

TEST_F(FramePoll, NullPacketFails)
{
    open_alt();
    EXPECT_EQ(vy_ir_packet_poll(nullptr), -1);
}

// The open receiver is checked before the packet: a null packet gives -19 with nothing open, but
// -1 with a receiver. After the switch to DFU the device counts as not open, so the result is -19
// without the message of a lost receiver.
TEST_F(FramePoll, NothingOpenIsNoReceiver)
{
    EXPECT_EQ(vy_ir_packet_poll(nullptr), -19);
    EXPECT_EQ(vy_ir_packet_poll(&p_), -19);
    open_alt();
    EXPECT_EQ(vy_device_set_dfu(), 0);   // the transport goes with the switch
    capture();
    EXPECT_EQ(vy_ir_packet_poll(&p_), -19);
    EXPECT_EQ(log().find("Device Closed"), std::string::npos) << log();
}

} // namespace
