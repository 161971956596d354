// Upload of an application image through a generation-3 bootloader:
// check the image and the receiver, erase, stamp the header, program the
// pages, then verify and start the application.
#include "bl3_upload.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include <wib/flash_info.h>
#include <wib/packet.h>
#include <wib/version.h>

#include "driver_state.h"
#include "logging.h"
#include "printable.h"
#include "progress.h"
#include "transport.h"

enum {
    CMD_LEN = 32,
    PAGES_PER_ERASE = 4,
    STAGE2_SIZE = 0x2B00,
    CHECK_FLAG_OFFSET = offsetof(app_info_v2_t, tested),
    NOT_ERASED = -2,
    NO_FLASH_INFO = -3,
};

namespace bl3 {

// A named command with a zeroed payload.
static int send_plain(const char *cmd)
{
    uint8_t buf[CMD_LEN] = {0};
    return _vy_send_msg(cmd, buf, sizeof buf);
}

// The checks that need nothing from the receiver. *hv receives the header
// version. False after logging why the image is refused.
static bool check_image(const bl3_params *p, const unsigned char *buf, size_t len, uint32_t *hv)
{
    *hv = app_info_check_image(buf, len);
    if (*hv == 0)
        return false;
    return !p->fixed_page_size || app_info_whole_pages(len, p->fixed_page_size);
}

// Words of the receiver's flash read in a run from d->address: [0, end).
struct flash_copy {
    const app_info_device_t *d; // null: none
    uint32_t end;
};

// What this upload learned of the receiver: the header of its application,
// read once, and whether it stopped answering (then it is asked for no more
// words).
static flash_copy header_copy;
static bool silent;

static flash_copy read_copy(app_info_device_t *d)
{
    return {d, app_info_read_device(d, &silent)};
}

// A word of the receiver's flash: from the copy when it holds it, else
// read alone; the word that ended the copy's read failed twice already.
static bool device_word(const flash_copy &c, uint32_t addr, uint32_t *word)
{
    const bool in_copy = c.d && addr >= c.d->address && addr - c.d->address <= c.end;
    if (in_copy && addr - c.d->address < c.end) {
        *word = wib::get_le32(c.d->header + (addr - c.d->address));
        return true;
    }
    return !in_copy && app_info_peek_word(addr, word, &silent);
}

// Whether no word of the receiver's header could be read.
static bool header_unreadable(void)
{
    return header_copy.d && header_copy.end == 0;
}

// Whether the application in the receiver is plain (a version-2 header
// with `encrypted` 0). A header whose words cannot be read does not say:
// then it is not.
static bool device_app_plain(const bl3_params *p)
{
    static_assert(offsetof(app_info_v2_t, encrypted) % 4 == 2, "encrypted is byte 2 of its word");
    if (!p->device || header_unreadable())
        return false;
    const uint32_t base = p->device->address;
    const flash_copy &c = header_copy;
    uint32_t signature = 0, version = 0, word = 0;
    return device_word(c, base, &signature) && signature == wib::APP_INFO_SIGNATURE &&
           device_word(c, base + 4, &version) && version == 2 &&
           device_word(c, base + offsetof(app_info_v2_t, encrypted) - 2, &word) &&
           uint8_t(word >> 16) == 0;
}

// Verifies and starts the application; a "checkapp" that got no answer of
// its own (none, or another command's) is asked once more.
static int restart_application(void)
{
    const int rc = bootloader_enter_app();
    if (rc == 0 || dev_cmd_result() == DEV_CMD_REFUSED)
        return rc;
    return bootloader_enter_app();
}

// A refusal before the first erase: the receiver goes back to its
// application, which it verifies first as after an upload ("uncrypt"
// before it for a plain one). Where no word of its header could be read, a
// "checkapp" refused without "uncrypt" is asked again after one. Returns rc.
static int refuse(const bl3_params *p, int rc)
{
    const bool plain = p->uncrypt && device_app_plain(p);
    if (plain)
        send_plain("uncrypt");
    if (restart_application() < 0 && p->uncrypt && header_unreadable() &&
        dev_cmd_result() == DEV_CMD_REFUSED) {
        send_plain("uncrypt");
        bootloader_enter_app();
    }
    return rc;
}

// The image's name against what the receiver takes, from its header.
// 0 to go on, else the upload's result.
static int valid_dev_image(const bl3_params *p, const unsigned char *buf)
{
    // A header without signature, or of an unknown version, has no name to
    // compare; a signed one not read whole is refused: its name is unknown.
    header_copy = read_copy(p->device);
    const uint8_t *dev = p->device->header;
    if (app_info_last_read() == APP_INFO_READ_PARTIAL)
        return refuse(p, app_info_unreadable_header());
    const uint32_t dev_version = wib::get_le32(dev + 4);
    const bool valid = app_info_last_read() == APP_INFO_READ_WHOLE &&
                       (p->name_rule == BL3_NAME_STAGE2 || dev_version == 1 || dev_version == 2);
    if (!valid) {
        LOG_E("not a valid image on device\n");
        return 0;
    }
    app_info_name_t name;
    app_info_name(buf, name);
    app_info_name_t device_name;
    app_info_name(dev, device_name);
    const char *expected = p->name_rule == BL3_NAME_STAGE2 ? APP_INFO_STAGE2_NAME : device_name;
    if (strcmp(name, expected) == 0)
        return 0;
    app_info_log_name_refusal(name, expected);
    return refuse(p, p->name_rule == BL3_NAME_STAGE2 ? -1 : -EWRONGDEV);
}

// The manufacturing flag, always read from the first application address:
// from the header read when it lies there, else from the 64 words there.
// Its own word is read alone when the read ended before it.
static uint8_t device_check_flag(void)
{
    static_assert(CHECK_FLAG_OFFSET % 4 == 0, "the flag starts its word");
    app_info_device_t first = {APP_INFO_ADDR, {}, {}};
    const flash_copy c = header_copy.d && header_copy.d->address == APP_INFO_ADDR
                             ? header_copy
                             : read_copy(&first);
    uint32_t word = 0;
    const uint8_t flag = device_word(c, APP_INFO_ADDR + CHECK_FLAG_OFFSET, &word) ? uint8_t(word) : 0xFF;
    LOG_I("device check flag: %d\n", flag);
    return flag;
}

static int flash_info(flash_desc_t *info)
{
    uint8_t buf[CMD_LEN] = {0};
    if (_vy_send_msg("flash_info", buf, sizeof buf) < 0) {
        LOG_E("could not get flash information\n");
        return -1;
    }
    flash_desc_read(buf, info);
    LOG_V("Flash Info:\n");
    LOG_V(" Flash Size %d kB\n", info->flash_size_kb);
    LOG_V(" Bootloader Size %d kB\n", info->bootloader_size_kb);
    LOG_V(" Page Size %d Bytes\n", info->page_size_b);
    return 0;
}

// The receiver's page size must fit one packet.
static bool receiver_page_size_ok(const flash_desc_t *info)
{
    if (info->page_size_b != 0 && info->page_size_b <= DATA_PAGE_MAX)
        return true;
    LOG_E("unsupported page size: %u\n", info->page_size_b);
    return false;
}

// Pages to erase: the flash less the bootloader and the reserved areas,
// each counted in whole pages (of a size not 0). False when nothing or an
// absurd count is left.
static bool erase_count(const bl3_params *p, const flash_desc_t *info, uint32_t *count)
{
    const uint64_t page = info->page_size_b;
    const uint64_t total = uint64_t(info->flash_size_kb) * 1024 / page;
    uint64_t kept = uint64_t(info->bootloader_size_kb) * 1024 / page;
    for (uint32_t reserved : p->reserved)
        kept += reserved / page;
    if (total <= kept || total - kept > UINT32_MAX) {
        LOG_E("flash too small: %u kB flash, %u kB bootloader\n", info->flash_size_kb,
              info->bootloader_size_kb);
        return false;
    }
    *count = uint32_t(total - kept);
    return true;
}

// Whether the image fits the application area, the pages the erase clears.
static bool fits_erased_area(size_t len, const flash_desc_t *info, uint32_t count)
{
    const uint64_t area = uint64_t(count) * info->page_size_b;
    if (len <= area)
        return true;
    LOG_E("Not enough size on device\n");
    LOG_E("Image: %zu, application area: %llu\n", len, (unsigned long long)area);
    return false;
}

// -1 when the flash could not be erased. Before the first erase:
// NO_FLASH_INFO when the receiver did not describe its flash or gave a page
// size no upload can use, NOT_ERASED when the image does not fit it.
static int erase_flash(const bl3_params *p, size_t len, uint32_t *page_size)
{
    const bool info_log = p->erase_log != BL3_ERASE_LOG_DEBUG;
    if (info_log)
        LOG_I("erasing flash\n");
    flash_desc_t info;
    uint32_t count = 0;
    if (flash_info(&info) < 0 || !receiver_page_size_ok(&info)) {
        LOG_E("could not erase device\n");
        return NO_FLASH_INFO;
    }
    *page_size = p->fixed_page_size ? p->fixed_page_size : info.page_size_b;
    if (!app_info_whole_pages(len, *page_size) || !erase_count(p, &info, &count)) {
        LOG_E("could not erase device\n");
        return NOT_ERASED;
    }
    if (!fits_erased_area(len, &info, count))
        return NOT_ERASED;
    if (p->erase_log == BL3_ERASE_LOG_DEBUG)
        LOG_D("Erase...");
    else if (p->erase_log == BL3_ERASE_LOG_INFO)
        LOG_I("Erase...");
    for (uint32_t page = 0; page < count; page += PAGES_PER_ERASE) {
        uint8_t buf[CMD_LEN] = {0};
        const erase_sector_t sector = {page};
        erase_sector_write(&sector, buf);
        if (info_log)
            LOG_I("Erasing Page: %d\n", page);
        if (_vy_send_msg("erasesec", buf, sizeof buf) < 0) {
            LOG_E("erase sector failed\n");
            LOG_E("could not erase device\n");
            return -1;
        }
    }
    if (info_log)
        LOG_I("Success");
    else
        LOG_D("Success");
    return 0;
}

// Writes the upload time, the receiver's manufacturing flag and the boot
// hold into the caller's image header, then prints it.
static void stamp_header(const bl3_params *p, unsigned char *buf, uint32_t hv, uint8_t flag)
{
    const uint32_t now = uint32_t(time(nullptr));
    if (hv == 1) {
        app_info_v1_t h = wib::read_app_info_v1(buf);
        h.update_timestamp = now;
        wib::write_app_info_v1(buf, h);
        print_info_v1(&h);
        return;
    }
    app_info_v2_t h = wib::read_app_info_v2(buf);
    h.update_timestamp = now;
    h.tested = flag;
    if (p->hold_boot)
        h.boot_flag = 0;
    wib::write_app_info_v2(buf, h);
    if (p->uncrypt && h.encrypted == 0) {
        LOG_I("disabling encryption\n");
        send_plain("uncrypt");
    }
    print_info_v2(&h);
}

static int program(uint32_t num_pages)
{
    uint8_t buf[CMD_LEN] = {0};
    const cmd_program_t cmd = {0, num_pages};
    cmd_program_write(&cmd, buf);
    if (_vy_send_msg("program", buf, sizeof buf) != 0) {
        LOG_E("could not enable programming mode\n");
        return -1;
    }
    LOG_V("Sending image\n");
    return 0;
}

// Sends the pages in order, reporting progress. Returns the pages sent.
static uint32_t bootloader_page_write(const unsigned char *buf, size_t len, uint32_t page_size,
                                      uint32_t num_pages, void *priv, p_bar bar)
{
    uint32_t sent = 0;
    while (uint64_t(sent) * page_size < len) {
        uint8_t page[PKT_DATA_SIZE] = {0};
        memcpy(page, buf + size_t(sent) * page_size, page_size);
        if (_vy_send_data(page, page_size) < 0) {
            LOG_E("%s error\n", "bootloader_page_write");
            break;
        }
        vy_progress(bar, priv, float(sent), float(num_pages));
        sent++;
        LOG_V("\rPages sent: %d/%d       ", sent, num_pages);
        fflush(stdout);
    }
    vy_progress(bar, priv, float(sent), float(num_pages));
    printf("\n");
    fflush(stdout);
    return sent;
}

int bl3_upload(const bl3_params *p, unsigned char *buf, size_t len, void *priv, p_bar bar)
{
    header_copy = {nullptr, 0};
    silent = false;
    uint32_t hv = 0;
    if (!check_image(p, buf, len, &hv))
        return refuse(p, -1);
    if (p->device) {
        const int rc = valid_dev_image(p, buf);
        if (rc < 0)
            return rc;
    }
    if (p->name_rule == BL3_NAME_STAGE2 && wib::get_le32(buf + 16) != STAGE2_SIZE) {
        LOG_E("looks like you have the wrong image budday\n");
        LOG_E("header size != 0x2B00\n");
        return refuse(p, -1);
    }
    const uint8_t flag = device_check_flag();

    uint32_t page_size = 0;
    const int erased = erase_flash(p, len, &page_size);
    if (erased == NO_FLASH_INFO)
        return refuse(p, -VY_ENXIO);
    if (erased == NOT_ERASED)
        return refuse(p, -1);
    if (erased < 0)
        return -1;
    if (!p->fixed_page_size) {
        flash_desc_t info;
        if (flash_info(&info) < 0 || !receiver_page_size_ok(&info))
            return -1;
        page_size = info.page_size_b;
    }
    if (!app_info_whole_pages(len, page_size))
        return -1;
    const uint32_t num_pages = uint32_t(len / page_size);

    stamp_header(p, buf, hv, flag);
    if (program(num_pages) < 0)
        return -1;
    if (bootloader_page_write(buf, len, page_size, num_pages, priv, bar) != num_pages) {
        LOG_E("Could not upload entire image\n");
        return -1;
    }
    if (restart_application() < 0) {
        LOG_E("failed to enter app\n");
        return -1;
    }
    return 0;
}

int bootloader_enter_app(void)
{
    const int level = get_loglevel();
    LOG_V("checking application image CRC\n");
    if (send_plain("checkapp") < 0) {
        LOG_E("Image CRC mismatched\n");
        return -1;
    }
    LOG_V("sending enterapp command\n");
    // The receiver leaves the bus while it answers.
    set_loglevel(0);
    send_plain("enterapp");
    set_loglevel(level);
    vy_driver.app_entered = true;
    return 0;
}

uint32_t bl_scm_hash(void)
{
    uint8_t buf[CMD_LEN] = {0};
    if (_vy_send_msg("getversion", buf, sizeof buf) < 0)
        return 1;
    version_t v;
    version_read(buf, &v);
    LOG_V("Version: %d.%d.%d 0x%X ", v.major_version, v.minor_version, v.patch_version,
          v.scm_hash);
    LOG_V("BUILD: %s\n", printable(v.type).c_str());
    return v.scm_hash;
}

int vy_ver4_log(char *log)
{
    uint8_t buf[CMD_LEN] = {0};
    log[0] = '\0';
    if (_vy_send_msg("get_log", buf, sizeof buf) < 0)
        return 0;
    // The payload is followed by zeros: the text always ends within buf.
    const size_t n = strnlen(reinterpret_cast<const char *>(buf), sizeof buf - 1);
    memcpy(log, buf, n);
    log[n] = '\0';
    return int(n);
}

}  // namespace bl3

int vy_ver3_leave_bootloader(void)
{
    return bl3::send_plain("enterapp");
}
