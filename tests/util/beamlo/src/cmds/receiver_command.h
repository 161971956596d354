// Fixture for commands that listen to the virtual receiver, run in-process.
// Such a command ends only on an interrupt or on a reconnected receiver that
// is too old: a helper thread plays the receiver's side (queue frames,
// unplug, plug another) while the command runs.
#pragma once

#include "common/device.h"

#include "virtual_receiver.h"
#include "virtual_receiver_ir.h"

#include <analyzer.h>
#include <cmds.h>
#include <logging.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// What a command prints when the receiver comes back with firmware 4.5.
inline const char *const kTooOldEnding = "error, disconnecting\n"
                                         "Vyrel morvane found version: 4.5.0 0x0 [release]\n"
                                         "Error: version required to listen >= 4.6.x\n";

class ReceiverCommand : public ::testing::Test {
protected:
    appdata_priv app = {nullptr};
    int id = 0;
    std::string out, err;

    void SetUp() override
    {
        vr::reset_all();
        vr::install_virtual_clock();
        restart_analyzers();
        set_elapsed_flag(0);
    }
    void TearDown() override
    {
        vyrel_deinit(&app);
        EXPECT_TRUE(vr::counters().all_zero()) << vr::counters_text(vr::counters());
        vr::uninstall_virtual_clock();
        vr::reset_all();
        set_elapsed_flag(0);
        set_loglevel(2);
    }

    static int plug_version(const char *version)
    {
        vr::Plug p;
        p.version = version;
        return vr::plug(p);
    }
    // Plugs a receiver and opens it as the program does at start-up.
    void start(const char *version = "4.9.8")
    {
        id = plug_version(version);
        set_loglevel(0);
        vyrel_init(&app);
        set_loglevel(2);
        vr::clear_trace();
    }
    // Closes the receiver and empties the bus.
    void stop()
    {
        vyrel_deinit(&app);
        vr::reset_all();
    }

    // Waits until done, or until the command has returned (so that a
    // failing test ends instead of waiting).
    static void wait_until(const std::function<bool()> &done)
    {
        while (!done() && !returned())
            std::this_thread::yield();
    }
    // Waits until the command has switched the morvane interface on: from
    // then on frames reach it (the set-up's replies come before them).
    static void wait_listening()
    {
        wait_until([] {
            const std::vector<std::string> sent = vr::commands();
            return std::find(sent.begin(), sent.end(), "usb_if") != sent.end();
        });
    }
    // Once the receiver's queued reports are read: unplug it and plug one
    // with firmware 4.5, which ends the command.
    static void end_with_too_old(int id)
    {
        wait_until([id] { return vr::pending_reports(id) == 0; });
        vr::unplug(id);
        plug_version("4.5.0");
    }

    // Runs the command while receiver plays its part; 0 or 1 as run_cmd
    // answers. Standard output and the log land in out and err.
    int run(const char *name, std::vector<const char *> args, const std::function<void()> &receiver)
    {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        returned() = false;
        std::thread side(receiver);
        const int rc = run_cmd(name, int(args.size()), args.data(), &app);
        returned() = true;
        side.join();
        out = ::testing::internal::GetCapturedStdout();
        err = ::testing::internal::GetCapturedStderr();
        return rc;
    }

private:
    static std::atomic<bool> &returned()
    {
        static std::atomic<bool> flag{false};
        return flag;
    }
};
