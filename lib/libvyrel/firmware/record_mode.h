// The record and erase modes of firmware 1.x to 4.x: how a call that put
// the receiver in one leaves it, and what the waits for their result
// report.
#pragma once

#include "call_site.h"

// Texts of the three failures a receiver reports for a record or erase:
// no space, button exists, no such button. Each generation has its own.
struct record_failure_texts {
    const char *text[3];
};
extern const record_failure_texts RECORD_FAILURES_V1; // firmware 1.x
extern const record_failure_texts RECORD_FAILURES;    // firmware 2.x-4.x

// Failure `which` (0 no space, 1 exists, 2 no such button) logged under
// site: -4, -5 or -6.
int record_failure(const vy_call_site &site, const record_failure_texts &texts, int which);

// Puts the receiver back to normal (the table's vy_set_normal) outside the
// caller's wait: its own time-out, no wait deadline, no tick. Returns 0,
// or -16 after logging under site when the request failed: the receiver
// may still record or erase, and is put back to normal after the next
// exchange with it that goes through (record_mode_mend).
int record_mode_exit(const vy_call_site &site);

// After an exchange that went through: a receiver that a failed
// record_mode_exit left in its mode is put back to normal, unless a record
// or erase call is under way on this thread.
void record_mode_mend(void);
// The receiver was closed: nothing is left to mend.
void record_mode_forget(void);

// Marks a call that may put the receiver in a mode for as long as it
// lives (the outermost one takes over whatever a failed exit left);
// outermost() tells the call that no other such call encloses it.
class record_mode_call {
public:
    record_mode_call();
    ~record_mode_call();
    record_mode_call(const record_mode_call &) = delete;
    record_mode_call &operator=(const record_mode_call &) = delete;
    bool outermost() const;
};

// Runs call (a record, erase or wait operation); a throw out of it ends
// the mode first (record_mode_exit, by the outermost such call only), then
// goes on.
template <class F>
auto in_record_mode(const vy_call_site &site, F &&call) -> decltype(call())
{
    const record_mode_call marked;
    try {
        return call();
    } catch (...) {
        if (marked.outermost())
            record_mode_exit(site);
        throw;
    }
}
