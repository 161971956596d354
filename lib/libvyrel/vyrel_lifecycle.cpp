// Open, close, wait, DFU and the firmware upgrade.
#include <stdio.h>
#include <stdlib.h>

#include <wib/usb_if.h>

#include "common/vyrel_libusb.h"
#include "common/vyrel_transport.h"
#include "driver_state.h"
#include "firmware/firmware.h"
#include "firmware/record_mode.h"
#include "file.h"
#include "freed_on_exit.h"
#include "logging.h"
#include "muted_log.h"
#include "timelib.h"
#include "upgrade_image.h"
#include "vyrel_driver.h"
#include "vyrel_seam.h"
#include "wait_callbacks.h"
#include "wait_tick.h"

enum {
    PAUSE_MS = 500,
    POLL_MS = 1000,
    USB_IF_CMD_LEN = 32,
    HID_APP_INTERFACE = 0,
    HID_ALT_INTERFACE = 2,
    NOT_SUPPORTED = -4,
    SWITCH_BACK_S = 10, // for a receiver on its way to its bootloader
    UNREADABLE_FILE = -9,
};

static int morvane_iface_set(uint8_t set)
{
    uint8_t buf[USB_IF_CMD_LEN] = {0};
    const vyrel_usb_t payload = {VYREL_USB_SECONDARY, set};
    vyrel_usb_write(&payload, buf);
    return _vy_send_msg("usb_if", buf, sizeof buf);
}

static int morvane_iface_en(void)
{
    return morvane_iface_set(1);
}

static int morvane_iface_dis(void)
{
    return morvane_iface_set(0);
}

static void install_readers(vy_version_fn version, vy_version_part_fn major,
                            vy_version_part_fn minor, vy_version_part_fn patch)
{
    vy_driver.version = version;
    vy_driver.major = major;
    vy_driver.minor = minor;
    vy_driver.patch = patch;
}

// Opens over HID with the application on interface, else over libusb.
static int open_device(const vy_call_site &site, uint32_t VID, const char *manufacturer,
                       int interface)
{
    if (refused_in_callback(site))
        return -1;
    // A receiver still open is released first, so that polling opens
    // never leak a handle.
    if (vy_driver.iface || vy_driver.dev)
        vy_close_device();
    vy_ir_frame_forget();

    vy_driver.fw_state = vy_open_hid(&vy_driver.iface, &vy_driver.dev, VID, manufacturer, interface);
    if (vy_driver.fw_state >= 0) {
        LOG_AT(site, 4, "[D]", "device found, state: %d\n", vy_driver.fw_state);
        install_readers(transport_get_version, transport_major_version, transport_minor_version,
                        transport_patch_version);
        return vy_driver.fw_state;
    }
    if (vy_driver.fw_state == NOT_SUPPORTED) {
        LOG_AT(site, 4, "[D]", "device not supported\n");
        vy_close_device();
        vy_driver.fw_state = NOT_SUPPORTED;
        return -1;
    }
    vy_driver.fw_state = vy_open_libusb(&vy_driver.iface, &vy_driver.dev, VID, manufacturer);
    if (vy_driver.fw_state >= 0) {
        LOG_AT(site, 4, "[D]", "device found, state: %d\n", vy_driver.fw_state);
        install_readers(libusb_vy_version, libusb_major_version, libusb_minor_version,
                        libusb_patch_version);
    }
    return vy_driver.fw_state;
}

int vy_open_device(uint32_t VID, const char *manufacturer)
{
    return open_device(VY_CALL_SITE, VID, manufacturer, HID_APP_INTERFACE);
}

int vy_open_device_alt(uint32_t VID, const char *manufacturer)
{
    int state = open_device(VY_CALL_SITE, VID, manufacturer, HID_ALT_INTERFACE);
    if (state == 2 && vy_driver.iface && vy_driver.iface->dev)
        morvane_iface_en();
    return state;
}

// Releases the transport; a receiver opened without a table has one too.
static void release_transport(void)
{
    wib::dev_t *dev = vy_driver.dev;
    vy_driver.dev = nullptr; // released even when a wait tick throws
    if (dev)
        dev_close(dev);
}

void vy_close_device(void)
{
    if (refused_in_callback(VY_CALL_SITE))
        return;
    LOG_D("closing device\n");
    vy_ir_frame_forget();
    record_mode_forget();
    if (!vy_driver.iface) {
        LOG_D("pointer to handle is invalid\n");
        release_transport();
        install_readers(nullptr, nullptr, nullptr, nullptr);
        return;
    }
    vy_driver.fw_state = 0;
    if (vy_driver.iface->dev) {
        const muted_log quiet;
        morvane_iface_dis();
    }
    // From here the receiver is closed however the release ends.
    const freed_on_exit table(vy_driver.iface);
    vy_driver.iface = nullptr;
    install_readers(nullptr, nullptr, nullptr, nullptr);
    release_transport();
    LOG_D("freeing iface\n");
}

static void print_flush(const char *text)
{
    fputs(text, stdout);
    fflush(stdout);
}

int vy_wait_for_device_timeout(uint32_t VID, const char *manufacturer, int timeout)
{
    if (refused_in_callback(VY_CALL_SITE))
        return -ETIMEOUT;
    print_flush("[DEVICE]        Waiting");
    struct timeval start;
    time_start(&start);
    // The pauses and the reply waits of each open end by the limit too.
    const time_deadline_scope limit(timeout >= 0 ? int64_t(timeout) * 1000000 : -1);
    int state = vy_open_device(VID, manufacturer);
    while (state < 0) {
        if (timeout >= 0 && time_has_elapsed_us(start, (uint64_t)timeout * 1000000u)) {
            LOG_E("\n[DEVICE] Wait timed out\n");
            return -ETIMEOUT;
        }
        print_flush(".");
        time_wait_ms(POLL_MS);
        state = vy_open_device(VID, manufacturer);
    }
    print_flush("\n");
    print_flush(state == 1 ? "[DEVICE]        Bootloader Detected\n" : "[DEVICE]        FW Detected\n");
    return state;
}

int vy_wait_for_device_progress(uint32_t VID, const char *manufacturer, int timeout, void *priv,
                                p_bar bar)
{
    if (refused_in_callback(VY_CALL_SITE))
        return -ETIMEOUT;
    const progress_scope progress(bar, priv);
    return vy_wait_for_device_timeout(VID, manufacturer, timeout);
}

int vy_wait_for_device(uint32_t VID, const char *manufacturer)
{
    return vy_wait_for_device_timeout(VID, manufacturer, -1);
}

int vy_device_set_dfu(void)
{
    if (refused_in_callback(VY_CALL_SITE))
        return -19;
    if (!vy_driver.iface) {
        LOG_D("pointer to handle is invalid\n");
        return -19;
    }
    if (vy_driver.fw_state == 1) {
        LOG_I("device already in bootloader\n");
        return 1;
    }
    if (!vy_driver.iface->vy_device_set_dfu) {
        LOG_D("invalid operation for this device or version\n");
        return -EWRONGDEV;
    }
    if (vy_driver.iface->vy_device_set_dfu() < 0) {
        LOG_E("unable to set DFU\n");
        return -1;
    }
    // The receiver is restarting: the close that follows sends nothing.
    vy_driver.iface->dev = nullptr;
    return 0;
}

// Left by a throw while the receiver switched to its bootloader: it is
// waited for outside the caller's wait (no tick, a limit of its own) and its
// application, untouched, started again.
static void back_to_application(uint32_t VID, const char *manufacturer)
{
    const time_outside_wait_scope outside;
    if (vy_wait_for_device_timeout(VID, manufacturer, SWITCH_BACK_S) == 1 &&
        vy_driver.iface->vy_leave_bootloader)
        vy_driver.iface->vy_leave_bootloader();
    vy_close_device();
}

static void pause_and_close(void)
{
    time_wait_ms(PAUSE_MS);
    vy_close_device();
}

// The upgrade on an open receiver.
static int upgrade_open(unsigned char *buf, size_t len, uint32_t VID, const char *manufacturer,
                        void *priv, p_bar bar, int timeout)
{
    if (vy_driver.fw_state == 1) {
        LOG_I("bootloader open\n");
        print_flush("[DEVICE]        Uploading\n");
    } else {
        // A refused image leaves the receiver in its application.
        const int refused = upgrade_image_check(buf, len);
        if (refused < 0) {
            LOG_E("image refused, device stays in its firmware\n");
            print_flush("[DEVICE]        Failed\n");
            return refused;
        }
        print_flush("[DEVICE]        Setting DFU\n");
        vy_device_set_dfu();
        vy_close_device();
        try {
            time_wait_ms(PAUSE_MS);
            LOG_I("waiting for bootloader\n");
            if (vy_wait_for_device_timeout(VID, manufacturer, timeout) == -ETIMEOUT)
                return -EUPGRADE_FAILED;
        } catch (...) {
            back_to_application(VID, manufacturer);
            throw;
        }
    }
    // The receiver may have come back running its firmware, or without
    // a table: nothing to upload to.
    if (vy_driver.fw_state != 1 || !vy_driver.iface || !vy_driver.iface->vy_upload_fw) {
        LOG_E("no bootloader to upload to\n");
        print_flush("[DEVICE]        Failed\n");
        vy_close_device();
        return -EUPGRADE_FAILED;
    }
    vy_driver.app_entered = false;
    int rc = vy_driver.iface->vy_upload_fw(buf, len, priv, bar);
    if (rc < 0) {
        LOG_E("upload firmware failed\n");
        pause_and_close();
        // A refusal that started the receiver's application again: the
        // caller finds it there.
        if (vy_driver.app_entered)
            vy_wait_for_device_timeout(VID, manufacturer, timeout);
        return rc;
    }
    pause_and_close();
    if (vy_wait_for_device_timeout(VID, manufacturer, timeout) == 2) {
        vy_set_boot_flag();
        print_flush("[DEVICE]        EOK\n");
        return 0;
    }
    print_flush("[DEVICE]        Failed\n");
    return -EUPGRADE_FAILED;
}

static int upgrade_ext(unsigned char *buf, size_t len, uint32_t VID, const char *manufacturer,
                       void *priv, p_bar bar, int timeout)
{
    if (!buf || len == 0) {
        LOG_E("no firmware image\n");
        return -EUPGRADE_FAILED;
    }
    if (vy_driver.iface)
        return upgrade_open(buf, len, VID, manufacturer, priv, bar, timeout);

    if (vy_wait_for_device_timeout(VID, manufacturer, timeout) == -ETIMEOUT)
        return -EUPGRADE_FAILED;
    int rc = vy_driver.iface ? upgrade_open(buf, len, VID, manufacturer, priv, bar, timeout)
                             : -EUPGRADE_FAILED;
    // A refusal leaves the receiver open where it came back, with its own
    // result, as on an open receiver.
    if (rc < 0 && !vy_driver.iface) {
        pause_and_close();
        return -EUPGRADE_FAILED;
    }
    return rc;
}

int vy_upgrade_fw_ext_timeout(unsigned char *buf, size_t len, uint32_t VID,
                              const char *manufacturer, void *priv, p_bar bar, int timeout)
{
    if (refused_in_callback(VY_CALL_SITE))
        return -EUPGRADE_FAILED;
    // The upload reports through progress_forward; every wait of the
    // upgrade gives bar the last percentage again.
    const progress_scope progress(bar, priv);
    return upgrade_ext(buf, len, VID, manufacturer, priv, bar ? progress_forward : nullptr, timeout);
}

int vy_upgrade_fw_ext(unsigned char *buf, size_t len, uint32_t VID, const char *manufacturer,
                      void *priv, p_bar bar)
{
    return vy_upgrade_fw_ext_timeout(buf, len, VID, manufacturer, priv, bar, -1);
}

int vy_upgrade_fw_timeout(const char *path, uint32_t VID, const char *manufacturer, void *priv,
                          p_bar bar, int timeout)
{
    if (refused_in_callback(VY_CALL_SITE))
        return -EUPGRADE_FAILED;
    unsigned char *buf = nullptr;
    ssize_t len = file_to_buf(path, &buf, "rb");
    const freed_on_exit held(buf);
    if (len < 0) {
        LOG_E("could not open file\n");
        return UNREADABLE_FILE;
    }
    return vy_upgrade_fw_ext_timeout(buf, (size_t)len, VID, manufacturer, priv, bar, timeout);
}

int vy_upgrade_fw(const char *path, uint32_t VID, const char *manufacturer, void *priv, p_bar bar)
{
    return vy_upgrade_fw_timeout(path, VID, manufacturer, priv, bar, -1);
}

void vy_seam_install(vy_iface_t *table, wib::dev_t *dev, int fw_state)
{
    if (vy_driver.iface || vy_driver.dev)
        vy_close_device();
    vy_driver.iface = table;
    vy_driver.dev = dev;
    vy_driver.fw_state = fw_state;
}
