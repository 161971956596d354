#include "progress.h"

#include <stdio.h>

#include "pbar.h"

void vy_progress(p_bar bar, void *priv, float position, float total)
{
    if (bar)
        bar(pbar_percent(position, total), priv);
    printf("\r\r");
    fflush(stdout);
    print_progress_bar(position, total);
}
