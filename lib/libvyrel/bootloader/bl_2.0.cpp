// Bootloader 2: command table, firmware upload with checksummed pages and
// resends, and the product type that firmware 3.x shares.
#include "bootloader.h"

#include <stdio.h>
#include <string.h>

#include "crc.h"
#include "firmware/vendor_requests.h"
#include "logging.h"
#include "progress.h"
#include "usb_upload.h"
#include <wib/le.h>

enum {
    REQ_PAGE = 9,
    REQ_STATUS = 10,
    REQ_START_APP = 11,
    PACKET_SIZE = USB_PAGE_SIZE + 3, // page, u16 index, crc8
    STATUS_SIZE = 5,                 // u32 index, crc_err
    RETRYS = 100,
    PRODUCT_BYTE = 3,
    LAUNCH_BYTE = 4,
    LAUNCH_VALUE = 0x50,
};

static const usb_dev_info_layout DEV_INFO = {6, 0, 2};

// Resends made for the current page.
static int retry_cnt;

int vy_ver2_leave_bootloader(void)
{
    if (vy_eeprom_poke(LAUNCH_BYTE, LAUNCH_VALUE) < 0) {
        LOG_D("could not write memory\n");
        return -EUPGRADE_FAILED;
    }
    uint8_t reply = 0;
    vy_send_msg(VENDOR_IN_ENDPOINT, REQ_START_APP, 0, 0, &reply, 1, VENDOR_TIMEOUT_MS);
    return 0;
}

int vy_ver2_product_type(void)
{
    int byte = vy_eeprom_peek(PRODUCT_BYTE);
    if (byte < 0) {
        LOG_E("Error reading byte\n");
        return -LIBUSBERR;
    }
    switch ((byte >> 1) & 3) {
    case 2:
        LOG_D("variant: kestle\n");
        return 3;
    case 3:
        LOG_D("variant: vyrel\n");
        return 2;
    default:
        LOG_E("unknown or unsupported variant: %d\n", byte);
        return -1;
    }
}

int vy_ver2_last_upgrade_attempt(void)
{
    if (vy_eeprom_peek(USB_SETTINGS_BYTE) < 0)
        return -1;
    int byte = vy_eeprom_peek(USB_SETTINGS_BYTE);
    return byte < 0 ? -1 : (byte & USB_UPGRADE_FLAG) != 0;
}

// The page status; true when the request moved the whole status. *crc_err
// from it.
static bool check_boot_status(uint8_t *crc_err)
{
    uint8_t status[STATUS_SIZE] = {0};
    const int moved = vy_send_msg(VENDOR_IN_ENDPOINT, REQ_STATUS, 0, 0, status, STATUS_SIZE,
                                  VENDOR_TIMEOUT_MS);
    if (moved < 0)
        return false;
    if (moved != STATUS_SIZE) {
        LOG_D("page status: %d != %d\n", STATUS_SIZE, moved);
        return false;
    }
    *crc_err = status[4];
    if (*crc_err) {
        LOG_D("Output Dump:\n");
        for (int i = 0; i < STATUS_SIZE; i++)
            LOG_D("%02X ", status[i]);
        LOG_D("\n");
    }
    return true;
}

// Why a send was not accepted: as information, or as the page's error.
static void log_refusal(bool error, int moved)
{
    if (moved == PACKET_SIZE && error)
        LOG_E("CRC mismatch\n");
    else if (moved == PACKET_SIZE)
        LOG_I("CRC mismatch\n");
    else if (error)
        LOG_E("%d != %d\n", PACKET_SIZE, moved);
    else
        LOG_I("%d != %d\n", PACKET_SIZE, moved);
}

// After a resend, or after the accepted send: the page stands unless the
// resends ran out.
static bool settle(void)
{
    LOG_I("retried this many times: %d\n", retry_cnt);
    if (retry_cnt == RETRYS) {
        LOG_E("Page failed\n");
        return false;
    }
    retry_cnt = 0;
    return true;
}

// Sends one packet until it is accepted or the resends run out; 0 or -1.
static int send_packet(uint8_t *packet)
{
    int resends = 0;
    bool delivered;
    for (;;) {
        int moved = vy_send_msg(VENDOR_OUT_ENDPOINT, REQ_PAGE, 0, 0, packet, PACKET_SIZE, 0);
        uint8_t crc_err = 1;
        bool status = check_boot_status(&crc_err);
        if (status && crc_err == 0 && moved == PACKET_SIZE) {
            delivered = settle();
            break;
        }
        log_refusal(false, moved);
        if (retry_cnt >= RETRYS) {
            LOG_E("Page %d Error: \n", wib::get_le16(packet + USB_PAGE_SIZE));
            log_refusal(true, moved);
            delivered = false;
            break;
        }
        retry_cnt++;
        resends++;
    }
    // Each finished resend settles again.
    while (resends-- > 0)
        delivered = settle();
    return delivered ? 0 : -1;
}

// Writes every page; 0 or -13.
static int write_buf(const unsigned char *buf, size_t len, void *priv, p_bar bar)
{
    const size_t pages = len / USB_PAGE_SIZE;
    uint8_t packet[PACKET_SIZE];
    for (size_t i = 0; i < pages; i++) {
        memcpy(packet, buf + i * USB_PAGE_SIZE, USB_PAGE_SIZE);
        wib::put_le16(packet + USB_PAGE_SIZE, (uint16_t)i);
        packet[PACKET_SIZE - 1] = crc8_slower(packet, PACKET_SIZE - 1);
        if (send_packet(packet) < 0) {
            LOG_E("sending packet failed\n");
            return -EUPGRADE_FAILED;
        }
        vy_progress(bar, priv, (float)i, (float)pages);
    }
    vy_progress(bar, priv, (float)pages, (float)pages);
    printf("\n");
    return 0;
}

// Clears the upgrade mark and starts the application; 0 or -13.
static int post_boot(void)
{
    int settings = vy_eeprom_peek(USB_SETTINGS_BYTE);
    bool ok = settings >= 0;
    if (ok && vy_eeprom_poke(USB_SETTINGS_BYTE, (uint16_t)(settings & ~USB_UPGRADE_FLAG)) < 0) {
        LOG_E("crc error, wont leave bootloader\n");
        ok = false;
    }
    if (ok && vy_ver2_leave_bootloader() < 0) {
        LOG_E("could not leave bootloader\n");
        ok = false;
    }
    if (ok)
        return 0;
    LOG_E("could not finish post boot ops\n");
    return -EUPGRADE_FAILED;
}

int vy_ver2_upload_fw(unsigned char *buf, size_t len, void *priv, p_bar bar)
{
    uint8_t info[USB_DEV_INFO_LENGTH];
    if (usb_pre_boot(DEV_INFO, buf, len, info) < 0) {
        LOG_E("could not prep device\n");
        return -EUPGRADE_FAILED;
    }
    retry_cnt = 0;
    if (write_buf(buf, len, priv, bar) < 0)
        return -EUPGRADE_FAILED;
    return post_boot();
}

// Bootloader 1's table with this generation's upload and leave.
vy_iface_t *vy_bl_ver2_init(void)
{
    vy_iface_t *t = vy_bl_ver1_init();
    if (!t)
        return nullptr;
    t->vy_leave_bootloader = vy_ver2_leave_bootloader;
    t->vy_reboot = vy_bl_ver2_reboot;
    t->vy_last_upgrade_attempt = vy_ver2_last_upgrade_attempt;
    t->vy_product_type = vy_ver2_product_type;
    t->vy_upload_fw = vy_ver2_upload_fw;
    return t;
}
