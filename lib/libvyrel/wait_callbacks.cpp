#include "wait_callbacks.h"

#include "logging.h"
#include "wait_tick.h"

namespace {

// The callbacks of one thread's waits.
struct wait_callbacks {
    vy_wait_tick tick;
    void *tick_priv;
    p_bar bar;       // set while an upgrade or a wait with progress runs
    void *bar_priv;
    int percent;     // the last one given to bar
};

thread_local wait_callbacks callbacks = {nullptr, nullptr, nullptr, nullptr, 0};

void tick_all(void)
{
    if (callbacks.tick)
        callbacks.tick(callbacks.tick_priv);
    if (callbacks.bar)
        callbacks.bar(callbacks.percent, callbacks.bar_priv);
}

// libtime ticks the waits only while there is a callback to call.
void update_tick(void)
{
    time_set_tick(callbacks.tick || callbacks.bar ? tick_all : nullptr);
}

void set_progress(p_bar bar, void *priv, int percent)
{
    callbacks.bar = bar;
    callbacks.bar_priv = priv;
    callbacks.percent = percent;
    update_tick();
}

} // namespace

void vy_set_wait_tick(vy_wait_tick tick, void *priv)
{
    if (refused_in_callback(VY_CALL_SITE))
        return;
    callbacks.tick = tick;
    callbacks.tick_priv = priv;
    update_tick();
}

progress_scope::progress_scope(p_bar bar, void *priv)
    : outer_bar_(callbacks.bar), outer_priv_(callbacks.bar_priv), outer_percent_(callbacks.percent)
{
    set_progress(bar, priv, 0);
}

progress_scope::~progress_scope()
{
    set_progress(outer_bar_, outer_priv_, outer_percent_);
}

void progress_forward(int percent, void *priv)
{
    (void)priv;
    callbacks.percent = percent;
    if (callbacks.bar)
        callbacks.bar(percent, callbacks.bar_priv);
}

bool refused_in_callback(const vy_call_site &site)
{
    if (!time_in_callback())
        return false;
    LOG_AT(site, 1, "[E]", "called from inside a wait or progress callback: refused\n");
    return true;
}
