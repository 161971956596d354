// Upload of an application image through a generation-3 bootloader:
// check the image and the receiver, erase, stamp the header, program the
// pages, then verify and start the application.
#include "bl3_upload.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include <optional>

#include <wib/flash_info.h>
#include <wib/packet.h>
#include <wib/version.h>

#include "driver_state.h"
#include "logging.h"
#include "muted_log.h"
#include "printable.h"
#include "progress.h"
#include "transport.h"
#include "wait_callbacks.h"
#include "wait_tick.h"

enum {
    CMD_LEN = 32,
    PAGES_PER_ERASE = 4,
    STAGE2_SIZE = 0x2B00,
    CHECK_FLAG_OFFSET = offsetof(app_info_v2_t, tested),
    NOT_ERASED = -2,
    NO_FLASH_INFO = -3,
};

namespace bl3 {

// A run of the receiver's flash read word by word from `address`.
struct flash_run {
    uint32_t address; // 0: not read
    uint8_t bytes[APP_INFO_DEVICE_SIZE];
    app_info_words words;
};

// What one upload knows of its receiver. Made when the upload starts,
// handed to every step, gone when it returns.
struct receiver {
    flash_run header; // the application's header (3.1 on)
    flash_run first;  // the words at the first application address, where
                      // the flag lies, when the header lies elsewhere
    bool silent;      // both tries of a word got no reply at all, and no
                      // command was answered since: it is asked no
                      // words, and nothing twice
    bool erasing;     // the first "erasesec" went out
};

// The receiver answered the command just sent (even with a refusal or
// another command's reply): it is no longer silent.
static void note_answer(receiver &rx)
{
    const int result = dev_cmd_result();
    if (result != DEV_CMD_NO_REPLY && result != DEV_CMD_NOT_SENT)
        rx.silent = false;
}

// A named command of the upload.
static int ask(receiver &rx, const char *cmd, uint8_t *buf)
{
    const int rc = _vy_send_msg(cmd, buf, CMD_LEN);
    note_answer(rx);
    return rc;
}

// A named command with a zeroed payload.
static int send_plain(const char *cmd)
{
    uint8_t buf[CMD_LEN] = {0};
    return _vy_send_msg(cmd, buf, sizeof buf);
}

static int ask_plain(receiver &rx, const char *cmd)
{
    uint8_t buf[CMD_LEN] = {0};
    return ask(rx, cmd, buf);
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

static void read_run(receiver &rx, flash_run &run, uint32_t address)
{
    run.address = address;
    run.words = app_info_read_peeks(address, run.bytes, &rx.silent);
}

// What the upload knows of a word of the receiver's flash.
enum word_state {
    WORD_HELD,
    WORD_FAILED,    // both tries failed
    WORD_NOT_ASKED, // the receiver is silent
};

// A word of the receiver's flash: from a run that holds it, else read
// alone (with its retry) unless it failed twice already or the receiver is
// silent.
static word_state device_word(receiver &rx, uint32_t addr, uint32_t *word)
{
    for (const flash_run *run : {&rx.header, &rx.first}) {
        if (!run->address || addr < run->address || addr - run->address >= APP_INFO_DEVICE_SIZE)
            continue;
        const uint32_t offset = addr - run->address;
        if (offset < run->words.held) {
            *word = wib::get_le32(run->bytes + offset);
            return WORD_HELD;
        }
        if (offset == run->words.held && run->words.failed)
            return WORD_FAILED;
    }
    if (rx.silent)
        return WORD_NOT_ASKED;
    return app_info_peek_word(addr, word, &rx.silent) ? WORD_HELD : WORD_FAILED;
}

// What the receiver's header says of its application.
enum app_cipher {
    APP_PLAIN,      // version 2 with `encrypted` 0: "checkapp" wants "uncrypt" first
    APP_ENCIPHERED, // version 2 with `encrypted` set, or version 1
    APP_UNKNOWN,    // no header, or a word of it not read
};

static app_cipher device_app_cipher(receiver &rx, const bl3_params *p)
{
    static_assert(offsetof(app_info_v2_t, encrypted) % 4 == 2, "encrypted is byte 2 of its word");
    const uint32_t base = p->header_address;
    uint32_t signature = 0, version = 0, word = 0;
    if (device_word(rx, base, &signature) != WORD_HELD || signature != wib::APP_INFO_SIGNATURE ||
        device_word(rx, base + 4, &version) != WORD_HELD)
        return APP_UNKNOWN;
    if (version == 1)
        return APP_ENCIPHERED;
    if (version != 2 ||
        device_word(rx, base + offsetof(app_info_v2_t, encrypted) - 2, &word) != WORD_HELD)
        return APP_UNKNOWN;
    return uint8_t(word >> 16) == 0 ? APP_PLAIN : APP_ENCIPHERED;
}

// Verifies and starts the application.
static int enter_app(receiver &rx)
{
    const int rc = bootloader_enter_app();
    note_answer(rx);
    return rc;
}

// As enter_app; a "checkapp" that got no answer of its own (none, or
// another command's) is asked once more, unless the receiver is silent.
static int restart_application(receiver &rx)
{
    const int rc = enter_app(rx);
    if (rc == 0 || rx.silent || dev_cmd_result() == DEV_CMD_REFUSED)
        return rc;
    return enter_app(rx);
}

// A refusal before the first erase: the receiver goes back to its
// application, which it verifies first as after an upload ("uncrypt"
// before it for a plain one). Unless its header says it is enciphered, a
// "checkapp" refused without "uncrypt" is asked again after one. Returns rc.
static int refuse(receiver &rx, const bl3_params *p, int rc)
{
    // 3.0 takes no "uncrypt": its applications count as enciphered.
    const app_cipher app = p->uncrypt ? device_app_cipher(rx, p) : APP_ENCIPHERED;
    if (app == APP_PLAIN)
        ask_plain(rx, "uncrypt");
    if (restart_application(rx) < 0 && app == APP_UNKNOWN &&
        dev_cmd_result() == DEV_CMD_REFUSED) {
        ask_plain(rx, "uncrypt");
        restart_application(rx);
    }
    return rc;
}

// The image's name against what the receiver takes, from its header.
// 0 to go on, else the upload's result.
static int valid_dev_image(receiver &rx, const bl3_params *p, const unsigned char *buf)
{
    // A header without signature, or of an unknown version, has no name to
    // compare; one whose signature word or a later word was not read is
    // refused: its name is unknown.
    read_run(rx, rx.header, p->header_address);
    const uint8_t *dev = rx.header.bytes;
    const app_info_read outcome = rx.header.words.outcome;
    if (app_info_kind_of(outcome) == APP_INFO_UNKNOWN)
        return refuse(rx, p, app_info_unreadable_header());
    const uint32_t dev_version = wib::get_le32(dev + 4);
    const bool valid = outcome == APP_INFO_READ_WHOLE &&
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
    return refuse(rx, p, p->name_rule == BL3_NAME_STAGE2 ? -1 : -EWRONGDEV);
}

// The manufacturing flag, always at the first application address: from
// the header when it lies there, else from the 64 words there, read once;
// its own word alone when the read ended before it. 255 when that word
// failed twice; unknown while the receiver is silent.
static std::optional<uint8_t> device_check_flag(receiver &rx)
{
    static_assert(CHECK_FLAG_OFFSET % 4 == 0, "the flag starts its word");
    if (rx.header.address != APP_INFO_ADDR && !rx.first.address)
        read_run(rx, rx.first, APP_INFO_ADDR);
    uint32_t word = 0;
    const word_state state = device_word(rx, APP_INFO_ADDR + CHECK_FLAG_OFFSET, &word);
    if (state == WORD_NOT_ASKED)
        return std::nullopt;
    const uint8_t flag = state == WORD_HELD ? uint8_t(word) : 0xFF;
    LOG_I("device check flag: %d\n", flag);
    return flag;
}

static int flash_info(receiver &rx, flash_desc_t *info)
{
    uint8_t buf[CMD_LEN] = {0};
    if (ask(rx, "flash_info", buf) < 0) {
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

// The erase the flash needs, from "flash_info": 0, NO_FLASH_INFO when the
// receiver did not describe its flash or gave a page size no upload can
// use, NOT_ERASED when the image does not fit it.
static int plan_erase(receiver &rx, const bl3_params *p, size_t len, uint32_t *page_size,
                      uint32_t *count)
{
    if (p->erase_log != BL3_ERASE_LOG_DEBUG)
        LOG_I("erasing flash\n");
    flash_desc_t info;
    if (flash_info(rx, &info) < 0 || !receiver_page_size_ok(&info)) {
        LOG_E("could not erase device\n");
        return NO_FLASH_INFO;
    }
    *page_size = p->fixed_page_size ? p->fixed_page_size : info.page_size_b;
    if (!app_info_whole_pages(len, *page_size) || !erase_count(p, &info, count)) {
        LOG_E("could not erase device\n");
        return NOT_ERASED;
    }
    return fits_erased_area(len, &info, *count) ? 0 : NOT_ERASED;
}

// Erases pages 0, 4, 8, ... below count; -1 when the receiver refused one.
static int erase_pages(receiver &rx, const bl3_params *p, uint32_t count)
{
    const bool info_log = p->erase_log != BL3_ERASE_LOG_DEBUG;
    if (p->erase_log == BL3_ERASE_LOG_DEBUG)
        LOG_D("Erase...");
    else if (p->erase_log == BL3_ERASE_LOG_INFO)
        LOG_I("Erase...");
    rx.erasing = true;
    for (uint32_t page = 0; page < count; page += PAGES_PER_ERASE) {
        uint8_t buf[CMD_LEN] = {0};
        const erase_sector_t sector = {page};
        erase_sector_write(&sector, buf);
        if (info_log)
            LOG_I("Erasing Page: %d\n", page);
        if (ask(rx, "erasesec", buf) < 0) {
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
static void stamp_header(receiver &rx, const bl3_params *p, unsigned char *buf, uint32_t hv,
                         uint8_t flag)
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
        ask_plain(rx, "uncrypt");
    }
    print_info_v2(&h);
}

static int program(receiver &rx, uint32_t num_pages)
{
    uint8_t buf[CMD_LEN] = {0};
    const cmd_program_t cmd = {0, num_pages};
    cmd_program_write(&cmd, buf);
    if (ask(rx, "program", buf) != 0) {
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

// The checks before the erase, the flag and the erase. 0 when the flash
// is erased, -1 when the erase failed part-way, else the refusal's result
// with the receiver sent back to its application.
static int check_and_erase(receiver &rx, const bl3_params *p, const unsigned char *buf,
                           size_t len, uint32_t *page_size, uint8_t *flag)
{
    if (p->header_address) {
        const int rc = valid_dev_image(rx, p, buf);
        if (rc < 0)
            return rc;
    }
    if (p->name_rule == BL3_NAME_STAGE2 && wib::get_le32(buf + 16) != STAGE2_SIZE) {
        LOG_E("looks like you have the wrong image budday\n");
        LOG_E("header size != 0x2B00\n");
        return refuse(rx, p, -1);
    }
    std::optional<uint8_t> known = device_check_flag(rx);
    uint32_t count = 0;
    const int planned = plan_erase(rx, p, len, page_size, &count);
    if (planned == NO_FLASH_INFO)
        return refuse(rx, p, -VY_ENXIO);
    if (planned == NOT_ERASED)
        return refuse(rx, p, -1);
    // A silent receiver that answered "flash_info" is asked for its flag now.
    if (!known)
        known = device_check_flag(rx);
    *flag = known.value_or(0xFF);
    return erase_pages(rx, p, count);
}

int bl3_upload(const bl3_params *p, unsigned char *buf, size_t len, void *priv, p_bar bar)
{
    receiver rx = {};
    uint32_t hv = 0;
    if (!check_image(p, buf, len, &hv))
        return refuse(rx, p, -1);
    uint32_t page_size = 0;
    uint8_t flag = 0xFF;
    int erased;
    try {
        erased = check_and_erase(rx, p, buf, len, &page_size, &flag);
    } catch (...) {
        // A callback that throws before anything is erased ends the upload
        // as a refusal would: the application runs again.
        if (!rx.erasing) {
            const time_outside_wait_scope outside;
            refuse(rx, p, 0);
        }
        throw;
    }
    if (erased < 0)
        return erased;
    if (!p->fixed_page_size) {
        flash_desc_t info;
        if (flash_info(rx, &info) < 0 || !receiver_page_size_ok(&info))
            return -1;
        page_size = info.page_size_b;
    }
    if (!app_info_whole_pages(len, page_size))
        return -1;
    const uint32_t num_pages = uint32_t(len / page_size);

    stamp_header(rx, p, buf, hv, flag);
    if (program(rx, num_pages) < 0)
        return -1;
    if (bootloader_page_write(buf, len, page_size, num_pages, priv, bar) != num_pages) {
        LOG_E("Could not upload entire image\n");
        return -1;
    }
    if (restart_application(rx) < 0) {
        LOG_E("failed to enter app\n");
        return -1;
    }
    return 0;
}

int bootloader_enter_app(void)
{
    LOG_V("checking application image CRC\n");
    if (send_plain("checkapp") < 0) {
        LOG_E("Image CRC mismatched\n");
        return -1;
    }
    LOG_V("sending enterapp command\n");
    // The receiver leaves the bus while it answers.
    {
        const muted_log quiet;
        send_plain("enterapp");
    }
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
    if (refused_in_callback(VY_CALL_SITE))
        return -6; // no transport
    return bl3::send_plain("enterapp");
}
