/*
 * Finds a receiver over HID by trying the bootloader role first and the application role second,
 * and turns the version it reports into a driver table. The result code, *iface and *dev belong
 * together: the table is usable only with 1 or 2, while -4 still leaves an open transport in *dev.
 * The version readers keep no state, so asking for major and then minor costs two exchanges with
 * the receiver.
 */
#include "vyrel_transport.h"

#include <stdio.h>

#include <vyrel/settings.h>
#include <wib/version.h>

#include "determine_iface.h"
#include "logging.h"
#include "printable.h"
#include "version_number.h"

enum { PID_HID_BOOTLOADER = 0x0005, PID_HID_APPLICATION = 0x0006, VERSION_CMD_LEN = 32 };

// "getversion" on a transport. 0 with *v filled, or -1.
static int get_version(wib::dev_t *dev, version_t *v)
{
    uint8_t buf[VERSION_CMD_LEN] = {0};
    // One buffer serves both ways: it goes out zeroed with the command, and the version is then
    // parsed from it.
    if (dev_send_cmd(dev, "getversion", buf, sizeof buf) < 0)
        return -1;
    version_read(buf, v);
    return 0;
}

// Opens one HID role, reads its version and builds its table. Returns the
// state, or -4 for a receiver without version or table (transport kept
// in *dev), -1 when nothing opened.
static int open_role(vy_iface_t **iface, wib::dev_t **dev, const libhid_priv *priv, int state)
{
    // Works on a copy, so the caller's const description stays as it was.
    libhid_priv p = *priv;
    *dev = dev_open(DEV_TYPE_HID, &p);
    if (!*dev) {
        LOG_V("no hid device found\n");
        return -1;
    }
    version_t v;
    if (get_version(*dev, &v) < 0) {
        printf("Error getting version\n");
        fflush(stdout);
        return -4;
    }
    LOG_V("Version: %d.%d.%d 0x%X [%s]\n", v.major_version, v.minor_version, v.patch_version,
          v.scm_hash, printable(v.type).c_str());
    *iface = vy_build_iface(state, v.major_version, v.minor_version);
    // The version was readable but no table exists for it. The result is the same -4 as for a
    // failed read, and the transport stays open for the caller to deal with.
    if (!*iface) {
        LOG_V("device not found\n");
        return -4;
    }
    (*iface)->dev = *dev;
    LOG_D(" [Device Found]\n");
    return state;
}

int vy_open_hid(vy_iface_t **iface, wib::dev_t **dev, uint32_t VID, const char *manufacturer,
                int interface)
{
    (void)VID;
    (void)manufacturer;
    LOG_D("trying to open bootloader device\n");
    const libhid_priv boot = {VYREL_USB_VID, PID_HID_BOOTLOADER, -1};
    // Both -1 and -4 fall through to the application; after -1 *dev is null and there is nothing
    // to close.
    if (open_role(iface, dev, &boot, 1) == 1) {
        LOG_V("bootloader: %d\n", 1);
        LOG_V("bootloader found\n");
        return 1;
    }
    // An unusable bootloader is closed before the application is tried.
    if (*dev) {
        dev_close(*dev);
        *dev = nullptr;
    }

    LOG_D("trying to open main device\n");
    LOG_D("VID: 0x%04X PID: 0x%04X\n", VYREL_USB_VID, PID_HID_APPLICATION);
    const libhid_priv app = {VYREL_USB_VID, PID_HID_APPLICATION, interface};
    int rc = open_role(iface, dev, &app, 2);
    if (rc == 2) {
        LOG_V("FIRMWARE: %d\n", 2);
        LOG_V("application found\n");
        return 2;
    }
    LOG_V("no device found\n");
    // Either -1 with *dev null, or -4 with the transport still open and now the caller's to close.
    return rc;
}

float transport_get_version(wib::dev_t *dev)
{
    version_t v;
    if (!dev || get_version(dev, &v) < 0)
        return -1.0f;
    // The patch number plays no part: 4.3.1 gives 4 + 3/10 = 4.3, and 4.12.0 gives 4 + 12/100 =
    // 4.12.
    return vy_version_number(v.major_version, v.minor_version);
}

enum version_part { PART_MAJOR, PART_MINOR, PART_PATCH };

// One part of the version, or -1.
static int version_part(wib::dev_t *dev, version_part part)
{
    version_t v;
    if (!dev || get_version(dev, &v) < 0)
        return -1;
    LOG_V("Version: %d.%d.%d\n", v.major_version, v.minor_version, v.patch_version);
    switch (part) {
    case PART_MAJOR: return v.major_version;
    case PART_MINOR: return v.minor_version;
    default: return v.patch_version;
    }
}

int transport_major_version(wib::dev_t *dev)
{
    return version_part(dev, PART_MAJOR);
}

int transport_minor_version(wib::dev_t *dev)
{
    return version_part(dev, PART_MINOR);
}

int transport_patch_version(wib::dev_t *dev)
{
    return version_part(dev, PART_PATCH);
}
