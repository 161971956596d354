// A receiver slow to answer its control transfers (vr::slow_controls).
#pragma once

namespace vr {

// Called as a control transfer starts: takes the time one takes now, at
// most timeout_ms (0: no limit). True when that ended the transfer.
bool delay_control_transfer(unsigned int timeout_ms);
// Clears the knob; the bus's lock is held (reset_all).
void forget_slow_controls();

} // namespace vr
