/*
 * Computes a truncated percent and draws it as a bar ending in a carriage return, so the next call
 * overwrites the same line.
 */
#include "pbar.h"

#include <cmath>
#include <cstdio>

namespace {
constexpr int kWidth = 40;
}

int pbar_percent(float position, float total)
{
    // Multiplied first and in double: 53 of 100 is 53, not 52.99.
    return total > 0.0f ? int(double(position) * 100.0 / double(total)) : 100;
}

void print_progress_bar(float start, float end)
{
    const int percent = pbar_percent(start, end);
    // A cell is 2.5 %, rounded up: 53 % gives 21.2, so 22 cells.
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
