// Bootloader 1: command table and firmware upload.
#include "bootloader.h"

#include <stdio.h>
#include <string.h>

#include "determine_iface.h"
#include "firmware/vendor_requests.h"
#include "logging.h"
#include "progress.h"
#include "usb_upload.h"

enum {
    REQ_PAGE = 9,
    PAGE_VALUE = 2,
    REQ_LEAVE = 9,
    LEAVE_VALUE = 11,
    PACKET_HEAD = 4, // the first bytes of the device information, sent back
    PACKET_SIZE = PACKET_HEAD + USB_PAGE_SIZE,
};

static const usb_dev_info_layout DEV_INFO = {7, 1, 3};

int vy_ver1_leave_bootloader(void)
{
    LOG_E("invalid command, please upload a new image\n");
    return -EWRONGDEV;
}

int vy_ver1_last_upgrade_attempt(void) { return 1; }

// Writes every page; 0 or -13.
static int write_buf(const unsigned char *buf, size_t len, uint8_t *packet, void *priv, p_bar bar)
{
    const size_t pages = len / USB_PAGE_SIZE;
    for (size_t i = 0; i < pages; i++) {
        memcpy(packet + PACKET_HEAD, buf + i * USB_PAGE_SIZE, USB_PAGE_SIZE);
        // Without a checksum, the moved length is the page's only check.
        const int moved =
            vy_send_msg(VENDOR_OUT_ENDPOINT, REQ_PAGE, PAGE_VALUE, 0, packet, PACKET_SIZE, 0);
        if (moved != PACKET_SIZE) {
            if (moved >= 0)
                LOG_I("%d != %d\n", PACKET_SIZE, moved);
            LOG_I("error, stopping\n");
            LOG_E("sending packet failed\n");
            return -EUPGRADE_FAILED;
        }
        vy_progress(bar, priv, (float)i, (float)pages);
    }
    vy_progress(bar, priv, (float)pages, (float)pages);
    printf("\n");
    return 0;
}

int vy_ver1_upload_fw(unsigned char *buf, size_t len, void *priv, p_bar bar)
{
    // The device information's buffer becomes the page packet.
    uint8_t packet[PACKET_SIZE] = {0};
    if (usb_pre_boot(DEV_INFO, buf, len, packet) < 0) {
        LOG_E("could not prep device\n");
        vy_leave_bootloader();
        return -EUPGRADE_FAILED;
    }
    if (write_buf(buf, len, packet, priv, bar) < 0)
        return -EUPGRADE_FAILED;
    // The receiver restarts into the new firmware before it can answer.
    uint8_t reply = 0;
    if (vy_send_msg(VENDOR_IN_ENDPOINT, REQ_LEAVE, LEAVE_VALUE, 0, &reply, 1, VENDOR_TIMEOUT_MS) < 0)
        return 0;
    LOG_E("could not leave bootloader\n");
    LOG_E("could not finish post boot ops\n");
    return -EUPGRADE_FAILED;
}

vy_iface_t *vy_bl_ver1_init(void)
{
    vy_iface_t *t = vy_iface_alloc();
    if (!t)
        return nullptr;
    t->vy_leave_bootloader = vy_ver1_leave_bootloader;
    t->vy_reboot = vy_bl_ver1_reboot;
    t->vy_last_upgrade_attempt = vy_ver1_last_upgrade_attempt;
    t->vy_eeprom_peek = vy_ver2_eeprom_peek;
    t->vy_eeprom_poke = vy_ver2_eeprom_poke;
    t->vy_upload_fw = vy_ver1_upload_fw;
    return t;
}
