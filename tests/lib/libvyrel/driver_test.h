// Fixture of the device-library tests: the library's receiver is closed
// and its table factory restored before the leak check.
#pragma once

#include <vyrel/settings.h>

#include "device_test.h"
#include "vyrel_driver.h"
#include "vyrel_seam.h"

// What a firmware 4.x receiver is sent to restart in its bootloader, and
// to let its new application start: members of hand-made tables.
inline int send_boot_switch()
{
    uint8_t b[32] = {0};
    _vy_send_msg("bflag_stay", b, sizeof b);
    _vy_send_msg("reset", b, sizeof b);
    return 0;
}

inline int send_boot_flag()
{
    uint8_t b[32] = {0};
    return _vy_send_msg("bflag", b, sizeof b);
}

class DriverTest : public DeviceTest {
protected:
    void release() override
    {
        vy_close_device();
        vy_seam_set_factory(nullptr);
    }

    static int plug(const char *persona, const char *version = nullptr)
    {
        vr::Plug p;
        p.persona = persona;
        if (version)
            p.version = version;
        return vr::plug(p);
    }

    static int open() { return vy_open_device(VYREL_USB_VID, VYREL_MFR_APP); }
};
