#include "record_wait.h"

#include "vyrel_driver.h"
#include "wait_tick.h"

enum { WAIT_LIMIT_S = 100, POLL_MS = 100, RECORDED = 3, NO_SPACE = 4, NO_SUCH_BUTTON = 6 };

static int timed_out(const vy_call_site &site)
{
    LOG_AT(site, 1, "[E]", "timeout\n");
    vy_set_normal();
    return -ETIMEOUT;
}

// The answer for a state that ended the wait.
static int result_of(const vy_call_site &site, int state)
{
    static const char *const texts[] = {"Error: no space left on device\n",
                                        "Error: button already exists\n",
                                        "Error: key not found\n"};
    if (state == RECORDED)
        return 0;
    if (state >= NO_SPACE && state <= NO_SUCH_BUTTON) {
        LOG_AT(site, 1, "[E]", "%s", texts[state - NO_SPACE]);
        return -state;
    }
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
        if (state < 0)
            return limit.passed() ? timed_out(site) : state;
        if (state != STATE_RECORD && state != STATE_DELETE)
            return result_of(site, state);
        time_wait_ms(POLL_MS);
    }
}
