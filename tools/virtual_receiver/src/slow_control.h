// A receiver slow to answer its control transfers (vr::slow_controls).
#pragma once

namespace vr {

// Called as a control transfer starts: takes the time one takes now.
void delay_control_transfer();
// Clears the knob; the bus's lock is held (reset_all).
void forget_slow_controls();

} // namespace vr
