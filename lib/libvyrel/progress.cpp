#include "progress.h"

#include <stdio.h>

#include "pbar.h"
#include "wait_tick.h"

void vy_progress(p_bar bar, void *priv, float position, float total)
{
    if (bar) {
        time_callback_enter();
        bar(pbar_percent(position, total), priv);
        time_callback_leave();
    }
    printf("\r\r");
    fflush(stdout);
    print_progress_bar(position, total);
}
