/*
 * Answers the named IR commands of a receiver and records what the host sent with them. A command
 * is looked up by name and firmware version, then one switch fills the Answer and updates the
 * model. Patterns and wake signals both arrive in two steps: a first command announces a length,
 * which sets a count of bytes still expected, and chunk commands then count it down while
 * appending durations. A chunk that comes when the count is 0 fails, so the announcement must come
 * first.
 */
#include "ir_model.h"

#include "receiver.h"
#include "version_gate.h"

#include <wib/ir_transmit.h>

#include <algorithm>

namespace vr::detail {

namespace {

// Counted in durations, not bytes: 256 is accepted, 257 fails.
constexpr int16_t MAX_PATTERN = 256;

enum class IrCmd { Set, Raw, Kill, MoGet, MoSet, MoSetLen, MoWakeSig };

struct IrRow {
    const char *name;
    uint16_t since_minor; // of firmware 4.x
    IrCmd cmd;
};

const IrRow kIrCommands[] = {
    {"irtranset", 2, IrCmd::Set},      {"irtransraw", 2, IrCmd::Raw},
    {"irtranskil", 8, IrCmd::Kill},    {"moget", 8, IrCmd::MoGet},
    {"moset", 8, IrCmd::MoSet},        {"mosetlen", 8, IrCmd::MoSetLen},
    {"mowakesig", 8, IrCmd::MoWakeSig},
};

// Takes the next chunk of an announced run of durations from the start of
// the payload; false when none is expected.
bool take_chunk(const std::vector<uint8_t> &payload, size_t &bytes_left,
                std::vector<uint16_t> &into)
{
    // Also refuses chunks after a run is complete, until a new length is announced.
    if (bytes_left == 0)
        return false;
    // Bytes beyond the announced run are ignored: with 6 bytes left, at most three durations are
    // taken however long the payload is.
    const size_t n = std::min({bytes_left, size_t(IR_CHUNK_BYTES), payload.size()});
    for (size_t i = 0; i + 1 < n; i += 2)
        into.push_back(wib::get_le16(&payload[i]));
    bytes_left -= n;
    return true;
}

// The self-test patterns, each with a leading 0, and their hashes.
std::vector<uint16_t> self_test_pattern(const std::vector<uint16_t> &tail)
{
    // The 33 values shared by the patterns; tails of 7, 5 and 9 values make them 40, 38 and 42
    // long.
    std::vector<uint16_t> p = {0,    4900, 4900, 840, 1680, 840, 1680, 840, 1680, 840, 840,
                               840,  1680, 840,  1680, 840, 1680, 840, 6580, 840, 840, 840,
                               840,  840,  840,  840,  1680, 840, 840,  840, 840, 840, 840};
    p.insert(p.end(), tail.begin(), tail.end());
    return p;
}

struct KnownHash {
    std::vector<uint16_t> pattern;
    uint32_t hash;
};

const std::vector<KnownHash> &known_hashes()
{
    static const std::vector<KnownHash> known = {
        {self_test_pattern({1680, 840, 840, 840, 840, 840, 840}), 0x880AE241},
        {self_test_pattern({1680, 1680, 1680, 1680, 840}), 0x1761D726},
        {self_test_pattern(std::vector<uint16_t>(9, 840)), 0xE5B3988E},
    };
    return known;
}

} // namespace

uint32_t IrModel::pattern_hash(const std::vector<uint16_t> &durations)
{
    // The whole pattern must be equal, the leading 0 included; one differing duration falls
    // through to the computed hash.
    for (const KnownHash &k : known_hashes())
        if (k.pattern == durations)
            return k.hash;
    uint32_t h = 2166136261u;
    // Each duration is hashed low byte first: 9045 (0x2355) feeds 0x55, then 0x23.
    for (uint16_t d : durations)
        for (int i = 0; i < 2; i++)
            h = (h ^ uint8_t(d >> (8 * i))) * 16777619u;
    return h;
}

// True means the name was recognised, even when the command itself failed; failure is told by
// a.status.
bool IrModel::command(const Version &version, const std::string &name,
                      const std::vector<uint8_t> &payload, Answer &a)
{
    const IrRow *row = nullptr;
    for (const IrRow &r : kIrCommands)
        if (name == r.name && at_least(version, FW4_MAJOR, r.since_minor))
            row = &r;
    if (!row)
        return false;
    a = Answer{};
    // Cleared by each recognised command, so it is true only directly after the chunk that
    // finished a pattern.
    completed = false;
    switch (row->cmd) {
    case IrCmd::Set: {
        ir_tran_set_t set;
        ir_tran_set_read(payload.data(), &set);
        const int16_t len = set.len;
        if (len < 0 || len > MAX_PATTERN) {
            a.status = STATUS_FAILED;
            return true;
        }
        // Reply: i16, 0 while a transmission is still running.
        a.payload = {uint8_t(busy ? 0 : 1), 0};
        // A refused announcement leaves the list and the byte count as they were.
        if (busy)
            return true;
        Transmission t;
        t.len = len;
        t.ik = set.ik;
        t.repeat = set.repeat;
        // An empty pattern expects no chunk, so it is complete at once.
        t.complete = len == 0;
        sent.push_back(t);
        // Replaces the count of an unfinished earlier pattern, which stays in the list as
        // incomplete. A length of 67 expects 134 bytes.
        pattern_bytes_left = size_t(len) * 2;
        return true;
    }
    case IrCmd::Raw:
        // Without an announced pattern (none yet, or refused while busy).
        if (sent.empty() || !take_chunk(payload, pattern_bytes_left, sent.back().durations)) {
            a.status = STATUS_FAILED;
            return true;
        }
        sent.back().chunks++;
        sent.back().complete = completed = pattern_bytes_left == 0;
        return true;
    case IrCmd::Kill:
        kills++;
        // Only a pattern still waiting for chunks is marked killed; dropping its count makes later
        // chunks fail. The kill itself is counted either way.
        if (pattern_bytes_left) {
            sent.back().killed = true;
            pattern_bytes_left = 0;
        }
        busy = false;
        return true;
    case IrCmd::MoGet: {
        mo_settings_t mo{};
        mo.enable = wake.enable;
        mo.high_add = wake.high;
        mo.low_add = wake.low;
        a.payload.assign(MO_SETTINGS_SIZE, 0);
        mo_settings_write(&mo, a.payload.data());
        return true;
    }
    case IrCmd::MoSet: {
        mo_settings_t mo;
        mo_settings_read(payload.data(), &mo);
        wake.enable = mo.enable;
        wake.high = mo.high_add;
        wake.low = mo.low_add;
        return true;
    }
    case IrCmd::MoSetLen:
        wake.signal_len = wib::get_le16(&payload[0]);
        // A new length discards the signal received so far, so chunks of two signals never mix.
        wake.signal.clear();
        wake_bytes_left = size_t(wake.signal_len) * 2;
        return true;
    case IrCmd::MoWakeSig:
        if (!take_chunk(payload, wake_bytes_left, wake.signal))
            a.status = STATUS_FAILED;
        return true;
    }
    return true;
}

} // namespace vr::detail
