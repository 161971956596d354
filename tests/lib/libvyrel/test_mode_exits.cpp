// Every way out of a call that puts the receiver in its record or erase
// mode (a result, the limit, a refused or lost mode request, a wait tick
// that throws, the receiver pulled out during the wait or at the mode
// request) leaves it out of that mode, so that a press of a remote button
// later changes nothing, and tells the caller what happened.
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "config_images.h"
#include "usb_test.h"

namespace {

constexpr int LIMIT_S = 2;
constexpr uint32_t STORED = 0x1000;  // the button stored before the call
constexpr uint32_t NEW_HASH = 0x7777;

struct Thrown : std::runtime_error {
    Thrown() : std::runtime_error("thrown by a wait tick") {}
};

enum Mode { RECORD, ERASE };
enum Way { RESULT, LIMIT, REFUSED, LOST_REPLY, THROW, PULL, PULL_AT_REQUEST };
const char *const WAY_NAMES[] = {"Result", "Limit",  "Refused",      "LostReply",
                                 "Throw",  "Pull",   "PullAtRequest"};

struct Receiver {
    const char *name;
    const char *persona;
    const char *version;
    bool hid() const { return std::string(persona) == "hid-fw"; }
    bool gen1() const { return std::string(version) == "1.2"; }
};

const Receiver RECEIVERS[] = {{"Fw4", "hid-fw", "4.9.8"},
                              {"Fw3", "usb-fw", "3.11.0"},
                              {"Fw2", "usb-fw", "2.5.0"},
                              {"Fw1", "usb-fw", "1.2"}};

struct Row {
    Receiver rx;
    Mode mode;
    Way way;
};

std::string name_of(const Row &r)
{
    return std::string(r.rx.name) + (r.mode == RECORD ? "Record" : "Erase") + WAY_NAMES[r.way];
}

// What the caller is told.
int told(const Row &r)
{
    switch (r.way) {
    case RESULT:
        return 0;
    case LIMIT:
        return r.rx.gen1() ? -7 : -ETIMEOUT;
    case REFUSED:
    case LOST_REPLY:
        return r.rx.hid() ? -1 : -LIBUSBERR;
    case PULL: // the failed state read's own code (see also pull_met_request)
        return r.rx.gen1() ? -7 : r.rx.hid() ? -EWRONGDEV : -LIBUSBERR;
    case PULL_AT_REQUEST: // the failed request's own code
        return r.rx.hid() ? -1 : -LIBUSBERR;
    case THROW:
        break;
    }
    return 0;
}

// Over HID a tick may come while the mode request's reply is awaited: a
// pull then gives that request's own failure.
bool pull_met_request(const Row &r, int rc)
{
    return r.way == PULL && r.rx.hid() && rc == -1;
}

// The mode request as the trace names it.
bool is_mode_request(const vr::Exchange &e, Mode mode)
{
    if (e.kind == vr::Exchange::HidWrite)
        return e.name == (mode == RECORD ? "record" : "delete");
    return e.kind == vr::Exchange::Control && e.name == (mode == RECORD ? "C0/01" : "C0/02");
}

Mode tick_mode = RECORD;
Way tick_way = THROW;
int tick_device = 0;

// Throws, or pulls the receiver out, once the mode request went out.
void tick_after_mode_request(void *)
{
    for (const vr::Exchange &e : vr::trace())
        if (is_mode_request(e, tick_mode)) {
            if (tick_way == THROW)
                throw Thrown();
            if (vr::present(tick_device))
                vr::unplug(tick_device);
            return;
        }
}

class ModeExits : public UsbDriverTest, public ::testing::WithParamInterface<Row> {
protected:
    void release() override
    {
        vy_set_wait_tick(nullptr, nullptr);
        UsbDriverTest::release();
    }

    std::vector<uint8_t> memory(int id) const
    {
        return GetParam().rx.hid() ? vr::config_image(id) : vr::eeprom(id);
    }

    int state(int id) const
    {
        return GetParam().rx.hid() ? vr::ir_state(id) : vr::usb_state(id);
    }

    int plug_with_a_button()
    {
        const Receiver &rx = GetParam().rx;
        vr::Plug p;
        p.persona = rx.persona;
        p.version = rx.version;
        const int id = vr::plug(p);
        if (rx.hid()) {
            EXPECT_EQ(open(), 2);
            vr::set_autopress(id, 0);
            EXPECT_EQ(vy_set_record_api(0, 0, 4, DONT_WAIT), 0);
            vr::press(id, STORED);
            EXPECT_EQ(vy_set_normal(), 0);
        } else {
            store(id, fixtures::make_v1({{STORED, 0, 4}}));
            EXPECT_EQ(open(), 2);
        }
        vr::clear_trace();
        return id;
    }

    // The way out, armed before the call.
    void arm(int id)
    {
        const Row &r = GetParam();
        const char *request = r.mode == RECORD ? "record" : "delete";
        switch (r.way) {
        case RESULT:
            vr::set_autopress(id, 300);
            break;
        case LIMIT:
            break;
        case REFUSED:
            if (r.rx.hid())
                vr::script(request, {}, 255);
            else
                vr::fault(vr::Fault::ControlFail);
            break;
        case LOST_REPLY:
            if (r.rx.hid())
                vr::fault_on(request, vr::Fault::NoReply);
            else
                vr::fault(vr::Fault::NoReply);
            break;
        case PULL_AT_REQUEST:
            vr::fault(vr::Fault::Disconnect, 0); // at the next exchange
            break;
        case THROW:
        case PULL:
            tick_mode = r.mode;
            tick_way = r.way;
            tick_device = id;
            vy_set_wait_tick(tick_after_mode_request, nullptr);
            break;
        }
    }

    static int call(Mode mode)
    {
        if (mode == RECORD)
            return vy_set_record_api(0, 0, 4, LIMIT_S);
        const int rc = vy_set_delete(DONT_WAIT);
        return rc ? rc : vy_set_interrupt(LIMIT_S);
    }
};

TEST_P(ModeExits, LeaveTheReceiverOutOfItsModeAndSaySo)
{
    const Row &r = GetParam();
    vr::install_virtual_clock();
    const int id = plug_with_a_button();
    arm(id);
    capture();
    bool thrown = false;
    int rc = 0;
    try {
        rc = call(r.mode);
    } catch (const Thrown &) {
        thrown = true;
    }
    finish_capture();
    EXPECT_EQ(thrown, r.way == THROW);
    if (!thrown && !pull_met_request(r, rc)) {
        EXPECT_EQ(rc, told(r));
    }
    vy_set_wait_tick(nullptr, nullptr);
    const bool pulled = r.way == PULL || r.way == PULL_AT_REQUEST;
    // A pull is said as one, and leaves nothing to mend: the receiver
    // restarts in normal.
    EXPECT_EQ(has_log(log(), "[E]", "the receiver is gone"), pulled) << log();
    EXPECT_FALSE(has_log(log(), "[E]", "could not put the receiver back to normal")) << log();
    if (pulled) {
        // The virtual receiver keeps its state through a replug: nothing
        // more to see.
        EXPECT_FALSE(vr::present(id));
        return;
    }
    const int left = state(id);
    EXPECT_NE(left, STATE_RECORD);
    EXPECT_NE(left, STATE_DELETE);
    // A minute later, the stored button (or a new one) is pressed.
    const std::vector<uint8_t> before = memory(id);
    vr::advance_us(60000000);
    vr::press(id, r.mode == RECORD ? NEW_HASH : STORED);
    EXPECT_EQ(memory(id), before) << "a later press changed the stored buttons";
}

std::vector<Row> rows()
{
    std::vector<Row> out;
    for (const Receiver &rx : RECEIVERS)
        for (Mode mode : {RECORD, ERASE})
            for (Way way : {RESULT, LIMIT, REFUSED, LOST_REPLY, THROW, PULL, PULL_AT_REQUEST})
                // The 1.x wait ends on the virtual clock before a tick is due.
                if (!rx.gen1() || (way != THROW && way != PULL))
                    out.push_back({rx, mode, way});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Table, ModeExits, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row> &i) { return name_of(i.param); });

} // namespace

namespace {

// ---- A mode left on, then a call that does not take it over -----------------

class LeftOn : public UsbDriverTest {};

// The request that ends an erase fails once, so the receiver erases on. A
// record call whose own request is not taken (unwritable, refused) leaves
// that mode to be ended all the same: a press a minute later erases
// nothing.
TEST_F(LeftOn, ACallThatDoesNotTakeTheModeLeavesItToBeEnded)
{
    struct Row {
        const char *name;
        std::function<void()> arm;
    };
    const Row rows[] = {
        {"record request unwritable", [] { vr::fault_on("record", vr::Fault::WriteFail); }},
        {"record request refused", [] { vr::script("record", {}, 255); }}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        vr::reset_all();
        vr::install_virtual_clock();
        const int id = plug("hid-fw", "4.9.8");
        ASSERT_EQ(open(), 2);
        vr::set_autopress(id, 0);
        ASSERT_EQ(vy_set_record_api(0, 0, 4, DONT_WAIT), 0);
        vr::press(id, STORED);
        ASSERT_EQ(vy_set_normal(), 0);
        const std::vector<uint8_t> before = vr::config_image(id);
        ASSERT_EQ(vy_set_delete(DONT_WAIT), 0);
        vr::fault_on("clearstate", vr::Fault::WriteFail);
        ASSERT_EQ(vy_set_interrupt(1), -LIBUSBERR);
        ASSERT_EQ(vr::ir_state(id), STATE_DELETE);
        row.arm();
        EXPECT_EQ(vy_set_record_api(0, 0, 5, DONT_WAIT), -1);
        vr::advance_us(60000000);
        vr::press(id, STORED);
        EXPECT_EQ(vr::config_image(id), before) << "a later press erased a stored button";
        EXPECT_NE(vr::ir_state(id), STATE_DELETE);
        vy_close_device();
    }
}

} // namespace

namespace {

// ---- The request that ends a mode at the limit ------------------------------

struct SlowRow {
    const char *version;
    Mode mode;
};

void PrintTo(const SlowRow &r, std::ostream *os)
{
    *os << r.version << (r.mode == RECORD ? " record" : " erase");
}

class SlowBus : public UsbDriverTest, public ::testing::WithParamInterface<SlowRow> {};

// On a bus whose control transfers need 2 ms, the request that ends the
// mode at the limit still gets through: it has its own time-out, not what
// is left of the limit.
TEST_P(SlowBus, TheLimitPutsTheReceiverBackToNormal)
{
    const SlowRow &r = GetParam();
    vr::install_virtual_clock();
    const int id = open_usb("usb-fw", r.version);
    store(id, fixtures::make_v1({{STORED, 0, 4}}));
    vr::slow_controls(2, -1);
    const int entered = r.mode == RECORD ? vy_set_record_api(0, 0, 4, DONT_WAIT) : vy_set_delete(DONT_WAIT);
    ASSERT_EQ(entered, 0);
    const uint64_t start = vr::now_us();
    EXPECT_EQ(vy_set_interrupt(LIMIT_S), -ETIMEOUT);
    EXPECT_LE(vr::now_us() - start, uint64_t(LIMIT_S) * 1000000u + 10000u);
    EXPECT_EQ(vr::usb_state(id), STATE_PLAYBACK);
    const std::vector<uint8_t> before = vr::eeprom(id);
    vr::advance_us(60000000);
    vr::press(id, r.mode == RECORD ? NEW_HASH : STORED);
    EXPECT_EQ(vr::eeprom(id), before) << "a later press changed the stored buttons";
}

INSTANTIATE_TEST_SUITE_P(Rows, SlowBus,
                         ::testing::Values(SlowRow{"2.5.0", RECORD}, SlowRow{"2.5.0", ERASE},
                                           SlowRow{"3.11.0", RECORD}, SlowRow{"3.11.0", ERASE}));

class ClosingRequest : public UsbDriverTest {};

// Over HID, the closing request's reply is awaited for its own time too:
// one that comes 100 ms after the limit is read before the call returns.
TEST_F(ClosingRequest, ALateReplyToItIsReadBeforeTheCallReturns)
{
    vr::install_virtual_clock();
    const int id = plug("hid-fw", "4.9.8");
    ASSERT_EQ(open(), 2);
    ASSERT_EQ(vy_set_delete(DONT_WAIT), 0);
    vr::fault_on("ir_state", vr::Fault::NoReply, 0, -1);
    vr::fault_on("clearstate", vr::Fault::DelayedReply, 100);
    const uint64_t start = vr::now_us();
    EXPECT_EQ(vy_set_interrupt(LIMIT_S), -ETIMEOUT);
    EXPECT_GE(vr::now_us() - start, uint64_t(LIMIT_S) * 1000000u + 100000u) << "its reply awaited";
    EXPECT_EQ(vr::ir_state(id), STATE_PLAYBACK);
    EXPECT_EQ(vr::pending_reports(id), 0u) << "the reply was read";
}

// ---- Firmware 1.x: a positive limit bounds the result wait ------------------

struct Gen1Row {
    const char *name;
    std::function<int()> call;
    int limit_s;
};

class Gen1Limit : public UsbDriverTest, public ::testing::WithParamInterface<Gen1Row> {};

TEST_P(Gen1Limit, TheWaitEndsWithinItBackToNormal)
{
    const Gen1Row &r = GetParam();
    vr::install_virtual_clock();
    const int id = open_usb("usb-fw", "1.2");
    const uint64_t start = vr::now_us();
    EXPECT_EQ(r.call(), -7);
    const uint64_t took = vr::now_us() - start;
    EXPECT_GE(took, uint64_t(r.limit_s) * 1000000u);
    EXPECT_LE(took, uint64_t(r.limit_s) * 1000000u + 10000u);
    EXPECT_FALSE(vr::waiting_for_result(id));
    EXPECT_EQ(vr::usb_state(id), STATE_PLAYBACK);
    EXPECT_EQ(count_of("C0/00"), 1u) << "put back to normal";
}

class Gen1Pull : public UsbDriverTest {};

// Pulled out while the 1.x wait without limit runs, the receiver is said to
// be gone, and the wait's own failure is returned.
TEST_F(Gen1Pull, DuringTheWaitIsSaidAsAPull)
{
    for (Mode mode : {RECORD, ERASE}) {
        SCOPED_TRACE(mode == RECORD ? "record" : "erase");
        vr::reset_all();
        vr::install_virtual_clock();
        const int id = open_usb("usb-fw", "1.2");
        ASSERT_EQ(mode == RECORD ? vy_set_record_api(0, 0, 4, DONT_WAIT) : vy_set_delete(DONT_WAIT),
                  0);
        std::thread puller([id] {
            while (!vr::waiting_for_result(id))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            vr::unplug(id);
        });
        capture();
        const int rc = vy_set_interrupt(0);
        puller.join();
        finish_capture();
        EXPECT_EQ(rc, -7);
        EXPECT_LOG(log(), "[E]", "the receiver is gone");
        EXPECT_FALSE(has_log(log(), "[E]", "could not put the receiver back to normal")) << log();
        vy_close_device();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, Gen1Limit,
    ::testing::Values(Gen1Row{"Interrupt", [] { return vy_set_interrupt(LIMIT_S); }, LIMIT_S},
                      Gen1Row{"RecordWithWait", [] { return vy_set_record_api(0, 0, 4, WAIT); }, WAIT},
                      Gen1Row{"RecordByName", [] { return vy_set_record("a", LIMIT_S); }, LIMIT_S}),
    [](const ::testing::TestParamInfo<Gen1Row> &i) { return i.param.name; });

} // namespace

namespace {

// ---- A settings write left part-way ----------------------------------------

// The tick throws once `throw_after_writes` requests of the write went out.
const char *write_request = nullptr;
size_t throw_after_writes = 0;

void tick_throwing_mid_write(void *)
{
    size_t n = 0;
    for (const vr::Exchange &e : vr::trace())
        n += (e.kind == vr::Exchange::HidWrite || e.kind == vr::Exchange::Control) &&
             e.name == write_request;
    if (n >= throw_after_writes)
        throw Thrown();
}

class SettingsWrite : public UsbDriverTest {
protected:
    void release() override
    {
        vy_set_wait_tick(nullptr, nullptr);
        UsbDriverTest::release();
    }
};

// Firmware 4.x switches a built-in profile table with twelve pokes: thrown
// out of, or failed, after any of them, the image is as before, its
// checksum valid.
TEST_F(SettingsWrite, AProfileSwitchLeftPartWayIsUndone)
{
    for (bool fails : {false, true})
        for (size_t k = 1; k <= 12; k++) {
            SCOPED_TRACE((fails ? "failed at poke " : "thrown after poke ") + std::to_string(k));
            vr::reset_all();
            vr::install_virtual_clock();
            const int id = plug("hid-fw", "4.9.8");
            ASSERT_EQ(open(), 2);
            const std::vector<uint8_t> before = vr::config_image(id);
            vr::clear_trace();
            if (fails) {
                vr::fault_on("cfg1_poke", vr::Fault::NoReply, 0, 1, int(k) - 1);
                EXPECT_EQ(vy_enable_rom_table(1, 0), -1);
            } else {
                // Slow replies: the tick is due while a poke's reply is awaited.
                vr::fault_on("cfg1_poke", vr::Fault::DelayedReply, 150, -1);
                write_request = "cfg1_poke";
                throw_after_writes = k;
                vy_set_wait_tick(tick_throwing_mid_write, nullptr);
                EXPECT_THROW(vy_enable_rom_table(1, 0), Thrown);
                vy_set_wait_tick(nullptr, nullptr);
            }
            vr::advance_us(1000000);
            EXPECT_EQ(vr::config_image(id), before);
            EXPECT_TRUE(vr::config_crc_ok(id));
            vy_close_device();
        }
}

// Firmware 2.x and 3.x: a settings change thrown out of after its write
// puts the byte back and applies it again.
TEST_F(SettingsWrite, ASettingThrownOutOfIsPutBack)
{
    for (const char *version : {"2.5.0", "3.11.0"}) {
        SCOPED_TRACE(version);
        vr::reset_all();
        vr::install_virtual_clock();
        const int id = open_usb("usb-fw", version);
        store(id, fixtures::make_v1({{STORED, 0, 4}}));
        const std::vector<uint8_t> before = vr::eeprom(id);
        vr::slow_controls(150, -1); // the tick is due during a transfer
        write_request = "C2/03";
        throw_after_writes = 1;
        vy_set_wait_tick(tick_throwing_mid_write, nullptr);
        EXPECT_THROW(vy_set_sensitivity(1), Thrown);
        vy_set_wait_tick(nullptr, nullptr);
        EXPECT_EQ(vr::eeprom(id), before);
        ASSERT_FALSE(requests().empty());
        EXPECT_EQ(requests().back().name, "C2/07") << "applied as it was, last";
        vy_close_device();
    }
}

} // namespace
