// The `sendir' command: sends a raw, comma-separated or Pronto pattern over
// the receiver's IR transmitter, or stops a running transmission.
#include "common/device.h"

#include <cmds.h>
#include <dict.h>
#include <interrupt.h>
#include <logging.h>
#include <patterns.h>
#include <pronto_parts.h>
#include <timelib.h>
#include <transport.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {

enum {
    BUF_ENTRIES = 100,              // parsed values; a sent list is a 0 and 99 durations
    MAX_DURATIONS = BUF_ENTRIES - 1,
};
constexpr long IK_MIN = 15001, IK_MAX = 64999;
constexpr long REPEAT_MAX = 10;

// The transport used for sending, taken from the application data.
wib::dev_t *ldev;

const cmd_opt sendir_options[] = {
    {"ik", "set the interkey delay between rep. frames", 'i', "ik"},
    {"repeat", "number of times to repeat pattern", 'r', "repeat"},
    {"kill", "kill any currently running transmission", 'k', "kill"},
    {"pronto", "send a pronto pattern", 'p', "pronto"},
    {"raw", "+8248 -1291 +212 ...", 'x', "raw"},
    {"csv", "8248,1291,212,...or 0,8248...or 8248, 1291..", 'c', "csv"},
    {},
};

// A whole decimal number (an optional sign, then digits only).
bool parse_decimal(const char *text, long *value)
{
    char *end = nullptr;
    *value = strtol(text, &end, 10);
    return end != text && *end == '\0';
}

// Echoes and sends durations behind a leading 0, then drains the reports the
// transmission left. 0, or the send's negative result.
int sendRaw(uint16_t *data, int len, int ik, int repeats)
{
    if (len > MAX_DURATIONS)
        return -1;
    uint16_t list[BUF_ENTRIES] = {0};
    for (int i = 0; i < len; i++) {
        list[i + 1] = data[i];
        printf("%c%i%s", i % 2 ? '-' : '+', data[i], i + 1 < len ? " " : "");
    }
    printf("\n");
    printf("-%d\n", ik);
    fflush(stdout);
    const int rc = vy_transmit_raw(ldev, list, uint16_t(len + 1), uint16_t(ik), uint8_t(repeats));
    if (rc < 0)
        return rc;
    dev_flush(ldev);
    return 0;
}

int send_kill(void)
{
    if (vy_version_require(ldev, 4, 8, __func__) != 0)
        return -1;
    printf("Killing IR transmitter....");
    const bool failed = vy_transmit_kill(ldev) != 0;
    if (failed)
        printf("Error\n");
    printf("Done!\n");
    return failed ? -1 : 0;
}

int refuse_pattern(const char *func, int code)
{
    log_pattern_error(func, code);
    return -1;
}

int send_raw_pattern(const char *value, int ik, int repeat)
{
    printf("Transmitting IR Pattern...\n");
    uint16_t buf[BUF_ENTRIES] = {0};
    const int n = parse_raw_pattern(value, buf, MAX_DURATIONS);
    if (n < 0)
        return refuse_pattern(__func__, n);
    const bool failed = sendRaw(buf, n, ik, repeat) != 0;
    if (failed)
        LOG_E("Error sending pattern\n");
    printf("Done!\n");
    return failed ? -1 : 0;
}

// The values go out as given: no 0 is added, nothing is echoed.
int send_csv_pattern(const char *value, int ik, int repeat)
{
    uint16_t buf[BUF_ENTRIES] = {0};
    const int n = parse_csv_pattern(value, buf, BUF_ENTRIES);
    if (n < 0)
        return refuse_pattern(__func__, n);
    if (buf[0] == 0 && n % 2 != 0) {
        LOG_E("Error: invalid length, must be even\n");
        return -1;
    }
    if (buf[0] != 0 && n % 2 == 0) {
        LOG_E("Error: invalid length, must be odd\n");
        return -1;
    }
    if (n <= 2) {
        LOG_E("Error: buffer can't be less than 4\n");
        return -1;
    }
    printf("Transmitting IR Pattern...");
    fflush(stdout);
    const bool failed = vy_transmit_raw(ldev, buf, uint16_t(n), uint16_t(ik), uint8_t(repeat)) != 0;
    if (failed)
        LOG_E("Error: could not transmit data\n");
    printf("Done!\n");
    return failed ? -1 : 0;
}

// Sends one part, then polls the clock until its gap has passed. 0, or -1
// when the send failed.
int send_part(uint16_t *durations, uint32_t count, uint32_t gap_ms)
{
    const uint64_t gap_us = uint64_t(gap_ms) * 1000;
    const int rc = sendRaw(durations, int(count), gap_us > 0xFFFF ? 0xFFFF : int(gap_us), 1);
    struct timeval start;
    time_start(&start);
    while (!time_has_elapsed_us(start, gap_us) && !interrupt_raised()) {
    }
    return rc != 0 ? -1 : 0;
}

// Converts the code with the library's converter and paces its parts; every
// part is sent even after one failed. A refused code is logged and nothing
// is sent. 0 for a code of another type, which is not sent either; -1 when
// the code was refused or a part failed.
int send_pronto(const uint16_t *words, uint32_t count, int repeat)
{
    pronto_parts parts;
    const int converted = pronto_to_parts(words, count, "vyrel_send_pronto", &parts);
    if (converted != PRONTO_OK)
        return converted == PRONTO_ERR_TYPE ? 0 : -1;
    int rc = 0;
    if (parts.info.intro_len > 1)
        rc |= send_part(parts.once, parts.once_n, parts.once_gap_ms);
    for (int i = 0; i < repeat && !interrupt_raised(); i++) {
        if (parts.info.repeat_len)
            rc |= send_part(parts.again, parts.again_n, parts.again_gap_ms);
        else
            rc |= send_part(parts.once, parts.once_n, parts.once_gap_ms);
    }
    return rc;
}

int send_pronto_pattern(const char *value, int repeat)
{
    printf("Transmitting IR Pattern...\n");
    uint16_t words[BUF_ENTRIES] = {0};
    const int n = parse_pronto_words(value, words, BUF_ENTRIES);
    if (n < 0)
        return refuse_pattern(__func__, n);
    const int rc = send_pronto(words, uint32_t(n), repeat);
    printf("Done!\n");
    return rc;
}

int sendir(int, const char **, const cmd *, void *appdata, dictionary *opts)
{
    wib::dev_t *dev = static_cast<appdata_priv *>(appdata)->dev;
    if (vy_version_require(dev, 4, 7, __func__) != 0)
        return -1;
    ldev = dev;

    long ik = 0;
    if (dict_has_key(opts, "ik")) {
        const char *v = cmd_opt_value(opts, "ik");
        if (!v) {
            LOG_E("must specify an interkey delay >= 15000\n");
            return -1;
        }
        if (!parse_decimal(v, &ik) || ik < IK_MIN || ik > IK_MAX) {
            LOG_E("interkey delay must be between 65000and 15000 us");
            return -1;
        }
    }
    long repeat = 0;
    if (dict_has_key(opts, "repeat")) {
        const char *v = cmd_opt_value(opts, "repeat");
        if (!v || !parse_decimal(v, &repeat)) {
            LOG_E("must specify a repeat count\n");
            return -1;
        }
        if (repeat > REPEAT_MAX) {
            LOG_E("must specify a repeat <= 10\n");
            return -1;
        }
        if (repeat < 0) {
            LOG_E("must specify a repeat >= 0\n");
            return -1;
        }
    }

    static const char *const actions[] = {"kill", "raw", "pronto", "csv"};
    const char *action = cmd_first_opt(opts, actions, std::size(actions));
    if (!action) {
        printf("Error: must specify an option\n");
        return -1;
    }
    if (action == actions[0])
        return send_kill();
    const char *pattern = cmd_opt_value(opts, action);
    if (!pattern) {
        LOG_E("must specify a pattern\n");
        return -1;
    }
    int rc;
    if (action == actions[1])
        rc = send_raw_pattern(pattern, int(ik), int(repeat));
    else if (action == actions[2])
        rc = send_pronto_pattern(pattern, int(repeat));
    else
        rc = send_csv_pattern(pattern, int(ik), int(repeat));
    return rc;
}

const cmd cmd_entry_sendir = {
    "sendir",
    sendir,
    "Send a packet over the IR transmitter",
    "usage: sendir <opts>\n"
    "  sendir --repeat=4 --pronto=0000,006D,0001,0000,0156,00AB\n"
    "  sendir --ik=23000 --repeat=10 --raw=+9000,-4500,+560\n"
    "  sendir --csv=9000,4500,560\n"
    "  sendir --csv=0,9000,4500,560",
    nullptr,
    sendir_options,
};

} // namespace

REGISTER_CMD(sendir)
