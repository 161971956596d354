// A wait tick or a progress callback that throws: the exception reaches the
// caller, and the library is left as usable as before the call (nothing
// counts as "inside a callback" any more, no callback stays installed, no
// deadline or muted log stays behind).
#include <fstream>
#include <functional>
#include <stdexcept>

#include "driver_test.h"
#include "file_bytes.h"
#include "firmware_images.h"
#include "temp_dir.h"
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

    // A fresh bus with firmware 4.9.8 open.
    void fresh_receiver()
    {
        vr::reset_all();
        vr::install_virtual_clock();
        plug("hid-fw", "4.9.8");
        ASSERT_EQ(open(), 2);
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
        {"drain of an open",
         [] {
             vy_close_device();
             vr::advance_us(200000); // a tick is due in the drain
             vy_open_device(VYREL_USB_VID, VYREL_MFR_APP);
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
        fresh_receiver();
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

// The tick throws once `command` has been written `times` times.
const char *throw_after_command = nullptr;
size_t throw_after_times = 0;

size_t written(const char *command)
{
    size_t n = 0;
    for (const std::string &name : vr::commands())
        n += name == command;
    return n;
}

void tick_throwing_after_command(void *)
{
    if (written(throw_after_command) >= throw_after_times)
        throw Thrown();
}

// A tick that throws while the library holds a buffer of the call (a
// backup's image, a restore's file, an upgrade's file): the buffer is
// freed (the sanitizer build finds any leak), no file is written, and the
// library stays usable.
TEST_F(ThrowingCallbacks, ATickThatThrowsMidTransferLeavesNoBufferBehind)
{
    TempDir dir;
    const std::string backup = dir.file("backup.bin");
    const std::string cut = dir.file("cut.bin");
    const std::string firmware = dir.file("firmware.bin");
    write_file(firmware, fixtures::make_app_image(fixtures::AppImage{}));
    struct Row {
        const char *name;
        const char *command; // whose first reply is awaited when the tick throws
        std::function<void()> call;
    };
    const Row rows[] = {
        {"backup", "cfg1_read", [&] { vy_save_config(cut.c_str()); }},
        {"restore", "cfg1_write", [&] { vy_load_config(backup.c_str()); }},
        {"upgrade from a file", "bflag_stay",
         [&] { vy_upgrade_fw_timeout(firmware.c_str(), VYREL_USB_VID, VYREL_MFR_APP, nullptr, nullptr, 30); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        fresh_receiver();
        ASSERT_EQ(vy_save_config(backup.c_str()), 0);
        vr::clear_trace();
        vr::fault_on(row.command, vr::Fault::NoReply);
        throw_after_command = row.command;
        throw_after_times = 1;
        vy_set_wait_tick(tick_throwing_after_command, nullptr);
        EXPECT_THROW(row.call(), Thrown);
        EXPECT_EQ(written(row.command), 1u) << "thrown while its reply was awaited";
        EXPECT_FALSE(std::ifstream(cut).good()) << "no backup written";
        expect_usable(2);
    }
}

} // namespace
