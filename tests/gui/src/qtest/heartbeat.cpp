/*
 * Each beat measures the time since the one before, so a blocked event loop shows as one long gap;
 * start() resets all figures for another run.
 */
#include "heartbeat.h"

#include <algorithm>

Heartbeat::Heartbeat(int intervalMs) {
    timer.setInterval(intervalMs);
    connect(&timer, &QTimer::timeout, this, &Heartbeat::beat);
}

void Heartbeat::start() {
    clock.start();
    last = 0;
    longest = 0;
    count = 0;
    timer.start();
}

void Heartbeat::stop() {
    if (!timer.isActive())
        return;
    beat();
    timer.stop();
}

void Heartbeat::beat() {
    const qint64 now = clock.elapsed();
    longest = std::max(longest, now - last);
    last = now;
    ++count;
}
