#include "upgrade_image.h"

#include <string.h>

#include "app_info.h"
#include "bootloader/usb_upload.h"
#include "common/vyrel_transport.h"
#include "driver_state.h"
#include "logging.h"

int upgrade_image_check(const unsigned char *buf, size_t len)
{
    // Firmware over libusb restarts in bootloader 1 or 2.
    if (vy_driver.version != transport_get_version)
        return usb_raw_image(buf, len) && usb_image_fits_any_receiver(len) ? 0 : -EUPGRADE_FAILED;
    if (app_info_check_image(buf, len) == 0)
        return -EUPGRADE_FAILED;
    app_info_name_t name;
    app_info_name(buf, name);
    // The second stage goes to bootloader 3.1 whatever the application is.
    if (strcmp(name, APP_INFO_STAGE2_NAME) == 0 || !vy_driver.iface->vy_get_sku)
        return 0;
    app_info_forget_read();
    const char *sku = vy_driver.iface->vy_get_sku();
    // A header not read (its signature word or a later one): nothing to
    // compare, and a bootloader without a name check of its own would take
    // any image.
    if (!sku && app_info_kind_of(app_info_last_read()) == APP_INFO_UNKNOWN)
        return app_info_unreadable_header();
    if (!sku) {
        LOG_I("SKU of the receiver unknown, left to its bootloader\n");
        return 0;
    }
    if (strcmp(name, sku) == 0)
        return 0;
    app_info_log_name_refusal(name, sku);
    return -EWRONGDEV;
}
