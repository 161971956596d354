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
// caller's wait: its own time-out, no wait deadline, no tick. Returns
// MODE_ENDED; MODE_GONE after logging under site that the receiver is gone
// (the request found it so: it restarts in normal, nothing is left to
// mend); or -16 after logging under site when the request failed
// otherwise: the receiver may still record or erase, and is put back to
// normal after the next exchange with it that goes through
// (record_mode_mend).
enum { MODE_ENDED = 0, MODE_GONE = 1 };
int record_mode_exit(const vy_call_site &site);
// Whether this thread's last exchange found the receiver gone: then said
// under site, and nothing is left to mend (it restarts in normal).
bool record_mode_gone(const vy_call_site &site);
// A record or erase request that failed, with rc: one that may have
// reached the receiver ends the mode (record_mode_exit). Returns rc, or
// -16 when the receiver could not be put back. A receiver found gone is
// said.
int record_request_failed(const vy_call_site &site, int rc, bool may_have_reached);
// The call's own record or erase request was taken: the receiver's mode is
// this call's from now on, whatever a failed record_mode_exit left before.
void record_mode_taken(void);

// After an exchange that went through: a receiver that a failed
// record_mode_exit left in its mode is put back to normal, unless a record
// or erase call is under way on this thread.
void record_mode_mend(void);
// The receiver was closed: nothing is left to mend.
void record_mode_forget(void);
// A record or erase call returned: a mode that a failed exit left before
// it, which the call neither took nor tried to end, is mended now.
void record_mode_call_ended(void);

// Marks a call that may put the receiver in a mode for as long as it
// lives; outermost() tells the call that no other such call encloses it.
// What a failed exit left is the call's only once it takes the mode
// (record_mode_taken) or ends it.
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
// goes on. A mode left by an earlier failed exit that the call did not
// take over is mended as it returns.
template <class F>
auto in_record_mode(const vy_call_site &site, F &&call) -> decltype(call())
{
    auto result = [&] {
        const record_mode_call marked;
        try {
            return call();
        } catch (...) {
            if (marked.outermost())
                record_mode_exit(site);
            throw;
        }
    }();
    record_mode_call_ended();
    return result;
}
