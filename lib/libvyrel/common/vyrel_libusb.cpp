#include "vyrel_libusb.h"

#include <string.h>

#include <vyrel/settings.h>

#include "determine_iface.h"
#include "libusb_dev.h"
#include "logging.h"
#include "version_number.h"

enum {
    PID_BOOTLOADER_V2 = 0x0002,
    PID_BOOTLOADER_V1 = 0x0000,
    PID_APPLICATION = 0x0001,
    PID_KESTLE = 0x0004,
    VERSION_REQUEST_TYPE = 0xC2,
    VERSION_REQUEST_BOOTLOADER = 4,
    VERSION_REQUEST_APPLICATION = 1,
    VERSION_LENGTH = 8,
    VERSION_BYTES = 2, // major, minor
    VERSION_TIMEOUT_MS = 5000,
    LIBUSB_FAILED = -16,
    SHORT_REPLY = -1, // libusb's I/O error
};

// 1 while a bootloader is tried or open, 2 while an application is;
// chooses the version request.
static int fw_state;

static wib::dev_t *open_pid(uint16_t pid, uint8_t interface, const char *mfr)
{
    libusb_priv p = {};
    p.VID = VYREL_USB_VID;
    p.PID = pid;
    p.interface = interface;
    strncpy(p.mfr, mfr, sizeof p.mfr - 1);
    return dev_open(DEV_TYPE_LIBUSB, &p);
}

// Reads major and minor, logs them with text and builds the table.
static void read_and_build(vy_iface_t **iface, wib::dev_t **dev, uint16_t pid, const char *text)
{
    LOG_I("VID: 0x%04X : PID: 0x%04X\n", VYREL_USB_VID, pid);
    int major = libusb_major_version(*dev);
    int minor = libusb_minor_version(*dev);
    LOG_I("%s: %d.%d\n", text, major, minor);
    major = libusb_major_version(*dev);
    minor = libusb_minor_version(*dev);
    // A version read in part is no version: no table is guessed from it.
    if (major < 0 || minor < 0)
        major = -1;
    *iface = vy_build_iface(fw_state, major, minor);
}

int vy_open_libusb(vy_iface_t **iface, wib::dev_t **dev, uint32_t VID, const char *manufacturer)
{
    (void)VID;
    (void)manufacturer;
    LOG_D("trying to open bootloader device\n");
    fw_state = 1;
    uint16_t pid = PID_BOOTLOADER_V2;
    *dev = open_pid(pid, 0, VYREL_MFR_BOOT);
    if (!*dev) {
        LOG_V("Bootloader v2 not found: PID: 0x%04X\n", PID_BOOTLOADER_V2);
        pid = PID_BOOTLOADER_V1;
        *dev = open_pid(pid, 0, VYREL_MFR_BOOT);
    }
    if (*dev) {
        read_and_build(iface, dev, pid, "bootloader version");
        LOG_V("bootloader found\n");
        return 1;
    }
    LOG_V("Bootloader v1 not found: PID: 0x%04X\n", PID_BOOTLOADER_V1);

    LOG_D("trying to open main device\n");
    fw_state = 2;
    pid = PID_APPLICATION;
    *dev = open_pid(pid, 1, VYREL_MFR_APP);
    if (!*dev) {
        LOG_V("PID: 0x%04X, V1 not found\n", PID_APPLICATION);
        pid = PID_KESTLE;
        *dev = open_pid(pid, 1, VYREL_MFR_APP);
    }
    if (*dev) {
        read_and_build(iface, dev, pid, "version");
        LOG_V("application found\n");
        return 2;
    }
    LOG_V("Kestle PID: 0x%04X, V1 not found\n", PID_KESTLE);
    LOG_V("no device found\n");
    return -1;
}

// The version request for a state, or 0 for none.
static int version_request(int state)
{
    if (state == 1)
        return VERSION_REQUEST_BOOTLOADER;
    if (state == 2)
        return VERSION_REQUEST_APPLICATION;
    return 0;
}

// Sends the version request; the bytes transferred or a negative code.
// A reply without the `needed` bytes {major, minor} is a failed one: a
// missing byte would read as version 0.
static int request_version(int request, uint8_t *buf, int needed)
{
    memset(buf, 0, VERSION_LENGTH);
    int rc = vy_send_msg(VERSION_REQUEST_TYPE, request, 0, 0, buf, VERSION_LENGTH, VERSION_TIMEOUT_MS);
    if (rc >= 0 && rc < needed) {
        LOG_E("version reply of %d bytes, %d needed\n", rc, needed);
        return SHORT_REPLY;
    }
    return rc;
}

// Byte index of the version reply for the current state.
static int version_byte(int index, const char *boot_text, const char *app_text)
{
    int request = version_request(fw_state);
    if (!request)
        return -1;
    LOG_AS(4, "[D]", index ? "libusb_minor_version" : "libusb_major_version", "%s\n",
           fw_state == 1 ? boot_text : app_text);
    uint8_t buf[VERSION_LENGTH];
    int rc = request_version(request, buf, index + 1);
    if (rc < 0) {
        LOG_D("%s\n", libusb_strerr(rc));
        return LIBUSB_FAILED;
    }
    return buf[index];
}

int libusb_major_version(wib::dev_t *dev)
{
    (void)dev;
    return version_byte(0, "getting bootloader major version", "getting app major version");
}

int libusb_minor_version(wib::dev_t *dev)
{
    (void)dev;
    return version_byte(1, "getting bootloader minor version", "getting app minor version");
}

int libusb_patch_version(wib::dev_t *dev)
{
    (void)dev;
    return 0;
}

float libusb_vy_version(wib::dev_t *dev)
{
    (void)dev;
    int request = version_request(vy_fw_state());
    uint8_t buf[VERSION_LENGTH];
    int rc = request ? request_version(request, buf, VERSION_BYTES) : SHORT_REPLY;
    if (rc < 0) {
        LOG_D("%s\n", libusb_strerr(rc));
        return (float)LIBUSB_FAILED;
    }
    return vy_version_number(buf[0], buf[1]);
}
