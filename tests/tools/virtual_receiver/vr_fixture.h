// Shared set-up of the virtual receiver's own tests.
#pragma once

#include "virtual_receiver.h"

#include <vyrel/settings.h>

#include <gtest/gtest.h>
#include <hidapi.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

class VrTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vr::reset_all();
        vr::install_virtual_clock();
    }
    void TearDown() override
    {
        vr::uninstall_virtual_clock();
        vr::reset_all();
    }
    void expect_no_leaks()
    {
        const vr::Counters c = vr::counters();
        EXPECT_TRUE(c.all_zero()) << vr::counters_text(c);
    }
};

inline int plug_as(const char *persona, const char *version = "")
{
    vr::Plug p;
    p.persona = persona;
    p.version = version;
    return vr::plug(p);
}

// Opens the HID interface `iface` of the first receiver with product `pid`.
inline hid_device *open_hid(uint16_t pid, int iface = 0)
{
    hid_device_info *list = hid_enumerate(VYREL_USB_VID, pid);
    hid_device *h = nullptr;
    for (hid_device_info *i = list; i && !h; i = i->next)
        if (i->interface_number == iface)
            h = hid_open_path(i->path);
    hid_free_enumeration(list);
    return h;
}

// A named-command request report for command length 32 or 64.
inline Bytes command_report(const char *name, const Bytes &payload = {}, size_t len = 32)
{
    Bytes r(len + 1, 0);
    r[0] = len == 32 ? 2 : 6;
    memcpy(&r[1], name, strlen(name));
    std::copy_n(payload.begin(), std::min(payload.size(), len - 12), r.begin() + 13);
    return r;
}

// Writes a command and reads what comes back (empty on time-out, {} + -1 kept out).
inline Bytes exchange(hid_device *h, const char *name, const Bytes &payload = {}, size_t len = 32)
{
    const Bytes req = command_report(name, payload, len);
    if (hid_write(h, req.data(), req.size()) != int(req.size()))
        return {};
    Bytes reply(128, 0);
    const int n = hid_read_timeout(h, reply.data(), reply.size(), 10000);
    reply.resize(n > 0 ? size_t(n) : 0);
    return reply;
}

// Test name of a table row: its index and a label.
inline std::string row_name(size_t index, const std::string &label)
{
    std::string s = std::to_string(index) + "_" + label;
    for (char &c : s)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return s;
}
#define VR_ROW_NAME(field) [](const auto &info) { return row_name(info.index, info.param.field); }

inline Bytes le32(uint32_t v)
{
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
