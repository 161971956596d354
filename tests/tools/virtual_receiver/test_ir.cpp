// The receiver's IR side: report-7 frames, transmitter, wake settings.
#include "virtual_receiver_ir.h"
#include "vr_fixture.h"

#include <wib/le.h>

namespace {

// Shared setup for the tests on an open handle: open() plugs a receiver and keeps its id and
// handle, status() runs one command on that handle, and TearDown() closes what is still open. A
// test that closes h itself must set it to null, or TearDown() would close it twice.
class VrIr : public VrTest {
protected:
    int id = 0;
    hid_device *h = nullptr;

    void open(const char *version)
    {
        id = plug_as("hid-fw", version);
        h = open_hid(0x0006, 2);
        ASSERT_NE(h, nullptr);
    }
    void TearDown() override
    {
        if (h)
            hid_close(h);
        hid_exit();
        VrTest::TearDown();
    }
    uint8_t status(const char *name, const Bytes &payload = {})
    {
        // The status is byte 12 of a full 65-byte reply. A reply of another size gives 0xEE, which
        // no test here expects, so it cannot pass for a status.
        const Bytes r = exchange(h, name, payload, 64);
        return r.size() == 65 ? r[12] : 0xEE;
    }
};

// Gives n different values, 100, 101, 102 and so on, so that a lost, repeated or swapped duration
// shows up in a comparison.
std::vector<uint16_t> counting(size_t n)
{
    std::vector<uint16_t> d(n);
    for (size_t i = 0; i < n; i++)
        d[i] = uint16_t(100 + i);
    return d;
}

TEST(VrIrFrame, ReportLayout)
{
    struct Row {
        size_t durations;
        std::vector<size_t> per_report; // durations and the closing 0 per report
    };
    // The closing 0 counts as one more value. The first report has (65 - 5) / 2 = 30 places and a
    // later one has 31, so 70 durations make 71 values, split 30 + 31 + 10. With exactly 30
    // durations the closing 0 needs a report of its own.
    const Row rows[] = {{40, {30, 11}}, {70, {30, 31, 10}}, {30, {30, 1}}, {3, {4}}};
    for (const Row &row : rows) {
        const auto reports = vr::ir_frame_reports(counting(row.durations), 45);
        ASSERT_EQ(reports.size(), row.per_report.size()) << row.durations;
        size_t next = 0;
        for (size_t r = 0; r < reports.size(); r++) {
            const Bytes &rep = reports[r];
            ASSERT_EQ(rep.size(), 65u);
            EXPECT_EQ(rep[0], 7);
            const size_t at = r == 0 ? 5 : 2;
            if (r == 0) {
                EXPECT_EQ(wib::get_le16(&rep[1]), 0);
                EXPECT_EQ(wib::get_le16(&rep[3]), 45);
            } else {
                // Bytes 1 and 2 are 0 in a frame's first report, so a non-zero byte 1 marks a
                // continuation.
                EXPECT_NE(rep[1], 0);
            }
            // next runs on across the reports, so the durations must continue without a gap. Past
            // the last one, the expected value is the closing 0.
            for (size_t i = 0; i < row.per_report[r]; i++, next++)
                EXPECT_EQ(wib::get_le16(&rep[at + 2 * i]), next < row.durations ? 100 + next : 0);
        }
        EXPECT_EQ(next, row.durations + 1);
    }
}

TEST_F(VrIr, FramesFlowOnInterfaceTwoOnlyWhileTheStreamIsOn)
{
    open("4.9.0");
    EXPECT_FALSE(vr::queue_ir_frame(id, {9000, 4500, 560}));
    // The last payload byte switches the stream on. The same frame that was refused above is
    // accepted after it.
    EXPECT_EQ(status("usb_if", Bytes{1, 0, 0, 0, 1}), 0);
    ASSERT_TRUE(vr::queue_ir_frame(id, {9000, 4500, 560}, 7));
    Bytes r(65, 0);
    ASSERT_EQ(hid_read_timeout(h, r.data(), r.size(), 10000), 65);
    EXPECT_EQ(r[0], 7);
    EXPECT_EQ(wib::get_le16(&r[3]), 7);
    EXPECT_EQ(wib::get_le16(&r[5]), 9000);
    // Three durations from byte 5 on fill bytes 5 to 10, which puts the closing 0 at 11.
    EXPECT_EQ(wib::get_le16(&r[11]), 0);
}

Bytes set_up(int16_t len, uint16_t ik, uint8_t repeat)
{
    // Both numbers go low byte first: an ik of 40000 is 0x9C40 and becomes 0x40, 0x9C.
    return {uint8_t(len), uint8_t(uint16_t(len) >> 8), uint8_t(ik), uint8_t(ik >> 8), repeat};
}

Bytes chunk(const std::vector<uint16_t> &d)
{
    Bytes b;
    for (uint16_t v : d) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    }
    return b;
}

TEST_F(VrIr, TransmissionCollectsChunksUpToTheAnnouncedLength)
{
    open("4.8.0");
    const auto d = counting(30);
    const Bytes reply = exchange(h, "irtranset", set_up(30, 40000, 2), 64);
    ASSERT_EQ(reply.size(), 65u);
    EXPECT_EQ(reply[12], 0);
    EXPECT_NE(wib::get_le16(&reply[13]), 0); // idle
    // 26 of the 30 announced durations go first, then 4. The second chunk completes the
    // transmission, so a further one is refused.
    EXPECT_EQ(status("irtransraw", chunk({d.begin(), d.begin() + 26})), 0);
    // The last chunk carries 4 durations; the rest of the payload is stale.
    EXPECT_EQ(status("irtransraw", chunk({d.begin() + 26, d.end()})), 0);
    EXPECT_EQ(status("irtransraw", chunk({1})), 255); // nothing announced
    const auto t = vr::transmissions(id);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].durations, d);
    EXPECT_EQ(t[0].ik, 40000);
    EXPECT_EQ(t[0].repeat, 2);
    EXPECT_EQ(t[0].chunks, 2);
    EXPECT_TRUE(t[0].complete);
}

TEST_F(VrIr, BusyTransmitterAndKill)
{
    open("4.8.0");
    vr::set_transmitter_busy(id, true);
    const Bytes reply = exchange(h, "irtranset", set_up(3, 0, 0), 64);
    // The command itself still succeeds when busy. A 0 in the word at byte 13, where an idle
    // transmitter gives another value, is what tells the caller, and no transmission is recorded.
    EXPECT_EQ(wib::get_le16(&reply[13]), 0);
    EXPECT_TRUE(vr::transmissions(id).empty());
    EXPECT_EQ(status("irtranskil"), 0);
    EXPECT_EQ(vr::transmit_kills(id), 1);
    // The kill has ended the busy state, so this set-up counts. Only 26 of its 60 durations arrive
    // before the second kill, which leaves it killed and incomplete.
    EXPECT_EQ(status("irtranset", set_up(60, 0, 0)), 0);
    EXPECT_EQ(status("irtransraw", chunk(counting(26))), 0);
    EXPECT_EQ(status("irtranskil"), 0);
    const auto t = vr::transmissions(id);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_TRUE(t[0].killed);
    EXPECT_FALSE(t[0].complete);
}

TEST_F(VrIr, CommandsByFirmwareVersion)
{
    struct Row {
        const char *version;
        const char *command;
        uint8_t status;
    };
    // Status 254 means that the version does not know the command. The rows stand on both sides of
    // each limit, such as 4.7.0 and 4.8.0. 5.0.0 has a smaller minor number than 4.8.0 and must
    // still count as newer.
    const Row rows[] = {
        {"4.1.0", "irtranset", 254}, {"4.2.0", "irtranset", 0},   {"4.7.0", "irtranskil", 254},
        {"4.8.0", "irtranskil", 0},  {"4.7.0", "moget", 254},     {"4.8.0", "moget", 0},
        {"5.0.0", "irtranskil", 0},
    };
    for (const Row &r : rows) {
        open(r.version);
        EXPECT_EQ(status(r.command), r.status) << r.version << " " << r.command;
        hid_close(h);
        h = nullptr;
        // Removes this row's receiver, so that the next open() finds the one with the next
        // version.
        vr::reset_all();
    }
}

TEST_F(VrIr, WakeSettings)
{
    open("4.8.0");
    Bytes set(18, 0);
    set[0] = 1;
    set[16] = 0x12;
    set[17] = 0x34;
    EXPECT_EQ(status("moset", set), 0);
    const Bytes got = exchange(h, "moget", {}, 64);
    // The 18 bytes that were set come back right after the status byte, at 13 to 30.
    EXPECT_EQ(Bytes(got.begin() + 13, got.begin() + 31), set);
    // The length is announced first, low byte first, and the signal then arrives in chunks as a
    // transmission does: 26 + 4 = 30, after which another chunk gets 255.
    EXPECT_EQ(status("mosetlen", Bytes{30, 0}), 0);
    const auto d = counting(30);
    EXPECT_EQ(status("mowakesig", chunk({d.begin(), d.begin() + 26})), 0);
    EXPECT_EQ(status("mowakesig", chunk({d.begin() + 26, d.end()})), 0);
    EXPECT_EQ(status("mowakesig", chunk({1})), 255);
    const vr::WakeSettings w = vr::wake_settings(id);
    EXPECT_EQ(w.enable, 1u);
    EXPECT_EQ(w.high, 0x12);
    EXPECT_EQ(w.low, 0x34);
    EXPECT_EQ(w.signal_len, 30);
    EXPECT_EQ(w.signal, d);
}

} // namespace
