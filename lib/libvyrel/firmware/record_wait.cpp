#include "record_wait.h"

#include "record_mode.h"
#include "vyrel_driver.h"
#include "wait_tick.h"

enum { WAIT_LIMIT_S = 100, POLL_MS = 100, RECORDED = 3, NO_SPACE = 4, NO_SUCH_BUTTON = 6 };

// The mode ends with the call's result rc: -16 instead when the receiver
// could not be put back to normal.
static int ended(const vy_call_site &site, int rc)
{
    return record_mode_exit(site) < 0 ? -LIBUSBERR : rc;
}

// The limit ends the mode: -17 (a receiver found gone is said).
static int timed_out(const vy_call_site &site)
{
    LOG_AT(site, 1, "[E]", "timeout\n");
    return ended(site, -ETIMEOUT);
}

// The answer for a state that ended the wait.
static int result_of(const vy_call_site &site, int state)
{
    if (state == RECORDED)
        return 0;
    if (state >= NO_SPACE && state <= NO_SUCH_BUTTON)
        return record_failure(site, RECORD_FAILURES, state - NO_SPACE);
    if (state == STATE_PLAYBACK) { // back to normal without a result
        LOG_AT(site, 1, "[E]", "Error: cancelled\n");
        return -VY_ECANCELED;
    }
    LOG_AT(site, 1, "[E]", "Unknown error, contact support: %d\n", state);
    return state;
}

int record_wait(const vy_call_site &site, int timeout)
{
    const int limit_s = timeout >= 1 && timeout <= WAIT_LIMIT_S ? timeout : WAIT_LIMIT_S;
    const time_deadline_scope limit(int64_t(limit_s) * 1000000);
    for (;;) {
        if (limit.passed())
            return timed_out(site);
        const int state = vy_get_state();
        if (state < 0) {
            if (limit.passed())
                return timed_out(site);
            // The receiver may still record or erase; found gone, the
            // read's own failure.
            return ended(site, state);
        }
        if (state != STATE_RECORD && state != STATE_DELETE)
            return result_of(site, state);
        time_wait_ms(POLL_MS);
    }
}
