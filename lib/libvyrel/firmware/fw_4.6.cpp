// Firmware 4.6: toggle recording and the secondary report interface.
#include "firmware.h"

#include <wib/usb_if.h>

#include "fw4_commands.h"
#include "logging.h"

// Adds toggle recording and the switch of the secondary USB interface to the 4.5 table. Each sends
// one zero-filled command of FW4_CMD_LEN bytes; the toggle then leaves its outcome, failed or
// accepted, to the shared mode helpers.
static int _vy_set_record_toggle(int wait)
{
    uint8_t buf[FW4_CMD_LEN] = {0};
    int rc = _vy_send_msg("record_t", buf, FW4_CMD_LEN);
    // The error code goes along so that the helper decides the final result.
    if (rc < 0)
        return vy_ver4_mode_request_failed(rc);
    return vy_ver4_mode_requested(wait);
}

// Switches the morvane interface; other types need nothing (0).
static int _vy_usb_iface_en(usb_iface_type type, uint8_t en)
{
    if (type != MORVANE)
        return 0;
    uint8_t buf[FW4_CMD_LEN] = {0};
    const vyrel_usb_t u = {VYREL_USB_SECONDARY, en};
    vyrel_usb_write(&u, buf);
    int rc = _vy_send_msg("usb_if", buf, FW4_CMD_LEN);
    if (rc < 0) {
        LOG_E("error enaling interface\n");
        return rc;
    }
    // A reply of zero or more becomes plain 0, while a failure keeps its own code.
    return 0;
}

vy_iface_t *vy_fw_ver4p6_init(void)
{
    vy_iface_t *iface = vy_fw_ver4p5_init();
    if (!iface)
        return nullptr;
    iface->vy_set_record_toggle = _vy_set_record_toggle;
    iface->vy_usb_iface_en = _vy_usb_iface_en;
    return iface;
}
