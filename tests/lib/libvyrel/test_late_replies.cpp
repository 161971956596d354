// A reply that comes after its wait ended (it is sent only when the next
// report is written) is never taken for the answer of a later request:
// every later call of the library gets its own answer.
#include <functional>
#include <stdexcept>
#include <string>

#include "driver_test.h"

namespace {

const char FRINT[] = "Vyrel 2.0 [frint]";

// A request that gets its reply late, and the call that sends it.
struct LateRow {
    const char *name;
    const char *persona;
    const char *command;
    std::function<void()> call;
};

const LateRow LATE_ROWS[] = {
    {"FirmwareVersion", "hid-fw", "getversion", [] { EXPECT_LT(vy_major_version(), 0); }},
    {"FirmwareState", "hid-fw", "ir_state", [] { EXPECT_LT(vy_get_state(), 0); }},
    {"FirmwareHeaderWord", "hid-fw", "h_peek", [] { vy_get_sku(); }},
    {"BootloaderVersion", "hid-bl", "getversion", [] { EXPECT_LT(vy_minor_version(), 0); }},
    {"BootloaderHeaderWord", "hid-bl", "peek", [] { vy_get_sku(); }},
    {"BootloaderLog", "hid-bl", "get_log", [] {
         char log[64];
         EXPECT_EQ(vy_log(log), 0);
     }},
};

class LateReply : public DriverTest, public ::testing::WithParamInterface<LateRow> {};

TEST_P(LateReply, IsNeverTheAnswerOfALaterRequest)
{
    const LateRow &r = GetParam();
    const bool fw = std::string(r.persona) == "hid-fw";
    vr::Plug p;
    p.persona = r.persona;
    p.version = fw ? "4.9.8" : "3.3.0";
    p.sku = FRINT;
    vr::plug(p);
    ASSERT_EQ(open(), fw ? 2 : 1);
    vr::fault_on(r.command, vr::Fault::LateReply);
    r.call();
    // Later requests, each of another command than the one before it, and
    // the same command twice in a row.
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        EXPECT_EQ(vy_major_version(), fw ? 4 : 3);
        EXPECT_EQ(vy_minor_version(), fw ? 9 : 3);
        EXPECT_EQ(vy_minor_version(), fw ? 9 : 3);
        EXPECT_EQ(vy_get_state(), 0);
        const char *sku = vy_get_sku();
        EXPECT_STREQ(sku ? sku : "(null)", FRINT);
        EXPECT_EQ(vy_sku_unreadable(), 0);
        EXPECT_STREQ(vy_version_str(), fw ? "4.9.8" : "3.3.0");
    }
    EXPECT_EQ(vr::pending_reports(1), 0u) << "no reply left for a later exchange";
}

INSTANTIATE_TEST_SUITE_P(Rows, LateReply, ::testing::ValuesIn(LATE_ROWS),
                         [](const ::testing::TestParamInfo<LateRow> &i) { return i.param.name; });

} // namespace

namespace {

// ---- Replies of any timing -------------------------------------------------

// More than the 10 s reply wait: the reply comes after its wait ended.
constexpr int AFTER_ITS_WAIT_MS = 10000;

struct TimingRow {
    const char *name;
    int late_ms; // after its wait ended
    int next_ms; // delay of every later reply
};

// Fills the receiver's configuration memory with size bytes counting from
// 0xA0 and returns them.
std::vector<uint8_t> load_counting_memory(int id, size_t size)
{
    std::vector<uint8_t> memory(size);
    for (size_t i = 0; i < memory.size(); i++)
        memory[i] = uint8_t(0xA0 + i);
    vr::load_config_memory(id, memory);
    return memory;
}

class LateTiming : public DriverTest, public ::testing::WithParamInterface<TimingRow> {};

// A peek whose reply comes after its wait, then every later reply slow
// too: each later peek gets its own byte, or fails; never another's.
TEST_P(LateTiming, APeekGetsItsOwnByteOrFails)
{
    const TimingRow &r = GetParam();
    vr::install_virtual_clock();
    const int id = plug("hid-fw", "4.9.8");
    ASSERT_EQ(open(), 2);
    const std::vector<uint8_t> memory = load_counting_memory(id, 16);
    vr::fault_on("cfg1_peek", vr::Fault::DelayedReply, AFTER_ITS_WAIT_MS + r.late_ms);
    EXPECT_EQ(vy_eeprom_peek(1), -1);
    vr::fault_on("cfg1_peek", vr::Fault::DelayedReply, r.next_ms, -1);
    int answered = 0;
    for (uint32_t addr = 2; addr < 8; addr++) {
        SCOPED_TRACE(addr);
        const int byte = vy_eeprom_peek(addr);
        if (byte >= 0) {
            EXPECT_EQ(byte, memory[addr]);
            answered++;
        }
    }
    EXPECT_GE(answered, 5) << "a slow receiver is still read";
}

INSTANTIATE_TEST_SUITE_P(Rows, LateTiming,
                         ::testing::Values(TimingRow{"Late400Next550", 400, 550},
                                           TimingRow{"Late150Next300", 150, 300},
                                           TimingRow{"Late700Next50", 700, 50},
                                           TimingRow{"Late400Next0", 400, 0}),
                         [](const ::testing::TestParamInfo<TimingRow> &i) { return i.param.name; });

// ---- Every reply late, syncs included -----------------------------------------

class LateSyncs : public DriverTest, public ::testing::WithParamInterface<int> {};

// The receiver stalls, then answers everything it was sent in order, each
// of the next six replies (syncs included) this long after its request:
// each peek gets its own byte, or fails; never another's.
TEST_P(LateSyncs, APeekGetsItsOwnByteOrFails)
{
    vr::install_virtual_clock();
    const int id = plug("hid-fw", "4.9.8");
    ASSERT_EQ(open(), 2);
    const std::vector<uint8_t> memory = load_counting_memory(id, 32);
    vr::fault(vr::Fault::DelayedReply, GetParam(), 6);
    for (uint32_t addr = 0x10; addr <= 0x13; addr++) {
        SCOPED_TRACE(addr);
        const int byte = vy_eeprom_peek(addr);
        if (byte >= 0) {
            EXPECT_EQ(byte, memory[addr]);
        }
    }
    // Once the late replies are all in, a peek gets its own byte again.
    vr::advance_us(uint64_t(GetParam()) * 1000);
    EXPECT_EQ(vy_eeprom_peek(0x14), memory[0x14]);
}

INSTANTIATE_TEST_SUITE_P(Rows, LateSyncs, ::testing::Values(12000, 25000),
                         [](const ::testing::TestParamInfo<int> &i) {
                             return "Late" + std::to_string(i.param) + "ms";
                         });

// ---- A wait tick that throws in a reply wait --------------------------------

struct Thrown : std::runtime_error {
    Thrown() : std::runtime_error("thrown by a wait tick") {}
};

void throwing_tick(void *)
{
    throw Thrown();
}

class ThrowInReplyWait : public DriverTest {
protected:
    void release() override
    {
        vy_set_wait_tick(nullptr, nullptr);
        DriverTest::release();
    }
};

// The reply that a throw left queued is never the answer of the next
// request: with no answer of its own that request fails; with one, it gets
// it.
TEST_F(ThrowInReplyWait, TheNextRequestNeverTakesTheOldAnswer)
{
    struct Row {
        const char *name;
        const char *command; // whose reply is awaited when the tick throws
        std::function<void()> thrown_in;
        bool next_answered;
        int next_state;
        int left_in; // the receiver's state afterwards
    };
    const Row rows[] = {
        // The throw out of the erase wait ends the erase too.
        {"erase wait, next unanswered", "ir_state", [] { vy_set_interrupt(3); }, false,
         -EWRONGDEV, STATE_PLAYBACK},
        {"version read, next answered", "getversion", [] { vy_major_version(); }, true,
         STATE_DELETE, STATE_DELETE},
        {"state read, next unanswered", "ir_state", [] { vy_get_state(); }, false, -EWRONGDEV,
         STATE_DELETE},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        vr::reset_all();
        vr::install_virtual_clock();
        plug("hid-fw", "4.9.8");
        ASSERT_EQ(open(), 2);
        ASSERT_EQ(vy_set_delete(DONT_WAIT), 0);
        // The reply comes once a tick was due: the tick throws first.
        vr::fault_on(row.command, vr::Fault::DelayedReply, 300);
        vy_set_wait_tick(throwing_tick, nullptr);
        EXPECT_THROW(row.thrown_in(), Thrown);
        vy_set_wait_tick(nullptr, nullptr);
        if (!row.next_answered)
            vr::fault_on("ir_state", vr::Fault::NoReply);
        EXPECT_EQ(vy_get_state(), row.next_state);
        EXPECT_EQ(vr::ir_state(1), row.left_in);
        vy_close_device();
    }
}

} // namespace
