// Fixture of the libusb generations' tests: a receiver opened over libusb,
// and the control requests of the trace.
#pragma once

#include <string>
#include <vector>

#include "driver_test.h"

#include <wib/le.h>

// One control request as the host sent it.
struct Request {
    std::string name; // "C2/03"
    uint16_t value;
    uint16_t index;
    uint16_t length;
    bool operator==(const Request &o) const
    {
        return name == o.name && value == o.value && index == o.index && length == o.length;
    }
};

inline std::ostream &operator<<(std::ostream &os, const Request &r)
{
    return os << r.name << " v" << r.value << " i" << r.index << " l" << r.length;
}

class UsbDriverTest : public DriverTest {
protected:
    // Plugs a libusb persona and opens it; the receiver's id.
    int open_usb(const char *persona, const char *version, const char *boot = nullptr)
    {
        vr::Plug p;
        p.persona = persona;
        p.version = version;
        if (boot)
            p.boot_version = boot;
        int id = vr::plug(p);
        int state = open();
        EXPECT_EQ(state, p.persona.rfind("usb-bl", 0) == 0 ? 1 : 2);
        vr::clear_trace();
        return id;
    }

    // The control requests since the last clear, without the data stages.
    static std::vector<Request> requests()
    {
        std::vector<Request> out;
        for (const vr::Exchange &e : exchanges(vr::Exchange::Control))
            out.push_back({e.name, wib::get_le16(&e.out[2]), wib::get_le16(&e.out[4]),
                           wib::get_le16(&e.out[6])});
        return out;
    }

    static size_t count_of(const std::string &name)
    {
        size_t n = 0;
        for (const Request &r : requests())
            n += r.name == name;
        return n;
    }

    // Writes a configuration image at address 0 of the receiver's memory.
    static void store(int id, const std::vector<uint8_t> &image) { vr::set_eeprom(id, 0, image); }
};
