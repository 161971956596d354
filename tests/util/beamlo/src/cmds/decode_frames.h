// Frames for the tests of decode, as the receiver reports them: mark-first
// durations without the gap that follows the frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Frame = std::vector<uint16_t>;

// NEC frame of the bytes 04 FB 08 F7 (address 0x04, command 0x08): 67
// durations.
Frame nec_frame();
// NEC repeat frame: 3 durations.
Frame nec_repeat_frame();
// A mix of protocols (NEC and its repeat, Sony, JVC, Denon, RCA, Kaseikyo,
// Nokia, RC5, noise), every frame at most 99 durations of at most 14000 us.
std::vector<Frame> mixed_frames();

// The frame as `listen -c` prints it: "9045,4456,610".
std::string comma_line(const Frame &f);
