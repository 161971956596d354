/*
 * Answers the named commands of a 4.x receiver from one byte vector that holds the configuration
 * image. A record or delete command only arms a state; a later press, from a test or the
 * auto-press, edits the image and leaves a result state that ignores further presses until a
 * command changes it. There is no timer: a due auto-press takes effect when the next command
 * arrives. Recording, erasing and formatting reseal the checksum, while load(), cfg1_poke and
 * cfg1_write change bytes without it, so crc_ok() can be false until updatecrc.
 */
#include "fw4_model.h"

#include "receiver.h"
#include "version_gate.h"

#include <wib/fw4.h>
#include <wib/fw4_info.h>

#include <algorithm>
#include <cstdio>

namespace vr::detail {

namespace {

// A read past the end gives 0xFFFFFFFF, which the address checks in command() refuse, so a payload
// too short for its address ends in a failed status.
uint32_t le32(const std::vector<uint8_t> &b, size_t at)
{
    return at + 4 <= b.size() ? wib::get_le32(&b[at]) : 0xFFFFFFFF;
}

// Image layout: header {magic, u16 major, u16 minor, u32 count, u32 crc},
// settings {rom_table, timing, general}, then 16-byte records.
constexpr uint32_t MAGIC = 0xDEADBEEF;
constexpr size_t AT_COUNT = 8, AT_CRC = 12, AT_SETTINGS = 16, AT_RECORDS = 28, RECORD = 16;
constexpr uint32_t DEFAULT_ROM_TABLES = 0x1F, DEFAULT_TIMING = 15;
constexpr uint8_t KEY_REPORT2 = 0x66, KEY_REPORT3 = 0x67, KEY_REPORT4 = 0x68;
constexpr uint32_t PIPES = 33;
constexpr uint32_t HEADER_SIZE = 256;
constexpr uint32_t AUTOPRESS_HASH = 0x5A000000;
constexpr uint32_t AUTOPRESS_TE = 40;

enum class Op {
    State, Clear, Record, RecordMacro, RecordLong, RecordToggle, Delete, Format, Log,
    Peek, Poke, Size, Read, Write, UpdateCrc, DebugPipe, HeaderPeek, VersionX, IrHistory
};

struct Row {
    const char *name;
    uint16_t since_minor; // of firmware 4.x
    Op op;
};

// A row counts only from its minor version on: at 4.3 cfg1_write is found, while record_m, which
// needs 4.4, is answered as unknown.
const Row kRows[] = {
    {"ir_state", 0, Op::State},       {"clearstate", 0, Op::Clear},
    {"record", 0, Op::Record},        {"delete", 0, Op::Delete},
    {"format", 0, Op::Format},        {"dmesg_wib", 0, Op::Log},
    {"cfg1_peek", 0, Op::Peek},       {"cfg1_poke", 0, Op::Poke},
    {"cfg1_size", 0, Op::Size},       {"cfg1_read", 0, Op::Read},
    {"updatecrc", 0, Op::UpdateCrc},  {"debug_pipe", 0, Op::DebugPipe},
    {"h_peek", 0, Op::HeaderPeek},    {"cfg1_write", 3, Op::Write},
    {"record_m", 4, Op::RecordMacro}, {"record_lp", 4, Op::RecordLong},
    {"record_t", 6, Op::RecordToggle}, {"versionx", 5, Op::VersionX},
    {"irhist", 5, Op::IrHistory},
};

Answer failed()
{
    Answer a;
    a.status = STATUS_FAILED;
    return a;
}

} // namespace

Fw4Model::Fw4Model() : mem_(DEFAULT_CAPACITY, 0xFF), pipes_(PIPES, false)
{
    wib::put_le32(&mem_[AT_SETTINGS], DEFAULT_ROM_TABLES);
    wib::put_le32(&mem_[AT_SETTINGS + 4], DEFAULT_TIMING);
    wib::put_le32(&mem_[AT_SETTINGS + 8], 0);
    format();
}

// After load() or a poke the header can claim any count, so it is capped by the records that fit:
// with 8192 bytes, (8192 - 28) / 16 gives 510.
uint32_t Fw4Model::count() const
{
    const uint32_t claimed = le32(mem_, AT_COUNT);
    const size_t room = (mem_.size() - AT_RECORDS) / RECORD;
    return uint32_t(std::min<size_t>(claimed, room));
}

size_t Fw4Model::image_end() const
{
    return AT_RECORDS + RECORD * count();
}

// Covers the settings and the records up to image_end(). Magic and format version lie outside it,
// and the count matters only through the length it sets.
uint32_t Fw4Model::crc() const
{
    return receiver_crc(&mem_[AT_SETTINGS], image_end() - AT_SETTINGS);
}

void Fw4Model::seal()
{
    wib::put_le32(&mem_[AT_CRC], crc());
}

bool Fw4Model::crc_ok() const
{
    return le32(mem_, 0) == MAGIC && le32(mem_, AT_CRC) == crc();
}

// An empty valid image; the settings stay.
void Fw4Model::format()
{
    std::fill(mem_.begin() + AT_RECORDS, mem_.end(), 0xFF);
    wib::put_le32(&mem_[0], MAGIC);
    mem_[4] = 1; // format 1.0
    mem_[5] = 0;
    mem_[6] = 0;
    mem_[7] = 0;
    wib::put_le32(&mem_[AT_COUNT], 0);
    seal();
}

void Fw4Model::set_capacity(size_t bytes)
{
    mem_.resize(std::max<size_t>(bytes, AT_RECORDS), 0xFF);
    format();
}

std::vector<uint8_t> Fw4Model::image() const
{
    return std::vector<uint8_t>(mem_.begin(), mem_.begin() + long(image_end()));
}

void Fw4Model::load(const std::vector<uint8_t> &bytes)
{
    std::copy_n(bytes.begin(), std::min(bytes.size(), mem_.size()), mem_.begin());
}

void Fw4Model::power_on()
{
    state_ = Normal;
    press_at_ = 0;
    pipes_.assign(PIPES, false);
}

// Only Record and Delete arm the auto-press; entering another state cancels a pending one. Entered
// at 1000000 us with 200 ms, it falls due at 1200000 us.
void Fw4Model::enter(State s, uint64_t now_us, uint32_t autopress_ms)
{
    state_ = s;
    press_at_ = autopress_ms && (s == Record || s == Delete) ? now_us + autopress_ms * 1000ull : 0;
}

// A due auto-press records a new button (or, repeating, the last one stored
// again), or erases the last one stored.
void Fw4Model::autopress(Fw4Context &ctx)
{
    if (!press_at_ || ctx.now_us < press_at_)
        return;
    press_at_ = 0;
    const uint32_t n = count();
    uint32_t hash = AUTOPRESS_HASH + ++presses_;
    // The last stored hash lets an erase succeed and makes a repeated recording end in Exists.
    // With no records the fresh hash is used, 0x5A000001 the first time, so an erase then ends in
    // NoSuchButton.
    if ((state_ == Delete || ctx.autopress_repeat) && n)
        hash = le32(mem_, AT_RECORDS + RECORD * (n - 1));
    press(hash, AUTOPRESS_TE, ctx.log);
}

// The duplicate search comes before the space check, so a known button on a full memory reports
// Exists, not NoSpace.
Fw4Model::State Fw4Model::record(uint32_t hash, uint32_t te)
{
    const uint32_t n = count();
    for (uint32_t i = 0; i < n; ++i)
        if (le32(mem_, AT_RECORDS + RECORD * i) == hash)
            return Exists;
    // With 8192 bytes and 510 records stored, the next would start at 8188 and end at 8204, past
    // the memory, so it is refused.
    const size_t at = AT_RECORDS + RECORD * n;
    if (at + RECORD > mem_.size())
        return NoSpace;
    wib::put_le32(&mem_[at], hash);
    wib::put_le32(&mem_[at + 4], te);
    wib::put_le32(&mem_[at + 8], 0);
    mem_[at + 12] = lp_;
    mem_[at + 13] = report_;
    mem_[at + 14] = modifier_;
    // Before 4.9 a report 2-4 record keeps its usage in the modifier only.
    mem_[at + 15] = report_ != 1 && !at_least(version_, FW4_MAJOR, 9) ? 0 : key_;
    // The count must rise before seal(), because the length the checksum covers follows from
    // count().
    wib::put_le32(&mem_[AT_COUNT], n + 1);
    seal();
    return Recorded;
}

Fw4Model::State Fw4Model::erase(uint32_t hash)
{
    const uint32_t n = count();
    for (uint32_t i = 0; i < n; ++i) {
        const size_t at = AT_RECORDS + RECORD * i;
        if (le32(mem_, at) != hash)
            continue;
        // Later records slide down one slot, which keeps their order without a gap, and the freed
        // last slot returns to 0xFF. Erasing the second of three moves bytes 60-75 to 44 and then
        // clears 60-75.
        const size_t end = image_end();
        std::copy(mem_.begin() + long(at + RECORD), mem_.begin() + long(end), mem_.begin() + long(at));
        std::fill(mem_.begin() + long(end - RECORD), mem_.begin() + long(end), 0xFF);
        wib::put_le32(&mem_[AT_COUNT], n - 1);
        seal();
        return Recorded;
    }
    return NoSuchButton;
}

void Fw4Model::press(uint32_t hash, uint32_t te, std::string &log)
{
    switch (state_) {
    case Record:
        state_ = record(hash, te);
        break;
    case Delete:
        state_ = erase(hash);
        break;
    case Normal:
        last_hash_ = hash;
        if (pipes_[0]) {
            char line[48];
            snprintf(line, sizeof line, "ir: hash 0x%08X te %u\n", hash, te);
            log += line;
        }
        break;
    default: // a result waits to be cleared
        break;
    }
    // A press from a test also uses up a pending auto-press, so one recording does not get two.
    press_at_ = 0;
}

Answer Fw4Model::command(const std::string &name, const std::vector<uint8_t> &payload,
                         Fw4Context &ctx)
{
    // Set before the auto-press, which may record at once and lets record() choose the layout by
    // version. The auto-press in turn precedes the dispatch, so ir_state already reports its
    // result.
    version_ = ctx.version;
    autopress(ctx);
    const Row *row = nullptr;
    for (const Row &r : kRows)
        if (name == r.name && at_least(ctx.version, FW4_MAJOR, r.since_minor))
            row = &r;
    Answer a;
    if (!row) {
        a.status = STATUS_UNKNOWN;
        return a;
    }
    const uint32_t addr = le32(payload, 0);
    const size_t room = payload.size();
    switch (row->op) {
    case Op::State:
        a.payload = {uint8_t(state_)};
        return a;
    case Op::Clear:
        enter(Normal, ctx.now_us, 0);
        return a;
    case Op::Record:
    case Op::RecordMacro:
    case Op::RecordLong:
    case Op::RecordToggle:
        report_ = payload[0];
        modifier_ = payload[1];
        key_ = payload[2];
        lp_ = row->op == Op::RecordLong;
        enter(Record, ctx.now_us, ctx.autopress_ms);
        return a;
    case Op::Delete:
        enter(Delete, ctx.now_us, ctx.autopress_ms);
        return a;
    case Op::Format:
        format();
        return a;
    case Op::Log: {
        // One call takes at most as many bytes as the request's payload holds and removes them, so
        // repeated calls drain the log and an empty answer marks its end.
        const size_t n = std::min(ctx.log.size(), room);
        a.payload.assign(ctx.log.begin(), ctx.log.begin() + long(n));
        ctx.log.erase(0, n);
        return a;
    }
    case Op::Peek:
        if (addr >= mem_.size())
            return failed();
        a.payload = {mem_[addr]};
        return a;
    case Op::Poke:
        if (addr >= mem_.size())
            return failed();
        mem_[addr] = payload[4];
        return a;
    case Op::Size:
        a.payload.assign(4, 0);
        // Uses the count as stored, without the cap of count(), so the size can exceed the memory
        // when the header does not match it.
        wib::put_le32(&a.payload[0], uint32_t(AT_RECORDS + RECORD * le32(mem_, AT_COUNT)));
        return a;
    case Op::Read: {
        // The answer may be no longer than the request's payload. Addresses past the end read as
        // 0xFF instead of failing, and the 64-bit sum keeps addr + i from wrapping back into
        // memory.
        const uint32_t len = le32(payload, 4);
        if (len > room)
            return failed();
        a.payload.assign(len, 0xFF);
        for (uint32_t i = 0; i < len && uint64_t(addr) + i < mem_.size(); ++i)
            a.payload[i] = mem_[addr + i];
        return a;
    }
    case Op::Write: {
        const uint8_t len = payload[4];
        if (len > room - sizeof(cfg1_write_head_t) || uint64_t(addr) + len > mem_.size())
            return failed();
        std::copy_n(payload.begin() + sizeof(cfg1_write_head_t), len, mem_.begin() + addr);
        return a;
    }
    case Op::UpdateCrc:
        seal();
        return a;
    case Op::DebugPipe: {
        const uint8_t cmd = payload[0];
        const uint32_t pipe = le32(payload, 1);
        if (pipe >= PIPES || cmd > 2)
            return failed();
        // A cmd of 0 only asks, 1 switches the pipe on and 2 switches it off; the answer is the
        // state afterwards.
        if (cmd)
            pipes_[pipe] = cmd == 1;
        a.payload = {uint8_t(pipes_[pipe])};
        return a;
    }
    case Op::VersionX: {
        // Each text is cut to its field; a 13-character one fills it unterminated.
        const size_t field = VERSIONX_TEXT_SIZE;
        a.payload.assign(VERSIONX_SIZE, 0);
        std::copy_n(branch.begin(), std::min(branch.size(), field), a.payload.begin());
        std::copy_n(dirty.begin(), std::min(dirty.size(), field), a.payload.begin() + long(field));
        return a;
    }
    case Op::IrHistory:
        a.payload.assign(4, 0);
        wib::put_le32(&a.payload[0], last_hash_);
        return a;
    case Op::HeaderPeek:
        if (addr % 4 || addr >= HEADER_SIZE)
            return failed();
        a.payload.assign(8, 0);
        wib::put_le32(&a.payload[0], addr);
        wib::put_le32(&a.payload[4], ctx.header(addr));
        return a;
    }
    return a;
}

} // namespace vr::detail
