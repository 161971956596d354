// IR transmission of firmware 4.2, 4.7 and 4.10 (set-up, chunks, inter-key
// delay, busy receiver), stopping it (4.8), and the wake settings and
// signal of 4.8.
#include <stdlib.h>

#include "firmware/firmware.h"
#include "fw4_test.h"
#include "timelib.h"
#include "virtual_receiver_ir.h"

namespace {

using Durations = std::vector<uint16_t>;

// count durations 1000, 1001, ... (mark first).
Durations pattern(size_t count)
{
    // The values are all different, so a lost, repeated or swapped duration shows up in a
    // comparison. A constant pattern would hide it.
    Durations d(count);
    for (size_t i = 0; i < count; i++)
        d[i] = uint16_t(1000 + i);
    return d;
}

Bytes le_bytes(const Durations &d, size_t from, size_t count)
{
    // Durations travel low byte first: 1000 is 0x03E8 and becomes 0xE8, 0x03. Both from and count
    // are in durations, so the result has twice count bytes.
    Bytes b;
    for (size_t i = from; i < from + count; i++) {
        b.push_back(uint8_t(d[i]));
        b.push_back(uint8_t(d[i] >> 8));
    }
    return b;
}

// Calls the table's transmit member directly. The public function puts a leading zero in front of
// the pattern, which would shift the chunk boundaries these tests check.
class Fw4Transmit : public Fw4Test {
protected:
    // Owned by the fixture. It is null until open_table() runs, which free() accepts.
    vy_iface_t *table_ = nullptr;

    // Overridden so that the table is freed along with whatever the base fixture releases.
    void release() override
    {
        free(table_);
        Fw4Test::release();
    }

    // Opens 4.minor and keeps its table, to reach the member with any length.
    void open_table(int minor, vy_iface_t *(*build)(void))
    {
        // Two separate things are prepared: the receiver that answers, and a table of the same
        // version to call through. Minor and build must therefore belong together.
        open_fw(("4." + std::to_string(minor) + ".0").c_str());
        table_ = build();
        ASSERT_NE(table_, nullptr);
    }

    // Takes the pattern by value because the member wants a writable pointer; the caller's copy
    // stays unchanged for later comparison.
    int transmit(Durations d, uint16_t ik, uint8_t repeat = 1)
    {
        return table_->vy_transmit_raw(d.data(), uint16_t(d.size()), ik, repeat);
    }
};

// Describes how 27 durations, 54 bytes, are split on one version: 20 + 20 + 14 with the small
// payload, 52 + 2 with the large one.
struct ChunkRow {
    int minor;
    vy_iface_t *(*build)(void);
    size_t payload;             // request payload bytes (20 or 52)
    std::vector<size_t> chunks; // duration bytes per "irtransraw"
};

class TransmitChunks : public Fw4Transmit, public ::testing::WithParamInterface<ChunkRow> {};

// Checks the transmission at three points: the set-up request, the raw chunks, and the signal the
// receiver put together from them.
TEST_P(TransmitChunks, TwentySevenDurations)
{
    const ChunkRow &r = GetParam();
    open_table(r.minor, r.build);
    const Durations d = pattern(27);
    ASSERT_EQ(transmit(d, 50000, 3), 0);

    const std::vector<Bytes> set = requests("irtranset");
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].size(), r.payload);
    // 4.10 counts the inter-key delay in milliseconds, so 50000 microseconds go out as 50. The
    // earlier versions send the microseconds unchanged.
    const uint16_t ik_sent = r.minor == 10 ? 50 : 50000;
    EXPECT_EQ(Bytes(set[0].begin(), set[0].begin() + 5),
              (Bytes{27, 0, uint8_t(ik_sent), uint8_t(ik_sent >> 8), 3}));

    const std::vector<Bytes> raw = requests("irtransraw");
    ASSERT_EQ(raw.size(), r.chunks.size());
    // Counts bytes already sent and is halved to get a duration index. With 20-byte chunks the
    // third starts at byte 40, which is duration 20, and carries the last 7.
    size_t at = 0;
    for (size_t i = 0; i < raw.size(); i++) {
        ASSERT_EQ(raw[i].size(), r.payload);
        const size_t n = r.chunks[i];
        EXPECT_EQ(Bytes(raw[i].begin(), raw[i].begin() + long(n)), le_bytes(d, at / 2, n / 2)) << i;
        // Past the chunk the payload keeps the previous chunk's bytes.
        if (i > 0 && n < r.chunks[0]) {
            // With chunks of 20, 20 and 14, bytes 14 to 19 of the third payload repeat those of
            // the second. The comparison stops at the full chunk length, as nothing beyond it was
            // ever filled with durations.
            EXPECT_EQ(Bytes(raw[i].begin() + long(n), raw[i].begin() + long(r.chunks[0])),
                      Bytes(raw[i - 1].begin() + long(n), raw[i - 1].begin() + long(r.chunks[0])));
        }
        at += n;
    }

    const std::vector<vr::Transmission> t = vr::transmissions(id_);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].durations, d);
    EXPECT_TRUE(t[0].complete);
    EXPECT_EQ(t[0].repeat, 3);
}

// 4.2 and 4.6 are the first and last versions with 20-byte chunks; 4.7 and 4.10 stand for those
// with 52.
INSTANTIATE_TEST_SUITE_P(Fw4x, TransmitChunks, ::testing::Values(
    ChunkRow{2, vy_fw_ver4p2_init, 20, {20, 20, 14}},
    ChunkRow{6, vy_fw_ver4p6_init, 20, {20, 20, 14}},
    ChunkRow{7, vy_fw_ver4p7_init, 52, {52, 2}},
    ChunkRow{10, vy_fw_ver4p10_init, 52, {52, 2}}),
    [](const ::testing::TestParamInfo<ChunkRow> &i) { return "fw4_" + std::to_string(i.param.minor); });

// The sent value is in the version's own unit: microseconds up to 4.9, milliseconds in 4.10.
struct IkRow {
    int minor;
    vy_iface_t *(*build)(void);
    uint16_t ik, sent;
    std::vector<std::string> lines; // error lines, in order
};

class TransmitIk : public Fw4Transmit, public ::testing::WithParamInterface<IkRow> {};

TEST_P(TransmitIk, ConvertsTheInterKeyDelay)
{
    const IkRow &r = GetParam();
    open_table(r.minor, r.build);
    capture();
    ASSERT_EQ(transmit(pattern(4), r.ik), 0);
    const std::string text = log();
    const Bytes set = requests("irtranset").at(0);
    // The shift binds tighter than the or, so this reads the low byte and then the high byte.
    EXPECT_EQ(set[2] | set[3] << 8, r.sent);
    size_t errors = 0;
    // Counts all error lines in the log, so a row without expected lines proves that the delay was
    // accepted silently. Stepping by one after a match keeps the search from finding the same line
    // again.
    for (size_t at = 0; (at = text.find("[E] ", at)) != std::string::npos; at++)
        errors++;
    EXPECT_EQ(errors, r.lines.size()) << text;
    for (const std::string &line : r.lines)
        EXPECT_LOG(text, "[E]", line);
    EXPECT_EQ(vr::transmissions(id_).at(0).ik, r.sent);
}

const std::string kToUs = "ik looks to be in ms, converting to us: ";
const std::string kFloor = "Value less than 40ms, increasing\n";

// Up to 4.9, values through 65 are taken as milliseconds: 65 * 1000 still fits 16 bits, while 66 *
// 1000 would not. So 66 counts as microseconds and is raised to the 40000 floor, as is 20 after
// becoming 20000. 4.10 converts the other way by whole division, 1999 to 1, leaves 999 as it is
// and has no floor, so 0 stays 0.
INSTANTIATE_TEST_SUITE_P(Fw4x, TransmitIk, ::testing::Values(
    IkRow{2, vy_fw_ver4p2_init, 40, 40000, {kToUs + "40 -> 40000\n"}},
    IkRow{2, vy_fw_ver4p2_init, 20, 40000, {kToUs + "20 -> 20000\n", kFloor}},
    IkRow{2, vy_fw_ver4p2_init, 65, 65000, {kToUs + "65 -> 65000\n"}},
    IkRow{7, vy_fw_ver4p7_init, 66, 40000, {kFloor}},
    IkRow{7, vy_fw_ver4p7_init, 0, 40000, {kToUs + "0 -> 0\n", kFloor}},
    IkRow{9, vy_fw_ver4p9_init, 50000, 50000, {}},
    IkRow{10, vy_fw_ver4p10_init, 40000, 40, {"ik looks to be in us, converting to ms: 40000 -> 40\n"}},
    IkRow{10, vy_fw_ver4p10_init, 1999, 1, {"ik looks to be in us, converting to ms: 1999 -> 1\n"}},
    IkRow{10, vy_fw_ver4p10_init, 999, 999, {}},
    IkRow{10, vy_fw_ver4p10_init, 0, 0, {}}));

// The receiver reports that it is busy in its answer to the set-up, so the call can stop with -2
// before any "irtransraw" goes out. 4.7 and 4.10 are both run because each has its own transmit
// function.
TEST_F(Fw4Transmit, BusyReceiverGetsNoDurationsFrom47)
{
    for (auto [minor, build] : {std::pair{7, vy_fw_ver4p7_init}, std::pair{10, vy_fw_ver4p10_init}}) {
        open_table(minor, build);
        vr::set_transmitter_busy(id_, true);
        capture();
        EXPECT_EQ(transmit(pattern(10), 50000), -2) << minor;
        EXPECT_LOG(log(), "[I]", "Transmission in progress\n");
        EXPECT_EQ(vr::commands(), std::vector<std::string>{"irtranset"});
        EXPECT_TRUE(vr::transmissions(id_).empty());
        vy_close_device();
        vr::unplug(id_);
        free(table_);
        // Without this, release() would free the last table a second time.
        table_ = nullptr;
    }
}

TEST_F(Fw4Transmit, BusyIsNotCheckedBefore47)
{
    // 4.2 sends its durations anyway; the busy receiver refuses them.
    open_table(2, vy_fw_ver4p2_init);
    vr::set_transmitter_busy(id_, true);
    capture();
    EXPECT_EQ(transmit(pattern(10), 50000), -1);
    EXPECT_LOG(log(), "[E]", "error sending data, check device log\n");
    // The second command shows that the busy answer to the set-up was passed over, which is why
    // the result is -1 here and not -2.
    EXPECT_EQ(vr::commands(), (std::vector<std::string>{"irtranset", "irtransraw"}));
}

// A null pointer is accepted only together with length 0. With a length of 4 it is an error.
TEST_F(Fw4Transmit, EmptyPatternSendsOnlyTheSetUp)
{
    open_table(7, vy_fw_ver4p7_init);
    EXPECT_EQ(table_->vy_transmit_raw(nullptr, 0, 50000, 1), 0);
    EXPECT_EQ(vr::commands(), std::vector<std::string>{"irtranset"});
    EXPECT_EQ(table_->vy_transmit_raw(nullptr, 4, 50000, 1), -1);
}

// The two stages fail with different codes: -12 when the set-up is refused, -1 when a chunk is
// lost. The 60 durations make 120 bytes, chunks of 52, 52 and 16, so a second chunk is still due
// when the receiver disappears.
TEST_F(Fw4Transmit, FailedSetUpAndChunk)
{
    open_table(7, vy_fw_ver4p7_init);
    vr::fault(vr::Fault::Status, 255);
    EXPECT_EQ(transmit(pattern(60), 50000), -12);
    EXPECT_EQ(vr::commands(), std::vector<std::string>{"irtranset"});

    vr::clear_trace();
    vr::fault(vr::Fault::Disconnect, 2); // set-up and first chunk, then gone
    capture();
    EXPECT_EQ(transmit(pattern(60), 50000), -1);
    EXPECT_LOG(log(), "[E]", "error sending data, check device log\n");
}

// The public function puts a zero in front of the caller's three durations, so the receiver sees
// four. Calls through the table show no such zero.
TEST_F(Fw4Transmit, PublicFrontReachesTheMember)
{
    open_fw("4.9.0");
    Durations d = {9000, 4500, 560};
    ASSERT_EQ(vy_transmit_raw(d.data(), 3, 100, 1), 0);
    EXPECT_EQ(vr::transmissions(id_).at(0).durations, (Durations{0, 9000, 4500, 560}));
}

TEST_F(Fw4Transmit, ProntoGoesOutThroughTheReceiver)
{
    struct Row {
        const char *version;
        uint16_t ik; // a gap of 4 ms
    } rows[] = {{"4.9.0", 40000}, {"4.10.0", 4}};
    for (const Row &r : rows) {
        open_fw(r.version);
        Durations w = {0x0000, 0x006D, 1, 0, 0x0156, 0x00AB};
        ASSERT_EQ(vyrel_send_pronto(w.data(), 6, 0), 0) << r.version;
        const std::vector<vr::Transmission> t = vr::transmissions(id_);
        ASSERT_EQ(t.size(), 1u) << r.version;
        EXPECT_EQ(t[0].durations, (Durations{0, 8892})) << r.version;
        EXPECT_EQ(t[0].ik, r.ik) << r.version;
        vy_close_device();
        vr::unplug(id_);
    }
}

// Both public names must reach the receiver, hence the count of 2. The request has no arguments:
// its 52 bytes are zero.
TEST_F(Fw4Test, KillStopsATransmissionFrom48)
{
    open_fw("4.8.0");
    EXPECT_EQ(vy_transmit_kill(), 0);
    EXPECT_EQ(vy_ir_transmit_kill(), 0);
    EXPECT_EQ(vr::transmit_kills(id_), 2);
    EXPECT_EQ(requests("irtranskil").at(0), Bytes(52, 0));
    vr::fault(vr::Fault::Status, 255);
    EXPECT_EQ(vy_transmit_kill(), -12);
}

// Enable sits at the start of the payload, while the two threshold bytes are at 16 and 17 with
// zeros between. The different values 0x12 and 0x34 would reveal a swap in either direction.
TEST_F(Fw4Test, WakeSettingsRoundTrip)
{
    open_fw("4.8.0");
    ASSERT_EQ(vy_mo_settings_set(1, 0x12, 0x34), 0);
    Bytes want(52, 0);
    want[0] = 1;
    want[16] = 0x12;
    want[17] = 0x34;
    EXPECT_EQ(requests("moset").at(0), want);
    const vr::WakeSettings w = vr::wake_settings(id_);
    EXPECT_EQ(w.enable, 1u);
    EXPECT_EQ(w.high, 0x12);
    EXPECT_EQ(w.low, 0x34);

    // Starts from values the receiver doesn't hold, so the results can only have come from its
    // reply.
    uint32_t en = 9;
    uint8_t high = 0, low = 0;
    ASSERT_EQ(vy_mo_settings_get(&en, &high, &low), 0);
    EXPECT_EQ(en, 1u);
    EXPECT_EQ(high, 0x12);
    EXPECT_EQ(low, 0x34);
    EXPECT_EQ(requests("moget").at(0), Bytes(52, 0));

    vr::fault(vr::Fault::Status, 255);
    EXPECT_EQ(vy_mo_settings_get(&en, &high, &low), -12);
    vr::fault(vr::Fault::Status, 255);
    EXPECT_EQ(vy_mo_settings_set(0, 0, 0), -12);
}

// 200 durations are 400 bytes: seven full chunks of 52 and a last one of 36. The length is
// announced first in "mosetlen", counted in durations and not bytes.
TEST_F(Fw4Test, WakeSignalGoesOutIn52ByteChunks)
{
    open_fw("4.8.0");
    const Durations d = pattern(200);
    Durations copy = d;
    ASSERT_EQ(vy_mo_wake_sig(copy.data(), 200), 0);
    EXPECT_EQ(requests("mosetlen").at(0), [] { Bytes b(52, 0); b[0] = 200; return b; }());
    const std::vector<Bytes> chunks = requests("mowakesig");
    ASSERT_EQ(chunks.size(), 8u);
    for (size_t i = 0; i < 7; i++)
        EXPECT_EQ(chunks[i], le_bytes(d, 26 * i, 26)) << i;
    // The last chunk carries durations 182 to 199. Its remaining 16 bytes repeat the same
    // positions of the chunk before, as in transmission.
    EXPECT_EQ(Bytes(chunks[7].begin(), chunks[7].begin() + 36), le_bytes(d, 182, 18));
    EXPECT_EQ(Bytes(chunks[7].begin() + 36, chunks[7].end()),
              Bytes(chunks[6].begin() + 36, chunks[6].end()));
    const vr::WakeSettings w = vr::wake_settings(id_);
    EXPECT_EQ(w.signal_len, 200);
    EXPECT_EQ(w.signal, d);
}

// A refused length stops the call with -12 before any signal data is sent. In the second half the
// length and one chunk get through, and losing the next of the three chunks gives -1.
TEST_F(Fw4Test, WakeSignalFailures)
{
    open_fw("4.8.0");
    Durations d = pattern(60);
    vr::fault(vr::Fault::Status, 255);
    EXPECT_EQ(vy_mo_wake_sig(d.data(), 60), -12);
    EXPECT_EQ(vr::commands(), std::vector<std::string>{"mosetlen"});

    vr::clear_trace();
    vr::fault(vr::Fault::Disconnect, 2);
    capture();
    EXPECT_EQ(vy_mo_wake_sig(d.data(), 60), -1);
    EXPECT_LOG(log(), "[E]", "error sending data, ceck device log\n");
}

} // namespace
