// Bootloader 3.0: takes applications directly, in 64-byte pages; reads
// nothing of the application already in the receiver.
#include "bootloader.h"

#include "bl3_upload.h"
#include "determine_iface.h"
#include "logging.h"

static const bl3_params params = {
    0, BL3_NAME_ANY, {0, 0}, BL3_ERASE_LOG_DEBUG, 64, false, false,
};

static int vy_upload_fw(unsigned char *buf, size_t len, void *priv, p_bar bar)
{
    return bl3::bl3_upload(&params, buf, len, priv, bar);
}

vy_iface_t *vy_bl_ver3_init(void)
{
    vy_iface_t *iface = vy_iface_alloc();
    if (!iface) {
        LOG_E("Could not allocate memory\n");
        return nullptr;
    }
    iface->vy_leave_bootloader = bl3::bootloader_enter_app;
    iface->vy_upload_fw = vy_upload_fw;
    iface->vy_fw_scm_hash = bl3::bl_scm_hash;
    return iface;
}
