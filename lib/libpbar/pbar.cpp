#include "pbar.h"

#include <cmath>
#include <cstdio>

namespace {
constexpr int kWidth = 40;
}

void print_progress_bar(float start, float end)
{
    const int percent = end == 0.0f ? 100 : int(start / end * 100);
    const double cells = percent / 2.5;
    const int filled = cells > 0 ? int(std::ceil(cells)) : 0;

    fputs("[", stdout);
    for (int i = 0; i < filled; ++i)
        fputc('=', stdout);
    fputs(">", stdout);
    for (int i = filled; i < kWidth; ++i)
        fputc(' ', stdout);
    printf("] %d%%\r", percent);
    fflush(stdout);
}
