// Firmware 4.2: IR transmission (32-byte commands) and the self-test.
#include "firmware.h"

#include <stdlib.h>

#include <wib/config_image.h>

#include "config_transfer.h"
#include "fw4_transmit.h"
#include "logging.h"

static int _vy_transmit_raw(uint16_t *buf, uint16_t len, uint16_t ik, uint8_t repeat)
{
    static const ir_tx_gen gen = {32, 20, false};
    return vy_ir_transmit(__func__, gen, buf, len, vy_ik_to_us(__func__, ik), repeat);
}

enum { TEST_PREFIX = 33, TEST_MAX = 42, TEST_IK = 40000, TEST_WAIT_S = 1 };

// The self-test patterns: a shared prefix, each own tail, and the hash the
// receiver gives the pattern.
static const uint16_t test_prefix[TEST_PREFIX] = {
    0,   4900, 4900, 840, 1680, 840, 1680, 840, 1680, 840, 840, 840, 1680, 840, 1680, 840, 1680,
    840, 6580, 840,  840, 840,  840, 840,  840, 840,  1680, 840, 840, 840, 840, 840, 840};

struct unit_pattern {
    const char *name;
    uint16_t tail[TEST_MAX - TEST_PREFIX];
    uint16_t tail_len;
    uint32_t hash;
};

static const unit_pattern unit_patterns[] = {
    {"test0", {1680, 840, 840, 840, 840, 840, 840}, 7, 0x880AE241},
    {"test1", {1680, 1680, 1680, 1680, 840}, 5, 0x1761D726},
    {"test2", {840, 840, 840, 840, 840, 840, 840, 840, 840}, 9, 0xE5B3988E},
};

// Records one pattern by sending it: the wait's result.
static int record_pattern(const unit_pattern &p)
{
    uint16_t seq[TEST_MAX];
    for (int i = 0; i < TEST_PREFIX; i++)
        seq[i] = test_prefix[i];
    for (int i = 0; i < p.tail_len; i++)
        seq[TEST_PREFIX + i] = p.tail[i];
    vy_set_record_api(0, 0, 0, DONT_WAIT);
    vy_transmit_raw(seq, (uint16_t)(TEST_PREFIX + p.tail_len), TEST_IK, 1);
    return vy_set_interrupt(TEST_WAIT_S);
}

// Whether one of the image's records carries hash.
static bool _vy_search_config(const uint8_t *config, size_t len, uint32_t hash)
{
    const size_t n = wib::config_records_in(len, wib::read_header(config).size);
    for (size_t i = 0; i < n; i++) {
        const uint8_t *rec = config + wib::CONFIG_RECORDS_OFFSET + i * sizeof(ir_pattern_t);
        if (wib::read_pattern(rec).hash == hash)
            return true;
    }
    return false;
}

// Records the three patterns through the receiver's own transmitter, then
// looks for their hashes in its image. 0 or -1.
static int _vy_unit_test(void)
{
    for (const unit_pattern &p : unit_patterns) {
        if (record_pattern(p) != 0) {
            if (&p == unit_patterns)
                LOG_E("error recording test0\n");
            else
                LOG_E("error recording\n");
            return -1;
        }
    }
    uint8_t *config = nullptr;
    int len = get_config(&config, 32, 0);
    if (len < 0) {
        LOG_E("couldn't get config\n");
        return -1;
    }
    int rc = 0;
    for (const unit_pattern &p : unit_patterns) {
        if (!_vy_search_config(config, (size_t)len, p.hash)) {
            LOG_E("can't find hash: %s\n", p.name);
            rc = -1;
            break;
        }
    }
    free(config);
    return rc;
}

vy_iface_t *vy_fw_ver4p2_init(void)
{
    vy_iface_t *iface = vy_fw_ver4p1_init();
    if (!iface)
        return nullptr;
    iface->vy_transmit_raw = _vy_transmit_raw;
    iface->vy_unit_test = _vy_unit_test;
    return iface;
}
