// The shared library makes an unmodified program see a virtual receiver.
#include <vyrel/settings.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string run(const std::string &env)
{
    // An instrumented preload library cannot come before the sanitizer
    // runtime in the library list; the check is off for the probe only.
    const char *asan = getenv("ASAN_OPTIONS");
    const std::string command = "env ASAN_OPTIONS='" + std::string(asan ? asan : "") +
                                ":verify_asan_link_order=0' " + env + " " VR_PRELOAD_PROBE;
    FILE *p = popen(command.c_str(), "r");
    std::string out;
    char buf[256];
    while (p && fgets(buf, sizeof buf, p))
        out += buf;
    EXPECT_EQ(p ? pclose(p) : -1, 0) << command;
    return out;
}

std::string ids(uint16_t pid)
{
    char text[16];
    snprintf(text, sizeof text, "%04x:%04x", VYREL_USB_VID, pid);
    return text;
}

TEST(Preload, ProgramSeesTheConfiguredReceiver)
{
    const std::string out = run("LD_PRELOAD=" VR_PRELOAD_LIBRARY
                                " VYREL_VIRTUAL_RECEIVER=hid-fw,version=4.6.2");
    EXPECT_NE(out.find("hid " + ids(6) + " if=0\nhid " + ids(6) + " if=2\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("version 4.6.2\n"), std::string::npos) << out;
    EXPECT_NE(out.find("usb " + ids(6) + "\n"), std::string::npos) << out;
}

TEST(Preload, LibusbReceiver)
{
    const std::string out =
        run("LD_PRELOAD=" VR_PRELOAD_LIBRARY " VYREL_VIRTUAL_RECEIVER=persona=usb-bl2");
    EXPECT_EQ(out, "usb " + ids(2) + "\n");
}

} // namespace
