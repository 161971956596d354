// Version gates of the receiver's commands. Whole versions compare, so a
// firmware 5.0 has every command of 4.x.
#pragma once

#include "virtual_receiver.h"

namespace vr::detail {

inline bool at_least(const Version &v, uint16_t major, uint16_t minor)
{
    return v.major > major || (v.major == major && v.minor >= minor);
}

// Firmware 4.x commands are gated by the minor version that added them.
constexpr uint16_t FW4_MAJOR = 4;

} // namespace vr::detail
