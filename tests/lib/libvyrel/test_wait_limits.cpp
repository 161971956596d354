// Every exported call that takes a time limit ends within it, the reply
// waits of its polls included: with the receiver silent, answering late,
// or sending IR frames all the while.
#include <chrono>
#include <fstream>
#include <functional>

#include "driver_test.h"
#include "temp_dir.h"

namespace {

constexpr int LIMIT_S = 2;
constexpr uint64_t LIMIT_US = uint64_t(LIMIT_S) * 1000000u;
// libusb takes a time-out of 0 as none: a transfer after the limit gets 1 ms.
constexpr uint64_t AFTER_LIMIT_US = 1000;

enum Over { HID_AND_LIBUSB, HID_ONLY, LIBUSB_ONLY };

// A call with a limit of LIMIT_S; `records` when a record request comes
// before its wait; `closes` when the limit ends a mode with a request of
// its own.
struct LimitedCall {
    const char *name;
    bool records;
    Over over;
    std::function<int()> call;
    int timed_out = -ETIMEOUT;
    bool closes = true;
};

uint8_t data[8];

const std::vector<LimitedCall> &limited_calls()
{
    static const std::vector<LimitedCall> calls = {
        {"vy_set_interrupt", false, HID_AND_LIBUSB, [] { return vy_set_interrupt(LIMIT_S); }},
        {"vy_set_record", true, HID_AND_LIBUSB, [] { return vy_set_record("a", LIMIT_S); }},
        {"vy_set_record_api", true, HID_AND_LIBUSB, [] { return vy_set_record_api(0, 0, 4, LIMIT_S); }},
        {"vy_set_record_api_new", true, HID_ONLY, [] { return vy_set_record_api_new(1, 0, 4, LIMIT_S); }},
        {"vy_set_record_lp", true, HID_ONLY, [] { return vy_set_record_lp("a", LIMIT_S); }},
        {"vy_set_record_macro", true, HID_ONLY, [] { return vy_set_record_macro("a", LIMIT_S); }},
        {"vy_record_toggle", true, HID_ONLY, [] { return vy_record_toggle(LIMIT_S); }},
        // Transfers in milliseconds: libusb's time-out code.
        {"vy_send_msg", false, LIBUSB_ONLY,
         [] { return vy_send_msg(0xC0, 3, 0, 0, data, 1, LIMIT_S * 1000); }, -7, false},
    };
    return calls;
}

// How the receiver answers the state reads of the wait; a receiver silent
// to the closing request too costs that request's own time-out (5 s over
// libusb) after the limit, and the wait says the mode may not be over.
struct Receiver {
    const char *name;
    const char *persona;
    const char *version;
    std::function<void(const LimitedCall &)> arm;
    bool closing_unanswered = false;
};

constexpr uint64_t CLOSING_US = 5000000;

const Receiver RECEIVERS[] = {
    {"silent over HID", "hid-fw", "4.9.8",
     [](const LimitedCall &) { vr::fault_on("ir_state", vr::Fault::NoReply, 0, -1); }},
    {"late over HID", "hid-fw", "4.9.8",
     [](const LimitedCall &) { vr::fault_on("ir_state", vr::Fault::LateReply, 0, -1); }},
    {"silent over libusb", "usb-fw", "3.11.0",
     [](const LimitedCall &c) { vr::fault(vr::Fault::NoReply, 0, -1, c.records ? 1 : 0); }, true},
};

class WaitLimits : public DriverTest {};

TEST_F(WaitLimits, EveryCallWithALimitEndsWithinIt)
{
    for (const Receiver &rx : RECEIVERS)
        for (const LimitedCall &c : limited_calls()) {
            const bool libusb = std::string(rx.persona) == "usb-fw";
            if (c.over == (libusb ? HID_ONLY : LIBUSB_ONLY))
                continue;
            SCOPED_TRACE(std::string(c.name) + ", " + rx.name);
            vr::reset_all();
            vr::install_virtual_clock();
            plug(rx.persona, rx.version);
            ASSERT_EQ(open(), 2);
            rx.arm(c);
            const bool unanswered = rx.closing_unanswered && c.closes;
            const uint64_t start = vr::now_us();
            EXPECT_EQ(c.call(), unanswered ? -LIBUSBERR : c.timed_out);
            const uint64_t took = vr::now_us() - start;
            EXPECT_GE(took, LIMIT_US);
            EXPECT_LE(took, LIMIT_US + AFTER_LIMIT_US + (unanswered ? CLOSING_US : 0));
            vy_close_device();
        }
}

// In real time, with an IR frame every 5 ms on the interface the commands
// use and no answer to the state reads.
TEST(WaitLimitsRealTime, ARecordWaitEndsWithinItWhileFramesKeepComing)
{
    using Clock = std::chrono::steady_clock;
    vr::reset_all();
    TempDir dir;
    std::ofstream(dir.file("frames.csv")) << "9045,4456,610\n560,560\n";
    ASSERT_TRUE(vr::configure("hid-fw,version=4.9.8,irgap=5,irloop=1,ir=" + dir.file("frames.csv")));
    set_loglevel(0);
    ASSERT_EQ(vy_open_device_alt(VYREL_USB_VID, VYREL_MFR_APP), 2);
    vr::fault_on("ir_state", vr::Fault::NoReply, 0, -1);
    const Clock::time_point start = Clock::now();
    const int rc = vy_set_interrupt(LIMIT_S);
    const long ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    vy_close_device();
    vr::reset_all();
    set_loglevel(2);
    EXPECT_EQ(rc, -ETIMEOUT);
    EXPECT_GE(ms, LIMIT_S * 1000L);
    EXPECT_LT(ms, LIMIT_S * 1000L + 1000L) << "ends at its limit, not a reply wait later";
}

} // namespace
