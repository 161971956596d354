// Control interface of the virtual receiver's IR side: raw IR frames on
// report 7 of interface 2, the transmitter ("irtranset", "irtransraw",
// "irtranskil") and the wake settings ("moget", "moset", "mosetlen",
// "mowakesig"). Same rules as virtual_receiver.h.
#pragma once

#include <cstdint>
#include <vector>

namespace vr {

// Report 7 as the receiver sends a frame: a first report (bytes 1-2 zero,
// the elapsed value at bytes 3-4, up to 30 durations from byte 5), then
// continuations (byte 1 non-zero, up to 31 durations from byte 2), the
// frame ended by a 0 duration. 65 bytes each, little-endian.
std::vector<std::vector<uint8_t>> ir_frame_reports(const std::vector<uint16_t> &durations,
                                                   uint16_t elapsed);
// Queues a frame's reports on interface 2. The receiver sends frames only
// while "usb_if" has its report stream on: false (nothing queued) otherwise.
bool queue_ir_frame(int id, const std::vector<uint16_t> &durations, uint16_t elapsed = 0);

// One pattern announced by "irtranset" and its "irtransraw" chunks.
struct Transmission {
    int16_t len = 0;     // durations announced
    uint16_t ik = 0;     // inter-key delay as sent
    uint8_t repeat = 0;
    std::vector<uint16_t> durations; // received so far
    int chunks = 0;
    bool complete = false; // all announced durations arrived
    bool killed = false;   // stopped by "irtranskil" before that
};
std::vector<Transmission> transmissions(int id);
int transmit_kills(int id);
// A busy transmitter answers "irtranset" with 0 and takes no pattern.
void set_transmitter_busy(int id, bool busy);

struct WakeSettings {
    uint32_t enable = 0;
    uint8_t high = 0;
    uint8_t low = 0;
    uint16_t signal_len = 0;        // durations announced by "mosetlen"
    std::vector<uint16_t> signal;   // received by "mowakesig"
};
WakeSettings wake_settings(int id);

} // namespace vr
