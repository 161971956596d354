#include "progress.h"

#include <stdio.h>

#include "pbar.h"

void vy_progress(p_bar bar, void *priv, float position, float total)
{
    int percent = total > 0 ? (int)(position * 100.0f / total) : 100;
    if (bar)
        bar(percent, priv);
    printf("\r\r");
    fflush(stdout);
    print_progress_bar(position, total);
}
