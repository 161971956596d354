// What bootloaders 1 and 2 share: the device information, the checks
// before an upload, the page count and the small requests.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum {
    USB_PAGE_SIZE = 128,
    USB_BOOTLOADER_SIZE = 2048,
    // The flash of the largest receiver of these generations, 16 KiB,
    // less its bootloader.
    USB_APP_AREA_MAX = 16 * 1024 - USB_BOOTLOADER_SIZE,
    USB_DEV_INFO_LENGTH = 10, // requested; the reply is shorter
    USB_UPGRADE_FLAG = 0x80,  // byte 2: an upgrade is in progress
    USB_SETTINGS_BYTE = 2,
};

// Layout of one generation's device information reply.
struct usb_dev_info_layout {
    int length;           // bytes the reply must have
    size_t page_size_at;  // u16
    size_t flash_size_at; // u32
};

// Whether an image can be a raw one: one or more whole pages, not
// starting with the application-information signature (an image for the
// generation-3 bootloaders). False after logging.
bool usb_raw_image(const unsigned char *buf, size_t len);

// Whether an image of len bytes fits the largest application area of
// these generations; false after logging. The bootloader checks it against
// its own flash again.
bool usb_image_fits_any_receiver(size_t len);

// Requests the device information and checks the image against it, then
// marks the upgrade in byte 2. 0, or -1 after logging the reason. info
// receives the reply.
int usb_pre_boot(const usb_dev_info_layout &layout, const unsigned char *buf, size_t len,
                 uint8_t info[USB_DEV_INFO_LENGTH]);

#ifdef __cplusplus
extern "C" {
#endif

int vy_bl_ver1_reboot(void);
int vy_bl_ver2_reboot(void);

#ifdef __cplusplus
}
#endif
