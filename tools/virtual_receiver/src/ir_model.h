// The receiver's IR side: transmitter and wake settings (named commands of
// firmware 4.2 and later). Raw IR frames need no state here: tests queue
// their reports (ir_control.cpp).
#pragma once

#include "virtual_receiver.h"
#include "virtual_receiver_ir.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vr::detail {

struct Answer;

struct IrModel {
    bool busy = false;
    std::vector<Transmission> sent;
    size_t pattern_bytes_left = 0; // of the last announced pattern
    int kills = 0;
    WakeSettings wake;
    size_t wake_bytes_left = 0;
    bool completed = false; // the last "irtransraw" completed its pattern

    // The hash the receiver's decoder gives a pattern it sees: the self-test
    // patterns get their known hashes, any other an FNV-1a of its durations.
    static uint32_t pattern_hash(const std::vector<uint16_t> &durations);

    // Answers an IR command of a firmware of that version; false when
    // `name` is none of them there.
    bool command(const Version &version, const std::string &name, const std::vector<uint8_t> &payload,
                 Answer &a);
};

} // namespace vr::detail
