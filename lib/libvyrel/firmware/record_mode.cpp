#include "record_mode.h"

#include <atomic>

#include "driver_state.h"
#include "transport.h"
#include "wait_tick.h"

const record_failure_texts RECORD_FAILURES_V1 = {
    {"error: no space on device\n", "error: button exists\n", "error: key not found\n"}};
const record_failure_texts RECORD_FAILURES = {{"Error: no space left on device\n",
                                               "Error: button already exists\n",
                                               "Error: key not found\n"}};

int record_failure(const vy_call_site &site, const record_failure_texts &texts, int which)
{
    LOG_AT(site, 1, "[E]", "%s", texts.text[which]);
    return -4 - which;
}

namespace {

// A record_mode_exit failed: the receiver may still record or erase.
std::atomic<bool> mode_left{false};
// Calls of the thread that may put the receiver in a mode, nested.
thread_local int mode_calls = 0;
// The mend's own request is under way on this thread.
thread_local bool mending = false;
// The outermost call under way on this thread took the mode or tried to
// end it.
thread_local bool call_decided = false;

// The table's vy_set_normal, marked so that its own exchange mends nothing.
int set_normal(void)
{
    struct marked {
        marked() { mending = true; }
        ~marked() { mending = false; }
    } const during;
    int (*normal)(void) = vy_driver.iface ? vy_driver.iface->vy_set_normal : nullptr;
    return normal ? normal() : 0;
}

} // namespace

bool record_mode_gone(const vy_call_site &site)
{
    if (!dev_found_gone())
        return false;
    LOG_AT(site, 1, "[E]", "the receiver is gone\n");
    mode_left = false;
    return true;
}

int record_mode_exit(const vy_call_site &site)
{
    const time_outside_wait_scope own_allowance;
    call_decided = true;
    const int rc = set_normal();
    if (rc >= 0) {
        mode_left = false;
        return MODE_ENDED;
    }
    if (record_mode_gone(site))
        return MODE_GONE;
    LOG_AT(site, 1, "[E]", "could not put the receiver back to normal: it may still record or erase\n");
    mode_left = true;
    return -LIBUSBERR;
}

int record_request_failed(const vy_call_site &site, int rc, bool may_have_reached)
{
    if (!may_have_reached) {
        record_mode_gone(site);
        return rc;
    }
    return record_mode_exit(site) < 0 ? -LIBUSBERR : rc;
}

void record_mode_taken(void)
{
    call_decided = true;
    mode_left = false;
}

void record_mode_forget(void)
{
    mode_left = false;
}

void record_mode_mend(void)
{
    if (!mode_left || mending || mode_calls || vy_driver.fw_state != 2)
        return;
    const int rc = set_normal();
    if (rc >= 0) {
        mode_left = false;
        LOG_I("receiver put back to normal\n");
    } else if (dev_found_gone()) {
        mode_left = false; // it restarts in normal
    }
}

record_mode_call::record_mode_call()
{
    if (!mode_calls++)
        call_decided = false;
}

record_mode_call::~record_mode_call()
{
    mode_calls--;
}

void record_mode_call_ended(void)
{
    if (!call_decided)
        record_mode_mend();
}

bool record_mode_call::outermost() const
{
    return mode_calls == 1;
}
