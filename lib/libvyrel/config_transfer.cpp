/*
 * Moves the version-2 configuration image between the receiver, memory and backup files, using
 * named commands sent through _vy_send_msg. Saving, displaying and normalising all start from
 * get_config, which hands over a malloc'd image; restoring reads and validates the whole file
 * before the first write. Changing a table bit is a read, a byte-wise write of the settings block
 * and then "updatecrc", in that order, because the checksum covers those bytes. Helpers take the
 * public function's name so that their log lines appear under it.
 */
#include "config_transfer.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <wib/config_image.h>
#include <wib/fw4.h>

#include "config_image.h"
#include "file.h"
#include "firmware/fw4_commands.h"
#include "freed_on_exit.h"
#include "logging.h"
#include "pbar.h"
#include "translate_v2.h"
#include "vyrel_driver.h"
#include "wait_tick.h"

enum {
    EXCHANGE_MAX = 64,
    REPLY_ROOM = 12,       // payload = exchange length - 12
    WRITE_HEAD = 5,        // cfg1_write: u32 addr, u8 len
    PATH_MAX_CHARS = 300,
    FILE_ERROR = -6,
    NO_MEMORY = -5,
    BAD_TABLE = -8,
    TE_UNSET = 130,
    NORMALIZE_SLOTS = 100,
};

static const uint32_t SLOT_EMPTY = 0xFFFFFFFFu;

int get_config(uint8_t **config, uint8_t buf_size, uint8_t show_pbar)
{
    if (!config) {
        LOG_E("invalid pointer to buffer\n");
        return -1;
    }
    // Besides fitting the 64-byte buffer, this keeps the chunk size below positive: 17 bytes of
    // each exchange are not available for data.
    if (buf_size != 32 && buf_size != 64) {
        LOG_E("invalid buf size\n");
        return -1;
    }
    *config = nullptr;
    uint8_t buf[EXCHANGE_MAX] = {0};
    if (_vy_send_msg("cfg1_size", buf, buf_size) < 0) {
        LOG_E("command error\n");
        return -1;
    }
    uint32_t len = wib::get_le32(buf);
    LOG_D("config length: %d\n", (int)len);
    // A receiver's word is not trusted: the empty image up to 64 KiB.
    if (len < CONFIG_LEN_MIN || len > CONFIG_LEN_MAX) {
        LOG_E("invalid config length: %u\n", len);
        return -1;
    }
    uint8_t *image = static_cast<uint8_t *>(malloc(len + 1));
    if (!image) {
        LOG_E("could not allocate memory\n");
        return NO_MEMORY;
    }
    // Frees the image if a read is refused or an exception passes through; release() below ends
    // that once the download is complete.
    freed_on_exit held(image);
    memset(image, 0xFF, len);
    // 32 - 12 - 5 = 15 bytes per read, or 64 - 12 - 5 = 47, the same chunk sizes load_config
    // writes with.
    const uint32_t chunk = buf_size - REPLY_ROOM - WRITE_HEAD;
    for (uint32_t addr = 0; addr < len;) {
        // The last read is cut to what remains: a 28-byte image in 32-byte exchanges is read as 15
        // bytes at 0 and 13 at 15.
        const uint32_t copy = len - addr < chunk ? len - addr : chunk;
        // The buffer still holds the previous reply, which must not travel with the next request.
        memset(buf, 0, sizeof buf);
        wib::write_cfg1_read(buf, cfg1_read_t{addr, copy});
        LOG_D("addr: %d\n", (int)addr);
        LOG_D("copy: %d\n", (int)copy);
        if (_vy_send_msg("cfg1_read", buf, buf_size) < 0) {
            LOG_E("invalid address you idiot\n");
            return -1;
        }
        memcpy(image + addr, buf, copy);
        if (show_pbar)
            print_progress_bar((float)addr, (float)len);
        addr += copy;
    }
    if (show_pbar)
        print_progress_bar((float)len, (float)len);
    // From here the caller owns the image. *config is set only now, so every earlier return leaves
    // it null.
    held.release();
    *config = image;
    return (int)len;
}

static int save_config(const char *func, const char *loc, uint8_t buf_size)
{
    if (!loc) {
        LOG_AS(1, "[E]", func, "File (NULL) is invalid\n");
        return FILE_ERROR;
    }
    // Exactly 300 characters are still accepted.
    if (strlen(loc) > PATH_MAX_CHARS) {
        LOG_AS(1, "[E]", func, "file name too long\n");
        return FILE_ERROR;
    }
    LOG_AS(4, "[D]", func, "saving file %s\n", loc);
    uint8_t *image = nullptr;
    int len = get_config(&image, buf_size, 1);
    if (len < 0) {
        LOG_AS(1, "[E]", func, "couldn't get config\n");
        return -1;
    }
    // Only a whole image with its checksum right becomes a backup.
    int rc = -1;
    if (valid_v2_config(image, (size_t)len) != 1)
        LOG_AS(1, "[E]", func, "received configuration is not valid\n");
    else
        rc = replace_file(loc, image, (size_t)len) < 0 ? FILE_ERROR : 0;
    free(image);
    return rc;
}

int vy_ver4_save_config(const char *loc)
{
    return save_config(__func__, loc, 32);
}

int vy_ver_save_config(const char *loc)
{
    return save_config(__func__, loc, 64);
}

int vy_ver4_display_config(void)
{
    uint8_t *image = nullptr;
    int len = get_config(&image, 32, 0);
    if (len < 0) {
        LOG_E("couldn't get config\n");
        return -1;
    }
    translate_mem_v2(image, (size_t)len);
    free(image);
    return 0;
}

// The backup file's image (a version-1 file converted) in *image, its
// length returned; -6 or -1 after logging, *image then null.
static ssize_t read_backup(const char *func, const char *path, unsigned char **image)
{
    unsigned char *file = nullptr;
    ssize_t len = file_to_buf(path, &file, "rb");
    *image = nullptr;
    if (len < 0) {
        LOG_AS(1, "[E]", func, "could not open file\n");
        // Needed on failure too; free() accepts null when nothing was allocated.
        free(file);
        return FILE_ERROR;
    }
    // Version 1 is tried first. Its mismatches are logged at debug level only, so a version-2 file
    // passes on to the next check without an error line.
    if (valid_v1_config(file, (size_t)len) == 1) {
        ssize_t converted = 0;
        *image = convert_config(file, (size_t)len, &converted);
        // The converted image is a separate allocation, so the file's buffer goes whether or not
        // the conversion worked.
        free(file);
        if (!*image) {
            LOG_AS(1, "[E]", func, "could not convert config file\n");
            return -1;
        }
        return converted;
    }
    if (valid_v2_config(file, (size_t)len) != 1) {
        LOG_AS(1, "[E]", func, "invalid configuration file\n");
        free(file);
        return -1;
    }
    *image = file;
    // The file's own buffer becomes the image, without a copy; the caller frees it.
    return len;
}

// Byte by byte with "cfg1_poke".
static int poke_image(const uint8_t *image, size_t len)
{
    // One exchange per byte: an image with ten records takes 28 + 160 = 188 of them. A refusal
    // stops the loop, and the bytes already sent stay written.
    for (size_t i = 0; i < len; i++) {
        print_progress_bar((float)(i + 1), (float)len);
        if (vy_ver4_eeprom_poke((uint32_t)i, image[i]) < 0)
            return -1;
    }
    return 0;
}

// In "cfg1_write" chunks as large as the payload holds (15 or 47 bytes).
static int load_config(const char *func, const uint8_t *image, size_t len, uint8_t buf_size)
{
    const size_t room = buf_size - REPLY_ROOM - WRITE_HEAD;
    for (size_t sum = 0; sum < len;) {
        print_progress_bar((float)(sum + 1), (float)len);
        const size_t chunk = len - sum < room ? len - sum : room;
        uint8_t buf[EXCHANGE_MAX] = {0};
        // The 5-byte head and the data fill the payload exactly: 5 + 15 = 20 = 32 - 12, or 5 + 47
        // = 52 = 64 - 12.
        wib::write_cfg1_write_head(buf, cfg1_write_head_t{(uint32_t)sum, (uint8_t)chunk});
        memcpy(buf + WRITE_HEAD, image + sum, chunk);
        LOG_AS(4, "[D]", func, "addr: %d\n", (int)sum);
        LOG_AS(4, "[D]", func, "copy: %d\n", (int)chunk);
        if (_vy_send_msg("cfg1_write", buf, buf_size) < 0) {
            LOG_AS(1, "[E]", func, "invalid address you idiot\n");
            LOG_AS(1, "[E]", func, "failure loading config\n");
            // Chunks accepted before the refusal are not undone.
            return -1;
        }
        sum += chunk;
    }
    // The loop draws the bar before each chunk, so the full bar has to be drawn separately.
    print_progress_bar((float)len, (float)len);
    return 0;
}

// Reads the file, then uploads it with 0 (byte pokes) or the chunk size.
static int restore(const char *func, const char *path, uint8_t buf_size)
{
    unsigned char *image = nullptr;
    ssize_t len = read_backup(func, path, &image);
    if (len < 0)
        return (int)len;
    // Covers both upload paths, including one left by an exception.
    const freed_on_exit held(image);
    // The upload starts at offset 0 and so carries the header with its checksum, already verified
    // or freshly computed by read_backup; no "updatecrc" follows.
    return buf_size ? load_config(func, image, (size_t)len, buf_size) : poke_image(image, (size_t)len);
}

int vy_ver4_load_config(const char *user_file)
{
    return restore(__func__, user_file, 0);
}

int vy_ver4p3_load_config(const char *user_file)
{
    return restore(__func__, user_file, 32);
}

int vy_ver_load_config(const char *user_file)
{
    return restore(__func__, user_file, 64);
}

// The settings block: 12 bytes from offset 16.
static int get_settings(settings_t *s)
{
    const uint32_t addr = wib::CONFIG_SETTINGS_OFFSET;
    const uint32_t len = sizeof(settings_t);
    LOG_V("config length: %d\n", (int)len);
    uint8_t buf[FW4_CMD_LEN] = {0};
    // The whole block is requested in one exchange, so there is no loop as in get_config.
    wib::write_cfg1_read(buf, cfg1_read_t{addr, len});
    LOG_V("addr: %d\n", (int)addr);
    LOG_V("copy: %d\n", (int)len);
    if (_vy_send_msg("cfg1_read", buf, FW4_CMD_LEN) < 0) {
        LOG_E("invalid address: %d\n", (int)addr);
        return -1;
    }
    *s = wib::read_settings(buf);
    return 0;
}

// Send this after the last byte of a change: until then the header still holds the checksum of the
// old contents.
int vy_update_crc(void)
{
    uint8_t buf[FW4_CMD_LEN] = {0};
    if (_vy_send_msg("updatecrc", buf, FW4_CMD_LEN) < 0) {
        LOG_E("couldn't execute updatecrc command\n");
        return -1;
    }
    return 0;
}

// The settings, after the table number is checked; -1 or -8 after logging.
static int settings_for_table(const char *func, uint32_t table, settings_t *s)
{
    // The settings are read before the table number is looked at, so a failed read gives -1 even
    // for a bad table.
    if (get_settings(s) < 0) {
        LOG_AS(1, "[E]", func, "couldn't get config\n");
        return -1;
    }
    // Callers shift by this number, and a shift of 32 or more on a 32-bit value is undefined, so
    // the check must come before their bit arithmetic.
    if (table >= CONFIG_ROM_TABLES) {
        LOG_AS(1, "[E]", func, "invalid or unsupported table: %d\n", (int)table);
        return BAD_TABLE;
    }
    return 0;
}

// Puts back the settings bytes before `end` that a write changed, outside
// the caller's wait; the image is then as before, its checksum valid. A
// byte that cannot be put back ends it, logged: the checksum may not match.
static void restore_settings(const uint8_t *before, const uint8_t *after, uint32_t end)
{
    const time_outside_wait_scope outside;
    for (uint32_t i = 0; i < end; i++)
        if (before[i] != after[i] && vy_ver4_eeprom_poke(wib::CONFIG_SETTINGS_OFFSET + i, before[i]) < 0) {
            LOG_E("settings left part-written: they may not match their checksum\n");
            return;
        }
}

// Writes the settings block byte by byte. A write that fails, or is thrown
// out of, part-way puts back what it changed. 0 or -1.
static int write_settings_block(const settings_t &old_settings, const settings_t &settings)
{
    // Both states are serialised so they can be compared byte by byte as stored. Putting back then
    // touches only bytes that differ.
    uint8_t before[sizeof(settings_t)], after[sizeof(settings_t)];
    wib::write_settings(before, old_settings);
    wib::write_settings(after, settings);
    // Declared outside the try so that the handler knows how far the write got.
    uint32_t i = 0;
    try {
        for (; i < sizeof after; i++)
            if (vy_ver4_eeprom_poke(wib::CONFIG_SETTINGS_OFFSET + i, after[i]) < 0) {
                // i + 1 includes the byte whose poke failed, since it may have reached the
                // receiver although no good reply came back.
                restore_settings(before, after, i + 1);
                return -1;
            }
    } catch (...) {
        // An exception gets the same treatment as a refusal and then continues to the caller.
        restore_settings(before, after, i + 1);
        throw;
    }
    return 0;
}

int vy_rom_table_enable(uint32_t table, uint8_t en)
{
    settings_t s;
    int rc = settings_for_table(__func__, table, &s);
    if (rc < 0)
        return rc;
    const settings_t old_settings = s;
    // Clears the table's bit, then sets it from en. With rom_table 0b00101, table 1 and en 1 the
    // result is 0b00111. Only the lowest bit of en counts, so 2 switches the table off.
    s.rom_table = (s.rom_table & ~(1u << table)) | ((uint32_t)(en & 1) << table);
    if (write_settings_block(old_settings, s) < 0)
        return -1;
    // Runs only after the whole block was written. A -1 from here means the new bit is stored but
    // the checksum request failed.
    return vy_update_crc();
}

int vy_get_rom_table_v4(uint32_t table)
{
    settings_t s;
    int rc = settings_for_table(__func__, table, &s);
    return rc < 0 ? rc : (int)((s.rom_table >> table) & 1);
}

// Most common inter-key value of the records, 130 left out; SLOT_EMPTY
// when none was counted. Ties go to the value seen first.
static uint32_t most_common_te(const uint8_t *image, size_t count)
{
    // Static storage outlives the call, so both arrays are reset below on every run, and two calls
    // must not overlap.
    static uint32_t nums[NORMALIZE_SLOTS];
    static uint32_t hits[NORMALIZE_SLOTS];
    for (int i = 0; i < NORMALIZE_SLOTS; i++) {
        nums[i] = SLOT_EMPTY;
        hits[i] = 0;
    }
    for (size_t i = 0; i < count; i++) {
        const uint32_t t = wib::read_pattern(image + wib::CONFIG_RECORDS_OFFSET + i * sizeof(ir_pattern_t)).te;
        if (t != TE_UNSET) {
            // Looks for the value's slot or the first empty one, so slots fill from the front in
            // order of first appearance. Once all 100 are taken, a further new value finds no slot
            // and is not counted.
            for (int k = 0; k < NORMALIZE_SLOTS; k++) {
                if (nums[k] == t || nums[k] == SLOT_EMPTY) {
                    nums[k] = t;
                    hits[k]++;
                    break;
                }
            }
        }
        LOG_AS(4, "[D]", "_vy_normalize_config", "i: %d\n", (int)t);
    }
    uint32_t max = 0;
    uint32_t winner = SLOT_EMPTY;
    for (int k = 0; k < NORMALIZE_SLOTS && nums[k] != SLOT_EMPTY; k++) {
        // The strict comparison is what gives ties to the earlier value: for 20, 35, 35, 20, 130
        // the slots hold 20 and 35 with two hits each, and 20 wins.
        if (hits[k] > max) {
            max = hits[k];
            winner = nums[k];
        }
    }
    return winner;
}

int _vy_normalize_config(void)
{
    uint8_t *image = nullptr;
    int len = get_config(&image, 32, 0);
    if (len < 0) {
        LOG_E("couldn't get config\n");
        return -1;
    }
    // Frees the image on every way out, including an exception during the pokes.
    const freed_on_exit held(image);
    const size_t count = wib::config_records_in((size_t)len, wib::read_header(image).size);
    const uint32_t winner = most_common_te(image, count);
    int rc = 0;
    if (winner == SLOT_EMPTY) {
        LOG_D("no inter-key value to normalize to\n");
    } else {
        // The value sits 4 bytes into a record, right after the hash. Every record gets the
        // winner, including those at 130 that were left out of the count.
        for (size_t i = 0; i < count; i++)
            wib::put_le32(image + wib::CONFIG_RECORDS_OFFSET + i * sizeof(ir_pattern_t) + 4, winner);
        // The poked image still carries the old checksum in its header, so the receiver has to
        // recompute it afterwards; after a failed poke it is not asked to.
        rc = poke_image(image, (size_t)len) < 0 ? -1 : vy_update_crc();
    }
    // With no winner the cast prints SLOT_EMPTY as -1.
    LOG_D("number most common: %d\n", (int)winner);
    return rc;
}
