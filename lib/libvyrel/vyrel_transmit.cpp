// Raw and Pronto transmission, and the product variant.
#include <string.h>

#include "dispatch_rule.h"
#include "firmware/vendor_requests.h"
#include "pronto.h"
#include "timelib.h"
#include "vyrel_driver.h"
#include "wait_callbacks.h"
#include "wait_tick.h"

static const uint64_t IK_MAX = 65535;   // the inter-key delay travels in 16 bits

enum {
    RAW_MAX = 256,            // entries the member takes
    PART_MAX = RAW_MAX - 1,   // durations of one part after the leading 0
    PRODUCT_ORDINARY = 2,
    PRODUCT_KESTLE = 3,
    SETTINGS_BYTE = 3,
    GAP_POLLED_US = 2000,     // the end of a gap that is polled, not slept
    STILL_READS = 1000,       // a real clock moves within this many reads
};

int vy_transmit_raw(uint16_t *buf, uint16_t len, uint16_t ik, uint8_t repeat)
{
    if (len > RAW_MAX) {
        LOG_E("buf size is too large\n");
        return -1;
    }
    int rc = 0;
    auto member = vy_dispatch::member_of(VY_CALL_SITE, vy_dispatch::RULE, &vy_iface_t::vy_transmit_raw, &rc);
    if (!member)
        return rc;
    // Odd: the sequence lacks its leading 0 and must not start with one.
    // Even: it carries the leading 0.
    bool odd = len % 2 == 1;
    if (!buf || len == 0 || (odd ? buf[0] == 0 : buf[0] != 0)) {
        LOG_E("Invalid ir signal\n");
        return -1;
    }
    if (!odd)
        return member(buf, len, ik, repeat);
    uint16_t seq[RAW_MAX] = {0};
    memcpy(seq + 1, buf, len * sizeof *buf);
    return member(seq, (uint16_t)(len + 1), ik, repeat);
}

// Sends count durations with a leading 0 and the gap after them.
static int sendRaw(const uint16_t *durations, int count, uint32_t gap_ms)
{
    if (count < 0 || count > PART_MAX) {
        LOG_E("too many durations: %d\n", count);
        return -1;
    }
    uint16_t seq[RAW_MAX] = {0};
    memcpy(seq + 1, durations, count * sizeof *durations);
    uint64_t gap_us = (uint64_t)gap_ms * 1000u;
    uint16_t ik = (uint16_t)(gap_us > IK_MAX ? IK_MAX : gap_us);
    int rc = vy_transmit_raw(seq, (uint16_t)(count + 1), ik, 1);
    if (rc < 0)
        return rc;
    for (int i = 0; i <= count; i++) {
        if (i)
            LOG_D(", ");
        if (i % 2 == 0)
            LOG_D("+");
        else
            LOG_D("-");
        LOG_D("%i", seq[i]);
    }
    LOG_D("\n");
    LOG_D("-%d\n", (int)gap_us);
    return 0;
}

// Waits until `us` have passed since start. A sleep may overshoot under
// load, so it ends shortly before the gap does and the clock is polled for
// the rest. A clock that stands still while polled moves only by sleeping
// (a virtual one): the rest is then slept. The sleeps tick like every wait.
static void wait_gap(struct timeval start, uint64_t us)
{
    const uint64_t elapsed = time_elapsed_us(start);
    if (elapsed + GAP_POLLED_US < us)
        time_wait_us(us - elapsed - GAP_POLLED_US);
    uint64_t last = time_elapsed_us(start);
    int still = 0;
    while (last < us) {
        const uint64_t now = time_elapsed_us(start);
        if (now != last) {
            last = now;
            still = 0;
        } else if (++still == STILL_READS) {
            time_wait_us(us - now);
            last = time_elapsed_us(start);
            still = 0;
        }
    }
}

// Sends one part, then waits out its gap from the moment the part was sent.
static int send_part(const uint16_t *durations, uint32_t count, uint32_t gap_ms)
{
    int rc = sendRaw(durations, (int)count, gap_ms);
    struct timeval sent;
    time_start(&sent);
    wait_gap(sent, (uint64_t)gap_ms * 1000u);
    return rc;
}

static int refuse(const char *reason)
{
    LOG_AS(1, "[E]", "vyrel_send_pronto", "Pronto Hex is invalid, %s\n", reason);
    return -1;
}

int vyrel_send_pronto(uint16_t *buf, uint32_t length, uint8_t rep)
{
    if (refused_in_callback(VY_CALL_SITE))
        return -19;
    pronto_info_t info;
    int rc = pronto_info(buf, length, &info);
    if (rc == PRONTO_ERR_TYPE)
        return -1;
    if (rc == PRONTO_ERR_SIZE)
        return refuse("invalid size");
    if (rc == PRONTO_ERR_FREQUENCY)
        return refuse("invalid frequency");
    LOG_D("sendPronto intros: %d\n", (int)info.intro_len);
    LOG_D("repeats= %d\n", (int)info.repeat_len);
    LOG_D("khz= %d\n", info.khz);
    rc = pronto_check(buf, length, &info);
    if (rc == PRONTO_ERR_SIZE)
        return refuse("invalid size");
    if (rc == PRONTO_ERR_EMPTY)
        return refuse("no pairs");
    if (rc == PRONTO_ERR_DURATION)
        return refuse("duration too long");

    uint16_t intro[PART_MAX], repeat[PART_MAX];
    uint32_t intro_count, intro_gap, repeat_count, repeat_gap;
    if (pronto_part(buf, &info, 0, intro, PART_MAX, &intro_count, &intro_gap) != PRONTO_OK ||
        pronto_part(buf, &info, 1, repeat, PART_MAX, &repeat_count, &repeat_gap) != PRONTO_OK)
        return refuse("too many pairs");

    int first_failure = 0;
    auto send = [&](const uint16_t *durations, uint32_t count, uint32_t gap_ms) {
        int result = send_part(durations, count, gap_ms);
        if (result < 0 && first_failure == 0)
            first_failure = result;
    };
    if (info.intro_len > 1)
        send(intro, intro_count, intro_gap);
    for (int i = 0; i < rep; i++) {
        if (info.repeat_len)
            send(repeat, repeat_count, repeat_gap);
        else
            send(intro, intro_count, intro_gap);
    }
    return first_failure;
}

// The settings memory of the libusb generations, where the variant field
// lives; other tables have none.
static bool has_settings_memory(const vy_iface_t *t)
{
    return t->vy_eeprom_peek == vy_ver2_eeprom_peek;
}

// Sets the variant field (bits 1 and 2 of settings byte 3) to 2.
static int vy_set_product_kestle(void)
{
    int value = vy_eeprom_peek(SETTINGS_BYTE);
    if (value < 0) {
        LOG_E("Error reading byte\n");
        return value;
    }
    int rc = vy_eeprom_poke(SETTINGS_BYTE, (uint16_t)((value & 0xFFF9) | 4));
    if (rc < 0) {
        LOG_E("failed to update settings\n");
        return rc;
    }
    return 0;
}

int vy_initialize_product(int product)
{
    if (refused_in_callback(VY_CALL_SITE))
        return -19;
    if (!vy_driver.iface) {
        LOG_D("pointer to handle is invalid\n");
        return -19;
    }
    if (product == PRODUCT_ORDINARY)
        return 0;
    if (product == PRODUCT_KESTLE) {
        if (!has_settings_memory(vy_driver.iface)) {
            LOG_D("invalid operation for this device or version\n");
            return -EWRONGDEV;
        }
        return vy_set_product_kestle();
    }
    LOG_E("Unknown Product ID\n");
    return -1;
}
