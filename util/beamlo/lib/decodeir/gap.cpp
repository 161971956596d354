// Pulse-distance recogniser: frame analysis and the generic result.
#include <algorithm>

#include "gap.h"

// Finds the lead-in candidates before the frame and the space before it
// (g.lead). False when the frame has neither a lead-in nor enough space
// before it.
bool Signal::findLeadIns(GapFrame &g) {
    float &lead = g.lead;
    pLeadIn1 = pLeadIn2 = nullptr;
    fLeadIn1Limit = fLeadIn2Limit = g.gap;
    bool leadSet = false;
    int start = pairIndex(pFrameStart);
    if (start > 0) {
        float *pair = pFrameStart - 2;
        lead = pair[1];
        leadSet = true;
        if (start > 1) {
            float before = pair[-1];
            if (start - 1 == nSingle && nRepeat > 0)
                before = std::max(before, pDursEnd[-1]);
            fLeadIn1Limit = std::min(fLeadIn1Limit, before);
        }
        // A lead-in must be longer than the frame's longest burst and follow a space above L; the
        // factor 0.9 lets its own space exceed that one by about a ninth at most.
        if (pair[0] + pair[1] > g.B1 && fLeadIn1Limit > g.L && pair[1] * 0.9f < fLeadIn1Limit)
            pLeadIn1 = pair;
    }
    // When the repeat part loops, the last pair of the signal also precedes its first frame and is
    // a second candidate. It takes the first slot if the other pair failed, so pLeadIn2 is set
    // only beside pLeadIn1.
    if (start == nSingle && nRepeat > 0) {
        float *pair = pDursEnd - 2;
        lead = leadSet ? std::max(lead, pair[1]) : pair[1];
        leadSet = true;
        if (pair > pDurs)
            fLeadIn2Limit = std::min(fLeadIn2Limit, pair[-1]);
        bool qualifies = pair[0] + pair[1] > g.B1 && fLeadIn2Limit > g.L && pair[1] * 0.9f < fLeadIn2Limit;
        if (qualifies && !pLeadIn1) {
            pLeadIn1 = pair;
            fLeadIn1Limit = fLeadIn2Limit;
        } else if (qualifies) {
            pLeadIn2 = pair;
        }
    }
    if (!leadSet || lead > g.gap)
        lead = g.gap;
    return pLeadIn1 || lead > g.L;
}

// Looks for a split length that divides short from long bursts, then gives gapCase() the first try
// and leaves what it declines to gapGeneric(). The last pair holds the frame gap, so n is one less
// than nFrameL.
void Signal::tryGap() {
    if (nFrameL < 6)
        return;
    GapFrame g;
    g.n = nFrameL - 1;
    g.kind = 0;
    g.onMin = onStats.min;
    g.onMax = onStats.max;
    g.onMax2 = onStats.max2;
    g.offMin = offStats.min;
    g.offMax = offStats.max;
    g.b1 = burstStats.min1;
    g.b2 = burstStats.min2;
    g.b3 = burstStats.min3;
    g.B1 = burstStats.max1;
    g.B2 = burstStats.max2;
    g.B3 = burstStats.max3;
    g.gL = burstStats.gapLow;
    g.gH = burstStats.gapHigh;
    g.gap = *pFrameGap;
    // The longest burst plus the whole spread: bursts from 1120 to 2250 give 3380, and a space
    // must exceed this to separate frames.
    g.L = 2 * g.B1 - g.b1;

    // Uniform marks
    bool uniform = g.onMin + g.b1 >= 2 * g.onMax ||
                   (nFrameL == 25 && on(24) == g.onMax && g.onMin + g.b1 >= 2 * g.onMax2) ||
                   (nFrameL == 33 && g.gap >= 30 * g.onMin && g.onMin + g.b1 >= 1.5f * g.onMax);
    if (!uniform || g.gap <= g.L)
        return;

    // Clusters of short and long bursts
    g.split = (g.gL + g.gH) / 2;
    bool general = true;
    if (nFrameL == 14 && g.B3 < g.split) {
        // B3 below the split means at most two bursts are long. If the first and the thirteenth
        // space are the long ones, the split is derived from B1 and the cluster test is skipped.
        if (off(0) > g.split && off(12) > g.split) {
            g.split = 0.4f * g.B1;
            general = false;
        }
    } else if (nFrameL == 14) {
        general = false;
        if (g.gH * 0.9f - g.gL < std::max(g.gL - g.b1, g.B3 - g.gH))
            return;
    }
    // The gap must be at least as wide as either cluster. Bursts of 1120, 1130, 2240 and 2260
    // pass: 2240 * 0.95 - 1130 = 998 against 20. Failing bursts that differ by at most 30 percent
    // form one cluster, and split 0 asks for a value chosen by frame length below.
    if (general && g.gH * 0.95f - g.gL < std::max(g.gL - g.b1, g.B1 - g.gH)) {
        if (g.B1 > 1.3f * g.b1)
            return;
        g.split = 0;
    }

    if (!findLeadIns(g))
        return;

    // Special splits
    float B1 = g.B1;
    if (g.split == 0) {
        if (nFrameL == 7) {
            if (!(g.onMax < 60 && g.b1 > 100 && B1 < 500 && g.lead > 20000))
                return;
            g.split = 260;
        } else if (nFrameL == 17) {
            // Lies above the longest burst, so the bursts all fall on the short side.
            g.split = 1.4090909f * B1;
            float s = g.split;
            if (!lead_in(s * 2.4387097f, s * 4.529032f, s * 3.0193548f, s * 0.8129032f, s))
                return;
        } else if (nFrameL == 6) {
            if (g.onMax < 180 && g.b1 > 7000 && B1 < 15000 && g.lead > 18000 &&
                (unmodulated(g.onMax) || nFreq * g.onMax > 5e7f)) {
                g.split = 10000;
            } else if (g.onMax < 387.55f && g.lead > 4000 && g.lead > 1.5f * B1 && g.lead > 14 * g.onMax &&
                       ((B1 < 3639.6f && g.b1 > 2527.5f) || (B1 < 2527.5f && g.b1 > 1617.6f))) {
                // Either accepted range lies wholly on one side of this split, so the five bursts
                // all read alike.
                g.kind = 2;
                g.split = 2527.5f;
            } else {
                return;
            }
        } else {
            return;
        }
    }
    if (nFrameL == 13 && g.lead <= g.L && pLeadIn1 && pLeadIn1[0] < g.offMax &&
        !(pLeadIn2 && pLeadIn2[0] >= g.offMax))
        return;
    bool try38 = nFrameL == 38;
    if (nFrameL == 18 || nFrameL == 13) {
        if (lead_in(B1 * 0.62222224f, B1 * 3.4666667f, B1 * 2.3111112f, B1 * 0.62222224f, B1) &&
            off(8) == g.offMax && off(8) > 1.6f * g.B2) {
            // The long ninth space makes its burst the B1 of the frame, so the split is a fraction
            // of it: 4500 gives 1485. The tests below can still replace both split and kind.
            g.split = 0.33f * B1;
            g.kind = 1;
        }
        if (B1 <= 2.8f * g.b1) {
            if (lead_in(B1 * 0.54444444f, B1 * 1.7333333f, B1 * 0.8666667f, B1 * 0.46666667f, B1) &&
                off(16) == g.offMax && off(16) > g.B2 * 0.7f * 8 / 6) {
                g.split = 0.5555556f * B1;
                g.kind = 4;
            } else {
                try38 = true;
            }
        } else if (lead_in(B1 * 0.9153846f, B1 * 1.8f, B1 * 0.2f, B1 * 0.86153847f, B1) && off(16) == g.offMax &&
                   off(16) > g.B2 * 0.7f * 11 / 6) {
            g.split = 0.3846154f * B1;
            g.kind = 8;
        }
    }
    if (try38 && lead_in(B1 * 0.7f, B1 * 2.34f, B1 * 1.17f, B1 * 0.63f, B1) && off(16) == g.offMax &&
        off(16) > g.B2 * 0.7f * 8 / 6) {
        g.split = 0.3f * B1;
        g.kind = 16;
    }

    fSplit = g.split;
    cleanup();
    decodeX2(g.n);
    if (gapCase(g))
        return;
    gapGeneric(g);
}

void Signal::gapGeneric(const GapFrame &g) {
    int n = g.n;
    // The fallback demands a clear start: a leading space above twice the longest burst, or a
    // space before the lead-in above twice the lead-in pair. A preempt level of 1 or more rules it
    // out.
    bool framedByLead = 2 * g.B1 < g.lead;
    bool byCandidate = pLeadIn1 ? 2 * (pLeadIn1[0] + pLeadIn1[1]) < fLeadIn1Limit
                                : pLeadIn2 && 2 * (pLeadIn2[0] + pLeadIn2[1]) < fLeadIn2Limit;
    if (nPreempt >= 1 || g.offMax > 15000 || n < 12 || !(framedByLead || byCandidate))
        return;
    // decode2() relies on the "Gap-" prefix to let a named protocol replace this result.
    setProtocol("Gap-%.0f-%.0f-%d?", g.onMax, g.split, n);
    *pOBC = static_cast<int>(n < 9 ? cBits[0] : getLsb(n - 8, 8));
    // With 20 bits, bits 0-7 are the device, 8-11 the subdevice and 12-19 the OBC. Above 24 bits,
    // those between the second byte and the last eight bits show up only in misc.
    if (n < 17) {
        *pDevice = static_cast<int>(getLsb(0, n - 8));
    } else {
        *pDevice = cBits[0];
        *pSubDevice = static_cast<int>(n < 24 ? getLsb(8, n - 16) : cBits[1]);
    }
    setMisc("%X", cBits[0]);
    for (int j = 1; j < (n + 7) / 8; ++j)
        appendMisc(".%X", cBits[j]);
}
