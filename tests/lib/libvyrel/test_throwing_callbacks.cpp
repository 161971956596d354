// A wait tick or a progress callback that throws: the exception reaches the
// caller, and the library is left as usable as before the call (nothing
// counts as "inside a callback" any more, no callback stays installed, no
// deadline or muted log stays behind).
#include <functional>
#include <stdexcept>

#include "driver_test.h"
#include "firmware_images.h"
#include "wait_tick.h"

namespace {

struct Thrown : std::runtime_error {
    Thrown() : std::runtime_error("thrown by a callback") {}
};

void throwing_tick(void *)
{
    throw Thrown();
}

int bar_calls = 0;
void throwing_bar(int percent, void *)
{
    bar_calls++;
    if (percent > 0)
        throw Thrown();
}

class ThrowingCallbacks : public DriverTest {
protected:
    void release() override
    {
        vy_set_wait_tick(nullptr, nullptr);
        DriverTest::release();
    }

    // After the throw: the tick is taken off and the receiver closed and
    // opened again like any other, with nothing refused.
    void expect_usable(int state)
    {
        EXPECT_EQ(time_in_callback(), 0);
        uint32_t left = 0;
        EXPECT_EQ(time_deadline_left_ms(&left), 0) << "no deadline left behind";
        capture();
        vy_set_wait_tick(nullptr, nullptr);
        vy_close_device();
        const int closed_state = vy_fw_state();
        const int handles = vr::counters().hid_handles;
        const int opened = open();
        const int answer = vy_get_state();
        vy_close_device();
        const std::string &text = log();
        EXPECT_EQ(closed_state, 0);
        EXPECT_EQ(handles, 0) << "closed";
        EXPECT_EQ(opened, state);
        EXPECT_EQ(answer, 0);
        EXPECT_EQ(text.find("refused"), std::string::npos) << text;
    }
};

TEST_F(ThrowingCallbacks, ATickThatThrowsLeavesTheLibraryUsable)
{
    struct Row {
        const char *name;
        std::function<void()> call;
    };
    const Row rows[] = {
        {"reply wait",
         [] {
             vr::fault_on("ir_state", vr::Fault::NoReply);
             vy_get_state();
         }},
        {"record wait with a limit",
         [] {
             vr::fault_on("ir_state", vr::Fault::NoReply);
             vy_set_interrupt(2);
         }},
        {"muted exchange of a close",
         [] {
             ASSERT_EQ(vy_open_device_alt(VYREL_USB_VID, VYREL_MFR_APP), 2);
             vr::fault_on("usb_if", vr::Fault::NoReply);
             vy_close_device();
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        vr::reset_all();
        vr::install_virtual_clock();
        plug("hid-fw", "4.9.8");
        ASSERT_EQ(open(), 2);
        set_loglevel(3);
        vy_set_wait_tick(throwing_tick, nullptr);
        EXPECT_THROW(row.call(), Thrown);
        EXPECT_EQ(get_loglevel(), 3);
        expect_usable(2);
    }
}

TEST_F(ThrowingCallbacks, AProgressCallbackThatThrowsIsTakenOff)
{
    vr::Plug p;
    p.version = "4.9.8";
    vr::plug(p);
    ASSERT_EQ(open(), 2);
    fixtures::AppImage spec;
    spec.minor = 10;
    spec.patch = 0;
    Bytes img = fixtures::make_app_image(spec);
    bar_calls = 0;
    EXPECT_THROW(vy_upgrade_fw_ext_timeout(img.data(), img.size(), VYREL_USB_VID, VYREL_MFR_APP, nullptr,
                                           throwing_bar, 30),
                 Thrown);
    ASSERT_GT(bar_calls, 0);
    ASSERT_EQ(vy_fw_state(), 1) << "the throw came during the upload";
    // A wait now calls no progress callback.
    const int calls = bar_calls;
    vr::fault_on("getversion", vr::Fault::NoReply);
    EXPECT_LT(vy_major_version(), 0);
    EXPECT_EQ(bar_calls, calls);
    expect_usable(1);
}

} // namespace
