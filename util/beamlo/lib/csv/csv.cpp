/*
 * Turns one line of text into 16-bit numbers in two passes: the first counts the commas to learn
 * how many values there are and whether they fit, the second parses them. The buffer is cleared
 * before both, so a value out of range leaves the earlier values in place and zeros after them.
 */
#include "csv.h"

#include <logging.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

ssize_t csv_to_buf(const char *line, uint16_t *buf, size_t len)
{
    if (!line || !*line) {
        LOG_E("invalid line buffer, len = %lu\n", line ? (unsigned long)strlen(line) : 0ul);
        return -1;
    }
    if (!buf || len < CSV_MIN_ENTRIES) {
        LOG_E("buf to fill is invalid\n");
        return -1;
    }
    memset(buf, 0, len * sizeof *buf);

    ssize_t commas = 0;
    for (const char *p = line; *p; p++)
        commas += *p == ',';
    LOG_D("number of commas in string: %zd\n", commas);
    if (commas == 0) {
        LOG_E("worst CSV ever, not a single comma\n");
        return -1;
    }
    const bool comma_last = line[strlen(line) - 1] == ',';
    const size_t values = size_t(commas) + (comma_last ? 0 : 1);
    if (values > len) {
        LOG_E("too many values: %zu, at most %zu\n", values, len);
        return -1;
    }

    ssize_t count = 0;
    const char *p = line;
    for (size_t i = 0; i < values; i++) {
        // The number of values was derived from the commas, so strchr finds one here and cannot
        // return null.
        if (i > 0)
            p = strchr(p, ',') + 1;
        // strtol sets errno on overflow but does not clear it on success.
        errno = 0;
        const long value = strtol(p, nullptr, 10);
        if (errno == ERANGE || value < 0 || value > UINT16_MAX) {
            LOG_E("value %zu out of range 0 to 65535\n", i + 1);
            return -1;
        }
        buf[i] = uint16_t(value);
        count += i == 0 || buf[i] != 0;
    }
    return count;
}
