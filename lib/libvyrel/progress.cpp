/*
 * Reports upload progress to the caller's callback first, then on the console; a callback that
 * throws skips the console bar.
 */
#include "progress.h"

#include <stdio.h>

#include "pbar.h"
#include "wait_tick.h"

void vy_progress(p_bar bar, void *priv, float position, float total)
{
    if (bar) {
        const time_callback_scope inside;
        bar(pbar_percent(position, total), priv);
    }
    printf("\r\r");
    fflush(stdout);
    print_progress_bar(position, total);
}
