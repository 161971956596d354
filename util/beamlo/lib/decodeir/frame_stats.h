// Running statistics over the durations of the frame under test.
#pragma once

#include <vector>

// Smallest, largest and second-largest on-duration.
struct setOn {
    float min, max, max2;
    setOn() { clear(); }
    void clear() { min = 1e9f; max = 0; max2 = 0; }
    void insert(float value);
};

// Smallest and largest off-duration.
struct setOff {
    float min, max;
    setOff() { clear(); }
    void clear() { min = 1e9f; max = 0; }
    void insert(float value);
};

// Distinct burst lengths (on + off), their extremes and the widest gap
// between neighbouring lengths.
struct setBurst {
    std::vector<float> values;  // sorted, distinct
    float min1, min2, min3;     // three smallest inserted
    float max1, max2, max3;     // three largest inserted
    float gapLow, gapHigh;      // edges of the widest gap
    setBurst() { clear(); }
    void clear();
    // Adds a pair without updating the gap.
    void insert1(const float *pair);
    // Adds a pair and keeps the widest gap current.
    void insert(const float *pair);
    void findMid();

private:
    void add(float value);
};
