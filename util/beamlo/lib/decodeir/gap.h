// Shared notation of the pulse-distance recogniser.
#pragma once

#include "ir_signal.h"

// Statistics of the frame under test, as the pulse-distance cases read them.
struct GapFrame {
    int n;  // bits
    int kind;
    float onMin, onMax, onMax2, offMin, offMax;
    float b1, b2, b3, B1, B2, B3, gL, gH;
    float L;  // least separation between frames
    float split, lead, gap;
};

// The pairs right after the current gap, as a repeat frame sees them.
struct DittoView {
    float *p;
    int pairs;
    float nextOn() const { return p[0]; }
    float nextOff() const { return p[1]; }
    float secondOn() const { return p[2]; }
    float secondOff() const { return p[3]; }
    float thirdOn() const { return p[4]; }
    float gapAfter() const { return p[2 * pairs - 1]; }
};

template <class Test>
void Signal::dittoLoop(int pairs, Test test) {
    for (;;) {
        DittoView view{pFrameGap + 1, pairs};
        if (view.p + 2 * pairs > pDursEnd2 || !test(view))
            return;
        ++nDittos;
        pFrameGap = view.p + 2 * pairs - 1;
        nFrameL += pairs;
    }
}
