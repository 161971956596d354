// The caller's callbacks during the library's waits: the wait tick, the
// progress of an upgrade or a wait with progress, and the refusal of a
// library call made from inside either.
#pragma once

#include "call_site.h"
#include "vyrel_driver.h"

// Sends the calling thread's waits to bar at the last percentage (0 at
// first) for as long as it lives; the callbacks before it are restored on
// every way out (a callback that throws included).
class progress_scope {
public:
    progress_scope(p_bar bar, void *priv);
    ~progress_scope();
    progress_scope(const progress_scope &) = delete;
    progress_scope &operator=(const progress_scope &) = delete;

private:
    p_bar outer_bar_;
    void *outer_priv_;
    int outer_percent_;
};
// A p_bar for the upload while progress is on (priv is ignored): keeps the
// percentage and hands it to the caller's bar.
void progress_forward(int percent, void *priv);

// True, after logging under site, when the call made there comes from
// inside a callback of the library (wait tick, progress) on this thread:
// such a call is refused.
bool refused_in_callback(const vy_call_site &site);
