/*
 * Prepares a receiver for a raw-image upload by bootloaders 1 and 2. usb_pre_boot reads the device
 * information, checks page size, room and image, and only then marks the upgrade in the settings
 * byte, so a refused image leaves that byte untouched. The caller writes the pages after it
 * returns 0.
 */
#include "usb_upload.h"

#include <string.h>

#include "firmware/vendor_requests.h"
#include "logging.h"
#include "vyrel_driver.h"
#include <wib/app_info.h>
#include <wib/le.h>

enum { REQ_DEV_INFO = 1, DEV_INFO_TIMEOUT_MS = 10000 };

// One device information request, with its three debug lines.
static int get_dev_info(const usb_dev_info_layout &layout, uint8_t *info)
{
    // Zeroed first so that the debug lines below read defined bytes when the request fails or
    // comes back short.
    memset(info, 0, USB_DEV_INFO_LENGTH);
    int rc = vy_send_msg(VENDOR_IN_ENDPOINT, REQ_DEV_INFO, 0, 0, info, USB_DEV_INFO_LENGTH,
                         DEV_INFO_TIMEOUT_MS);
    LOG_D("size of data returned: %d\n", rc);
    LOG_D("page size: %d\n", wib::get_le16(info + layout.page_size_at));
    LOG_D("device size: %d\n", (int)wib::get_le32(info + layout.flash_size_at));
    return rc;
}

bool usb_raw_image(const unsigned char *buf, size_t len)
{
    if (!buf || len == 0 || len % USB_PAGE_SIZE != 0) {
        LOG_E("image provided is incorrect size\n");
        return false;
    }
    // The size check above has already refused a null or empty buffer, so the signature is read
    // from a whole page.
    if (wib::get_le32(buf) == wib::APP_INFO_SIGNATURE) {
        LOG_E("image has an application header: not a raw image\n");
        return false;
    }
    return true;
}

bool usb_image_fits_any_receiver(size_t len)
{
    // Needs no receiver; usb_pre_boot still compares the length with the flash size actually
    // reported.
    if (len <= USB_APP_AREA_MAX)
        return true;
    LOG_E("Not enough size on device\n");
    LOG_E("Image: %zu, largest application area: %d\n", len, USB_APP_AREA_MAX);
    return false;
}

// On success info stays filled: bootloader 1 sends its first four bytes back at the head of each
// page packet.
int usb_pre_boot(const usb_dev_info_layout &layout, const unsigned char *buf, size_t len,
                 uint8_t info[USB_DEV_INFO_LENGTH])
{
    if (get_dev_info(layout, info) != layout.length) {
        LOG_E("did not receive expected number of bytes\n");
        // Asked again only to log the count; even a full answer here still ends in -1.
        int rc = get_dev_info(layout, info);
        LOG_D("received: %d expected: %d\n", rc, layout.length);
        return -1;
    }
    if (wib::get_le16(info + layout.page_size_at) != USB_PAGE_SIZE) {
        LOG_E("page size not correct\n");
        return -1;
    }
    // A flash smaller than the bootloader leaves no room at all.
    uint32_t flash = wib::get_le32(info + layout.flash_size_at);
    // The first test also keeps the unsigned subtraction from wrapping to a huge limit.
    if (flash < USB_BOOTLOADER_SIZE || len > flash - USB_BOOTLOADER_SIZE) {
        LOG_E("Not enough size on device\n");
        return -1;
    }
    if (!usb_raw_image(buf, len))
        return -1;
    int settings = vy_eeprom_peek(USB_SETTINGS_BYTE);
    if (settings < 0) {
        LOG_E("could not read vyrel memory\n");
        return -1;
    }
    LOG_I("settings: %02X\n", settings);
    // The other settings bits are kept. Bootloader 2 clears the flag after the last page, so an
    // interrupted upload leaves it set for vy_ver2_last_upgrade_attempt.
    if (vy_eeprom_poke(USB_SETTINGS_BYTE, (uint16_t)(settings | USB_UPGRADE_FLAG)) < 0)
        return -1;
    return 0;
}

int vy_bl_ver1_reboot(void) { return vy_fw_ver2_reboot(); }
int vy_bl_ver2_reboot(void) { return vy_fw_ver2_reboot(); }
