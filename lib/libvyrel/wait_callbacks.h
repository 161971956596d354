// The caller's callbacks during the library's waits: the wait tick, the
// progress of an upgrade or a wait with progress, and the refusal of a
// library call made from inside either.
#pragma once

#include "vyrel_driver.h"

// Sends the calling thread's waits to bar at the last percentage (0 at
// first) until progress_off.
void progress_on(p_bar bar, void *priv);
void progress_off(void);
// A p_bar for the upload while progress is on (priv is ignored): keeps the
// percentage and hands it to the caller's bar.
void progress_forward(int percent, void *priv);

// True, after logging, when func was called from inside a callback of the
// library (wait tick, progress) on this thread: such a call is refused.
bool refused_in_callback(const char *func);
