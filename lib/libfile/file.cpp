#include "file.h"

#include "logging.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

ssize_t file_to_buf(const char *loc, unsigned char **buf, const char *ops)
{
    if (!loc) {
        LOG_E("invalid file\n");
        return -14;
    }
    FILE *f = fopen(loc, ops);
    if (!f) {
        LOG_E("file %s not found\n\n", loc);
        return -14;
    }
    // A folder opens for reading but has no size.
    struct stat st;
    long size = -1;
    if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && fseek(f, 0, SEEK_END) == 0)
        size = ftell(f);
    if (size < 0 || fseek(f, 0, SEEK_SET) != 0) {
        LOG_E("error reading file\n");
        fclose(f);
        return -14;
    }
    *buf = static_cast<unsigned char *>(malloc(size_t(size) + 1));
    if (!*buf) {
        LOG_E("could not allocate memory\n");
        fclose(f);
        return -12;
    }
    const size_t got = fread(*buf, 1, size_t(size), f);
    fclose(f);
    if (got != size_t(size)) {
        LOG_E("error reading file\n");
        free(*buf);
        *buf = nullptr;
        return -14;
    }
    return ssize_t(size);
}

ssize_t buf_to_file(const char *loc, unsigned char *buf, size_t len, const char *ops)
{
    if (!loc) {
        LOG_E("file (NULL) could not be opened\n");
        return -9;
    }
    if (!buf) {
        LOG_E("invalid buffer\n");
        return -9;
    }
    if (!ops) {
        LOG_E("invalid file operations\n");
        return -9;
    }
    FILE *f = fopen(loc, ops);
    if (!f) {
        LOG_E("file %s could not be opened\n", loc);
        return -9;
    }
    const bool written = fwrite(buf, 1, len, f) == len;
    // The data reach the disk only at close: a full disk shows there.
    const bool closed = fclose(f) == 0;
    if (!written || !closed) {
        LOG_E("file could not be saved\n");
        return -9;
    }
    return ssize_t(len);
}
