// beamlo's device layer on a bus named as Linux's hidraw names receivers:
// a receiver plugged after the opened one was pulled takes its name.
#include "common/device.h"

#include "device_test.h"

#include <hidapi.h>
#include <transport.h>

#include <string>

namespace {

class HidrawDevice : public DeviceTest {
protected:
    appdata_priv app = {nullptr};

    void release() override { vyrel_deinit(&app); }

    // The names of the receivers on the bus.
    static std::vector<std::string> names()
    {
        std::vector<std::string> paths;
        hid_device_info *devs = hid_enumerate(0, 0);
        for (const hid_device_info *d = devs; d; d = d->next)
            paths.push_back(d->path);
        hid_free_enumeration(devs);
        return paths;
    }
};

// Whether the receiver is gone is told by the failed write's own error
// before its name: here the name is another receiver's.
TEST_F(HidrawDevice, GoneIsToldByTheWritesOwnError)
{
    const struct {
        const char *name;
        bool replaced; // pulled, and another plugged under its name
        const char *line;
    } rows[] = {
        {"replaced", true, "Error: the receiver is gone"},
        {"write_fails", false, "Error: the request could not be sent"},
    };
    for (const auto &r : rows) {
        const int first = vr::plug(vr::Plug{});
        vyrel_init(&app);
        ASSERT_NE(app.dev, nullptr) << r.name;
        const std::vector<std::string> before = names();
        if (r.replaced) {
            vr::unplug(first);
            vr::plug(vr::Plug{});
            EXPECT_EQ(names(), before) << r.name;
        } else {
            vr::fault(vr::Fault::WriteFail);
        }
        capture();
        EXPECT_EQ(vy_version_compare(app.dev, 4, 6), -1) << r.name;
        EXPECT_LOG(log(), "[E]", r.line);
        vyrel_deinit(&app);
        vr::reset_all();
    }
}

} // namespace
