// Bootloader 3.1: a first stage that takes only the second-stage
// bootloader image; adds the log and the SKU.
#include "bootloader.h"

#include "bl3_upload.h"

static app_info_device_t header = {APP_INFO_ADDR, {}, {}};

static const char *vy_get_sku_bl(void)
{
    return app_info_device_sku(&header);
}

static const bl3_params params = {
    APP_INFO_ADDR, BL3_NAME_STAGE2, {8192, 0}, BL3_ERASE_LOG_INFO, 0, true, false,
};

static int vy_ver_upload_fw(unsigned char *buf, size_t len, void *priv, p_bar bar)
{
    return bl3::bl3_upload(&params, buf, len, priv, bar);
}

vy_iface_t *vy_bl_ver3p1_init(void)
{
    vy_iface_t *iface = vy_bl_ver3_init();
    if (!iface)
        return nullptr;
    iface->vy_upload_fw = vy_ver_upload_fw;
    iface->vy_log = bl3::vy_ver4_log;
    iface->vy_get_sku = vy_get_sku_bl;
    return iface;
}
