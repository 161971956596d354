// Fixture of the device tests: a fresh virtual receiver bus on the virtual
// clock, captured log and standard output, and a leak check at the end.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logging.h"
#include "virtual_receiver.h"

using Bytes = std::vector<uint8_t>;

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vr::reset_all();
        vr::install_virtual_clock();
        set_loglevel(0);
    }

    void TearDown() override
    {
        finish_capture();
        release();
        const vr::Counters c = vr::counters();
        EXPECT_TRUE(c.all_zero()) << vr::counters_text(c);
        vr::uninstall_virtual_clock();
        vr::reset_all();
        set_loglevel(2);
    }

    // Gives back what the test left open; runs before the leak check.
    virtual void release() {}

    // Captures the log at the verbose level and standard output.
    void capture()
    {
        set_loglevel(5);
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        capturing_ = true;
    }

    // Ends the capture; the log and the output are then in log_ and out_.
    void finish_capture()
    {
        if (!capturing_)
            return;
        capturing_ = false;
        set_loglevel(0);
        log_ = ::testing::internal::GetCapturedStderr();
        out_ = ::testing::internal::GetCapturedStdout();
    }

    const std::string &log()
    {
        finish_capture();
        return log_;
    }

    const std::string &out()
    {
        finish_capture();
        return out_;
    }

    // Exchanges of one kind in the trace.
    static std::vector<vr::Exchange> exchanges(vr::Exchange::Kind kind)
    {
        std::vector<vr::Exchange> found;
        for (const vr::Exchange &e : vr::trace())
            if (e.kind == kind)
                found.push_back(e);
        return found;
    }

private:
    bool capturing_ = false;
    std::string log_;
    std::string out_;
};

// True when text holds line as one log line's message ("[X] path func(n): "
// prefix left out).
inline bool has_log(const std::string &text, const std::string &tag, const std::string &message)
{
    size_t at = 0;
    while ((at = text.find(tag + " ", at)) != std::string::npos) {
        size_t colon = text.find("): ", at);
        if (colon == std::string::npos)
            return false;
        if (text.compare(colon + 3, message.size(), message) == 0)
            return true;
        at = colon;
    }
    return false;
}

#define EXPECT_LOG(text, tag, message) \
    EXPECT_TRUE(has_log(text, tag, message)) << "missing " << tag << " " << message << "\nin:\n" << text
