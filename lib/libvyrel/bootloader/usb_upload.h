// What bootloaders 1 and 2 share: the device information, the checks
// before an upload, the page count and the small requests.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum {
    USB_PAGE_SIZE = 128,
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

// Whether a raw image is one or more whole pages; false after logging.
bool usb_image_whole_pages(const unsigned char *buf, size_t len);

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
