#include "config_memory.h"

#include <stdlib.h>
#include <string.h>

#include "config_image.h"
#include "file.h"
#include "freed_on_exit.h"
#include "logging.h"
#include "pbar.h"
#include "translate_v1.h"
#include "vyrel_driver.h"
#include <wib/le.h>

enum {
    HEAD = 5,
    RECORD = 6,
    USABLE = 1020,
    MEMORY_SIZE = 1024,
    MAX_PATH_CHARS = 300,
    FAILED = -LIBUSBERR,
};

// Size word of the memory: the size, the failed read's code, or -1 when it
// cannot be right.
static int get_size(void)
{
    int high = vy_eeprom_peek(0);
    if (high < 0) {
        LOG_E("Error reading high byte of size\n");
        return high;
    }
    LOG_D("sizeH: %d\n", high);
    int low = vy_eeprom_peek(1);
    if (low < 0) {
        LOG_E("Error reading low byte of size\n");
        return low;
    }
    LOG_D("sizeL: %d\n", low);
    int size = high * 256 + low;
    LOG_D("size: %d\n", size);
    if (size >= MEMORY_SIZE) {
        LOG_E("something seems wrong, please format\n");
        return -1;
    }
    return size;
}

int vy_ver2_keys_recorded(void)
{
    int size = get_size();
    return size < 0 ? size : (size - HEAD) / RECORD;
}

int vy_ver2_keys_remaining(void)
{
    int size = get_size();
    if (size < 0)
        return size;
    int left = (USABLE - size) / RECORD;
    LOG_D("Space left on device: %d\n", left);
    return left;
}

// Reads bytes 0 to size - 1 into buf, optionally drawing the progress bar.
// 0 or -16.
static int read_memory(uint8_t *buf, int size, bool progress)
{
    for (int i = 0; i < size; i++) {
        int byte = vy_eeprom_peek((uint32_t)i);
        if (byte < 0)
            return FAILED;
        buf[i] = (uint8_t)byte;
        if (progress)
            print_progress_bar((float)(i + 1), (float)size);
    }
    return 0;
}

// Writes bytes 0 to len - 1 with the progress bar. 0 or -16.
static int write_memory(const uint8_t *buf, int len)
{
    for (int i = 0; i < len; i++) {
        print_progress_bar((float)(i + 1), (float)len);
        if (vy_eeprom_poke((uint16_t)i, buf[i]) < 0)
            return FAILED;
    }
    return 0;
}

// The memory image: its size, or a negative code. *buf is then owned by
// the caller (size + 1 bytes).
static int read_image(const char *func, uint8_t **buf, bool progress)
{
    int size = get_size();
    if (size < 0) {
        LOG_AS(1, "[E]", func, "could not determine size\n");
        return size;
    }
    *buf = static_cast<uint8_t *>(malloc((size_t)size + 1));
    if (!*buf) {
        LOG_AS(1, "[E]", func, "could not allocate memory\n");
        return -VY_ENOMEM;
    }
    freed_on_exit held(*buf);
    int rc = read_memory(*buf, size, progress);
    if (rc < 0) {
        *buf = nullptr;
        return rc;
    }
    held.release();
    return size;
}

int vy_ver2_display_config(void)
{
    uint8_t *buf = nullptr;
    int size = read_image(__func__, &buf, false);
    if (size < 0)
        return size;
    translate_mem_v1(buf, (size_t)size);
    free(buf);
    return 0;
}

// A version-1 image made of the head and whole records: what these
// receivers write, and all they may be given.
static bool whole_image(uint8_t *buf, size_t len)
{
    return valid_v1_config(buf, len) == 1 && (len - HEAD) % RECORD == 0;
}

// The save of both generations; gen picks the texts of the path checks.
static int save_config(const char *func, const char *loc, int gen)
{
    if (!loc) {
        LOG_AS(1, "[E]", func, "%s is invalid\n", gen == 1 ? "File (NULL)" : "file (NULL)");
        return -VY_EBADF;
    }
    if (strlen(loc) > MAX_PATH_CHARS) {
        LOG_AS(1, "[E]", func, "file name too long\n");
        return -VY_EBADF;
    }
    if (gen == 1 && !*loc) {
        LOG_AS(1, "[E]", func, "memory allocation error\n");
        return -1;
    }
    LOG_AS(4, "[D]", func, "saving file %s\n", loc);
    uint8_t *buf = nullptr;
    int size = read_image(func, &buf, true);
    if (size < 0)
        return size;
    int rc = 0;
    // A memory that holds no image would make a file no receiver takes.
    if (!whole_image(buf, (size_t)size)) {
        LOG_AS(1, "[E]", func, "something seems wrong, please format\n");
        rc = -1;
    } else {
        rc = replace_file(loc, buf, (size_t)size) < 0 ? -VY_EBADF : 0;
    }
    free(buf);
    return rc;
}

int vy_ver1_save_config(const char *loc) { return save_config(__func__, loc, 1); }
int vy_ver2_save_config(const char *loc) { return save_config(__func__, loc, 2); }

int vy_ver2_load_config(const char *user_file)
{
    unsigned char *buf = nullptr;
    ssize_t len = file_to_buf(user_file, &buf, "rb");
    if (len < 0) {
        LOG_E("could not open file\n");
        return -VY_EBADF;
    }
    const freed_on_exit held(buf);
    // Only a whole version-1 image may land in the memory.
    if (!whole_image(buf, (size_t)len)) {
        LOG_E("not a configuration file of this receiver\n");
        return -VY_EINVAL;
    }
    return write_memory(buf, (int)len);
}

int vy_ver2_delete_index(int index)
{
    LOG_I("going to delete key at index: %d\n", index);
    int size = get_size();
    if (size < 0) {
        LOG_E("error getting size\n");
        return -1;
    }
    // The record must lie whole within the size.
    if (index < 0 || HEAD + RECORD * (index + 1) > size) {
        LOG_E("index invalid\n");
        return -1;
    }
    uint8_t *buf = nullptr;
    size = read_image(__func__, &buf, false);
    if (size < 0)
        return -1;
    const freed_on_exit held(buf);
    if (HEAD + RECORD * (index + 1) > size) { // changed under us
        LOG_E("index invalid\n");
        return -1;
    }
    int destination = RECORD * index + HEAD;
    int source = destination + RECORD;
    LOG_D("eep size: %d\n", size);
    LOG_D("mem_size: %d\n", size - HEAD);
    LOG_D("destination: %d\n", destination);
    LOG_D("keysize: %d\n", RECORD);
    LOG_D("source: %d\n", source);
    LOG_D("bytes to move: %d\n", size - destination);
    memmove(buf + destination, buf + source, (size_t)(size - source));
    int new_size = wib::get_be16(buf) - RECORD;
    LOG_I("new size: %d\n", new_size);
    wib::put_be16(buf, (uint16_t)new_size);
    return write_memory(buf, new_size);
}
