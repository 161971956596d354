// The result wait of the receivers that tell their record state when asked
// (firmware 2.x, 3.x and 4.x).
#pragma once

#include "call_site.h"

// Polls the state every 100 ms for timeout seconds (1-100, else 100): 0
// recorded; -4 no space, -5 exists, -6 no such button; -11 when the state
// fell back to normal without a result; another state as is. The limit
// covers the state reads' reply waits too: once it has passed, -17 with the
// receiver put back to normal, within the limit and the closing request's
// own time-out. A state read that fails puts it back to normal too and
// returns its failure. Either gives -16 instead when the receiver could
// not be put back to normal, unless the closing request found it gone
// (said; the call's own result stays). Lines are logged under site.
int record_wait(const vy_call_site &site, int timeout);
