/*
 * Keeps the extremes of a growing frame's durations, so that they need not be searched again at
 * each frame length. Values are added one by one and can't be taken out, so a new frame start
 * needs clear(). For burst lengths it also tracks the widest gap between sorted neighbours, the
 * natural border between short and long bursts. Loading through insert1() leaves that gap stale
 * until findMid() runs.
 */
#include "frame_stats.h"

#include <algorithm>

void setOn::insert(float value) {
    min = std::min(min, value);
    if (value > max2) {
        if (value > max) {
            max2 = max;
            max = value;
        } else {
            max2 = value;
        }
    }
}

void setOff::insert(float value) {
    min = std::min(min, value);
    max = std::max(max, value);
}

void setBurst::clear() {
    values.clear();
    min1 = min2 = min3 = 1e9f;
    max1 = max2 = max3 = 0;
    gapLow = gapHigh = 0;
}

// Equal lengths enter values once but fill the ranked slots repeatedly: 1100 twice gives min1 =
// min2 = 1100.
void setBurst::add(float value) {
    auto it = std::lower_bound(values.begin(), values.end(), value);
    if (it == values.end() || *it != value)
        values.insert(it, value);
    if (value < min3) {
        if (value < min2) {
            min3 = min2;
            if (value < min1) {
                min2 = min1;
                min1 = value;
            } else {
                min2 = value;
            }
        } else {
            min3 = value;
        }
    }
    if (value > max3) {
        if (value > max2) {
            max3 = max2;
            if (value > max1) {
                max2 = max1;
                max1 = value;
            } else {
                max2 = value;
            }
        } else {
            max3 = value;
        }
    }
}

void setBurst::insert1(const float *pair) { add(pair[0] + pair[1]); }

void setBurst::insert(const float *pair) {
    float value = pair[0] + pair[1];
    bool empty = values.empty();
    float oldMin = empty ? 0 : values.front();
    float oldMax = empty ? 0 : values.back();
    float width = gapHigh - gapLow;
    add(value);
    // A length that splits a narrower gap can't create a new widest one, so no rescan is needed.
    // With 1000, 1100 and 2000 the widest gap is 900: adding 2500 changes nothing, 3000 opens a
    // gap of 1000.
    if (empty || (value > gapLow && value < gapHigh) || (value < oldMin && oldMin - value > width) ||
        (value > oldMax && value - oldMax > width))
        findMid();
}

void setBurst::findMid() {
    if (values.empty())
        return;
    gapLow = gapHigh = values.front();
    float widest = 0;
    for (size_t k = 1; k < values.size(); ++k) {
        if (values[k] - values[k - 1] > widest) {
            widest = values[k] - values[k - 1];
            gapLow = values[k - 1];
            gapHigh = values[k];
        }
    }
}
