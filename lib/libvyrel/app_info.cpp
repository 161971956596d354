/*
 * Checks application images, prints their headers and reads the matching header back from a
 * receiver's flash. An image must pass app_info_check_image before its other fields are used. On
 * the receiver side, a word reader is passed to app_info_read_words, which collects the header
 * through read_twice and classifies the result; the peek functions supply that reader for flash
 * addresses. A caller's silent flag can link several reads, so a receiver that stopped answering
 * is not asked again. The outcome of the last SKU read is kept aside, because a null SKU alone
 * does not say why it is missing.
 */
#include "app_info.h"

#include <stdio.h>
#include <string.h>

#include "logging.h"
#include "printable.h"
#include "timelib.h"
#include "transport.h"
#include "driver_state.h"
#include "vyrel_driver.h"

enum { DATE_SIZE = 255, PEEK_CMD_LEN = 32, WORD_SIZE = 4 };

const char APP_INFO_STAGE2_NAME[] = "Stage2 1.0 [null]";

static void log_invalid_length(size_t len)
{
    LOG_E("Invalid binary image\n");
    LOG_E("Image: %zu\n", len);
}

uint32_t app_info_check_image(const unsigned char *buf, size_t len)
{
    // Eight bytes cover the signature and the version, the two words that must be readable before
    // the full header size is known.
    if (!buf || len < 2 * sizeof(uint32_t)) {
        log_invalid_length(len);
        return 0;
    }
    if (wib::get_le32(buf) != wib::APP_INFO_SIGNATURE) {
        LOG_E("not a valid image\n");
        return 0;
    }
    const uint32_t version = wib::get_le32(buf + 4);
    if (version != 1 && version != 2) {
        LOG_E("unsupported image\n");
        return 0;
    }
    if (len < (version == 1 ? sizeof(app_info_v1_t) : sizeof(app_info_v2_t))) {
        log_invalid_length(len);
        return 0;
    }
    // A truncated image, or one with bytes its header does not count.
    const uint32_t app_size = wib::read_app_info_v1(buf).app_size;
    // app_size is taken through the version 1 layout for both versions, so version 2 has to keep
    // that field at the same offset.
    if (len != app_size) {
        LOG_E("image length %zu != application size %u\n", len, app_size);
        return 0;
    }
    return version;
}

bool app_info_whole_pages(size_t len, uint32_t page_size)
{
    // For 64-byte pages, 11008 bytes pass as 172 pages and 11009 are refused. A length of 0 passes
    // as well.
    if (len % page_size == 0)
        return true;
    LOG_D("Pages must be aligned to %d byte boundaries\n", page_size);
    log_invalid_length(len);
    return false;
}

void app_info_name(const uint8_t *header, app_info_name_t &name)
{
    // Also used for version 2 headers, which therefore must keep app_name where version 1 has it.
    // The target is one byte longer than the field, leaving room for the terminator when the name
    // fills it.
    const app_info_v1_t h = wib::read_app_info_v1(header);
    wib::field_text(name, h.app_name);
}

void app_info_log_name_refusal(const char *image, const char *expected)
{
    LOG_E("invalid image, incorrect sku\n");
    LOG_E("File                 Device\n");
    LOG_E("----                 ------\n");
    // A null expected name prints as an empty column. Both names pass through printable, since
    // they can come from image or flash bytes.
    LOG_E("%-20s %s\n", printable(image).c_str(), printable(expected ? expected : "").c_str());
}

int app_info_unreadable_header(void)
{
    LOG_E("could not read the header of the device\n");
    return -VY_EFAULT;
}

// A text field of a header, which may fill its width without a NUL.
template <size_t N>
static std::string field(const char (&f)[N])
{
    return printable(f, strnlen(f, N));
}

template <typename H>
static void print_common(const char *func, const H *h)
{
    // Zeroed first, so the line below still prints a terminated text if the conversion stores
    // nothing.
    char date[DATE_SIZE] = {0};
    epoch_to_date(h->build_timestamp, date, sizeof date);
    LOG_AS(3, "[I]", func, "Project: %s\n", field(h->app_name).c_str());
    LOG_AS(3, "[I]", func, "Project Build: %s\n", field(h->app_type).c_str());
    LOG_AS(3, "[I]", func, "Compiled: %s on %s %s\n", date, field(h->build_machine).c_str(),
           field(h->build_arch).c_str());
    LOG_AS(3, "[I]", func, "Header Version: %d\n", (int)h->header_version);
    LOG_AS(3, "[I]", func, "Application CRC: 0x%X\n", h->app_crc);
    LOG_AS(3, "[I]", func, "Application Size: 0x%X\n", h->app_size);
    LOG_AS(3, "[I]", func, "Application Version: %d.%d.%d ::0x%x:: (%s)\n",
           h->app_major_version, h->app_minor_version, h->app_patch_version, h->app_scm_hash,
           field(h->build_branch).c_str());
}

void print_info_v1(const app_info_v1_t *h)
{
    print_common(__func__, h);
}

void print_info_v2(const app_info_v2_t *h)
{
    print_common(__func__, h);
    // Any value other than 0x55 prints as "Hold", not just 0.
    LOG_I("Application Flag: %s\n", h->boot_flag == APP_INFO_BOOT_OK ? "Okay" : "Hold");
    LOG_I("Application Encrypted: %s\n", h->encrypted ? "True" : "False");
    // The flag is inverted: 0 means tested, so an erased or unread 255 prints "False".
    LOG_I("Tested in Manufacturing: %s\n", h->tested == 0 ? "True" : "False");
}

// A word asked twice at most. Both tries without any reply make the
// receiver silent. After a retry that was answered, whatever is still queued
// (the retry's own reply behind a late one to the first try) is dropped, so
// that the next word reads its own reply.
static bool read_twice(app_info_word_fn read, uint32_t offset, uint32_t *word, void *ctx,
                       bool *silent)
{
    if (read(offset, word, ctx))
        return true;
    // Saved now because the retry overwrites the thread's command result. The reader must
    // therefore go through a named HID command, or this result belongs to some other call.
    const bool first_unanswered = dev_cmd_result() == DEV_CMD_NO_REPLY;
    if (!read(offset, word, ctx)) {
        // One refusal or wrong reply among the two tries shows that the receiver still answers, so
        // the word fails without marking it silent.
        if (first_unanswered && dev_cmd_result() == DEV_CMD_NO_REPLY)
            *silent = true;
        return false;
    }
    dev_flush(vy_driver.dev);
    return true;
}

app_info_words app_info_read_words(app_info_word_fn read, void *ctx, uint8_t *header, bool *silent)
{
    // Words that are not reached stay 0xFFFFFFFF, so the buffer holds no leftovers from an earlier
    // read.
    memset(header, 0xFF, APP_INFO_DEVICE_SIZE);
    app_info_words w = {0, false, APP_INFO_READ_NONE};
    // If silent is already set on entry, nothing is asked and held stays 0. A word that fails
    // twice leaves through the break, which skips the increment: a failure at offset 12 gives held
    // 12, with bytes 0 to 11 valid.
    for (; w.held < APP_INFO_DEVICE_SIZE && !*silent; w.held += WORD_SIZE) {
        uint32_t word = 0;
        if (!read_twice(read, w.held, &word, ctx, silent)) {
            w.failed = true;
            break;
        }
        wib::put_le32(header + w.held, word);
    }
    const bool is_signed = w.held > 0 && wib::get_le32(header) == wib::APP_INFO_SIGNATURE;
    // The order matters: a missing signature is decided by the first word alone, so an unsigned
    // header is UNSIGNED whether or not the later words could be read. Only a signed one is split
    // into WHOLE and PARTIAL.
    w.outcome = w.held == 0                      ? APP_INFO_READ_NONE
                : !is_signed                     ? APP_INFO_READ_UNSIGNED
                : w.held == APP_INFO_DEVICE_SIZE ? APP_INFO_READ_WHOLE
                                                 : APP_INFO_READ_PARTIAL;
    return w;
}

app_info_kind app_info_kind_of(app_info_read outcome)
{
    switch (outcome) {
    case APP_INFO_READ_WHOLE:
        return APP_INFO_SIGNED;
    case APP_INFO_READ_UNSIGNED:
        return APP_INFO_UNSIGNED;
    // Takes in both the partly read header and the one whose signature was not read, so neither
    // can pass for "no application header".
    default:
        return APP_INFO_UNKNOWN;
    }
}

// One value for the whole process, unlike the per-thread command result, so it describes whichever
// SKU read finished last.
static app_info_read last_sku_read = APP_INFO_READ_NONE;

bool app_info_read_sku_words(app_info_word_fn read, void *ctx, uint8_t *header)
{
    // Local, so each SKU read asks the receiver afresh even if an earlier one found it silent.
    bool silent = false;
    const app_info_words w = app_info_read_words(read, ctx, header, &silent);
    last_sku_read = w.outcome;
    // True for an unsigned header too, as long as all 256 bytes came in; the caller still has to
    // test the signature.
    return w.held == APP_INFO_DEVICE_SIZE;
}

app_info_read app_info_last_read(void)
{
    return last_sku_read;
}

void app_info_forget_read(void)
{
    last_sku_read = APP_INFO_READ_NONE;
}

void app_info_note_read(app_info_read outcome)
{
    last_sku_read = outcome;
}

static bool peek_once(uint32_t addr, uint32_t *word)
{
    uint8_t buf[PEEK_CMD_LEN] = {0};
    // The buffer carries the address out and the word back in the same four bytes. Address 0x4004
    // goes out as 04 40 00 00.
    wib::put_le32(buf, addr);
    if (_vy_send_msg("peek", buf, sizeof buf) < 0) {
        LOG_E("invalid address you idiot\n");
        return false;
    }
    *word = wib::get_le32(buf);
    return true;
}

static bool peek_at(uint32_t addr, uint32_t *word, void *)
{
    return peek_once(addr, word);
}

bool app_info_peek_word(uint32_t addr, uint32_t *word, bool *silent)
{
    // The silent test comes first, so no command is sent once the flag is set.
    return !*silent && read_twice(peek_at, addr, word, nullptr, silent);
}

static bool peek_header_word(uint32_t offset, uint32_t *word, void *ctx)
{
    // ctx points to the header's base address: base 0x4000 with offset 4 peeks 0x4004.
    return peek_once(*static_cast<const uint32_t *>(ctx) + offset, word);
}

app_info_words app_info_read_peeks(uint32_t address, uint8_t *header, bool *silent)
{
    // Passing the parameter's own address is enough, because the read has ended before this
    // function returns.
    return app_info_read_words(peek_header_word, &address, header, silent);
}

uint8_t *vy_get_header(app_info_device_t *d)
{
    return app_info_read_sku_words(peek_header_word, &d->address, d->header) ? d->header : nullptr;
}

const char *app_info_device_sku(app_info_device_t *d)
{
    const uint8_t *h = vy_get_header(d);
    if (!h)
        return nullptr;
    // Needed even after a complete read, since flash without an application header also reads back
    // whole.
    if (wib::get_le32(h) != wib::APP_INFO_SIGNATURE) {
        LOG_E("not a valid image\n");
        return nullptr;
    }
    uint32_t version = wib::get_le32(h + 4);
    if (version != 1 && version != 2)
        return nullptr;
    // Reached only with a known version, whose layout the name is read through. The earlier
    // returns leave d->sku with its previous text, so callers must go by the returned pointer.
    app_info_name(h, d->sku);
    if (version == 1) {
        printf("%s\n", printable(d->sku).c_str());
        fflush(stdout);
    }
    return d->sku;
}
