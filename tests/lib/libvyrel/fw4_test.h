// Fixture of the firmware 4.x tests: a hid-fw receiver of a chosen version,
// opened through the library, and the payloads of the trace.
#pragma once

#include <string>
#include <vector>

#include "driver_test.h"

class Fw4Test : public DriverTest {
protected:
    static constexpr size_t PAYLOAD_AT = 13; // [id][name 11][status]

    int id_ = 0;

    // Plugs and opens a receiver, then clears the trace.
    void open_fw(const char *version = "4.0.24")
    {
        id_ = plug("hid-fw", version);
        ASSERT_EQ(open(), 2);
        vr::clear_trace();
    }

    // Request payloads of one command, in order.
    static std::vector<Bytes> requests(const std::string &name)
    {
        std::vector<Bytes> found;
        for (const vr::Exchange &e : vr::trace())
            if (e.kind == vr::Exchange::HidWrite && e.name == name)
                found.emplace_back(e.out.begin() + PAYLOAD_AT, e.out.end());
        return found;
    }

    static size_t count_of(const std::string &name) { return requests(name).size(); }
};
