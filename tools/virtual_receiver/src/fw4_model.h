// Model of a firmware 4.x receiver behind its named commands: the record and
// erase state machine, the version-2 configuration image in memory, the log
// and the debug pipes. The application header ("h_peek") and the log text
// belong to the receiver and are reached through Fw4Context.
#pragma once

#include "virtual_receiver.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vr::detail {

struct Answer;

// What a command may use of the receiver around the model.
struct Fw4Context {
    Version version;                           // of the firmware
    uint32_t autopress_ms;                     // 0: no simulated press
    bool autopress_repeat;                     // recording presses the last stored button
    uint64_t now_us;                           // virtual clock
    std::function<uint32_t(uint32_t)> header;  // application header word at an offset
    std::string &log;                          // text "dmesg_wib" drains
};

class Fw4Model {
public:
    // Record and erase states, as "ir_state" reports them.
    enum State : uint8_t { Normal, Record, Delete, Recorded, NoSpace, Exists, NoSuchButton };

    static constexpr size_t DEFAULT_CAPACITY = 8192;

    Fw4Model();

    // Answers a named command of firmware 4.x; 254 for a command the model
    // lacks or that came after the firmware's version.
    Answer command(const std::string &name, const std::vector<uint8_t> &payload, Fw4Context &ctx);

    // A restart: the state and the pipes go, the memory stays.
    void power_on();

    // A remote button seen by the receiver (test hook and auto-press).
    void press(uint32_t hash, uint32_t te, std::string &log);

    State state() const { return state_; }
    // The image as "cfg1_size" describes it, cut at the memory's end.
    std::vector<uint8_t> image() const;
    // Writes bytes at the start of memory, nothing recomputed.
    void load(const std::vector<uint8_t> &bytes);
    bool crc_ok() const;
    bool debug_pipe(uint32_t pipe) const { return pipe < pipes_.size() && pipes_[pipe]; }
    uint32_t last_hash() const { return last_hash_; }
    // Memory size in bytes; the image is formatted anew.
    void set_capacity(size_t bytes);

    // Build texts of "versionx" (4.5 and later).
    std::string branch = "master";
    std::string dirty = "clean";

private:
    std::vector<uint8_t> mem_;
    State state_ = Normal;
    // Triple and kind of the recording in progress.
    uint8_t report_ = 0, modifier_ = 0, key_ = 0, lp_ = 0;
    Version version_;
    uint32_t last_hash_ = 0;
    uint64_t press_at_ = 0; // auto-press due; 0: none
    uint32_t presses_ = 0;  // auto-presses so far, for their hashes
    std::vector<bool> pipes_;

    uint32_t count() const;      // records the header claims, bounded by memory
    size_t image_end() const;
    uint32_t crc() const;
    void seal();                 // stores the checksum
    void format();
    void enter(State s, uint64_t now_us, uint32_t autopress_ms);
    void autopress(Fw4Context &ctx);
    State record(uint32_t hash, uint32_t te);
    State erase(uint32_t hash);
};

} // namespace vr::detail
