// Bootloader 3.2, the second stage: keeps the application from 0x6C00 and
// takes only images of the SKU already there.
#include "bootloader.h"

#include "bl3_upload.h"

static app_info_device_t header = {APP_INFO_ADDR_STAGE2, {}, {}};

static const char *vy_get_sku_bl(void)
{
    return app_info_device_sku(&header);
}

static const bl3_params params = {
    APP_INFO_ADDR_STAGE2, BL3_NAME_DEVICE, {0x2C00, 8192}, BL3_ERASE_LOG_INFO_BARE, 0, true, false,
};

static int vy_ver_upload_fw(unsigned char *buf, size_t len, void *priv, p_bar bar)
{
    return bl3::bl3_upload(&params, buf, len, priv, bar);
}

vy_iface_t *vy_bl_ver3p2_init(void)
{
    vy_iface_t *iface = vy_bl_ver3p1_init();
    if (!iface)
        return nullptr;
    iface->vy_upload_fw = vy_ver_upload_fw;
    iface->vy_get_sku = vy_get_sku_bl;
    return iface;
}
