// Bit and atom decoders over the frame under test.
#include <algorithm>
#include <cmath>

#include "ir_signal.h"

namespace {
constexpr int kMaxBits = 128;
// Bounds the backtracking search in decodeAsync.
constexpr long kAsyncStepBudget = 100000;

bool isOff(const float *p, const float *base) { return (p - base) % 2 == 1; }
}  // namespace

void Signal::decodeX(int nCount) {
    for (int k = 0; k < nCount && nBit < kMaxBits; ++k) {
        if (pCursor[0] > fSplit)
            putBit(nBit);
        pCursor += 2;
        ++nBit;
    }
}

void Signal::decodeX2(int nCount) {
    for (int k = 0; k < nCount && nBit < kMaxBits; ++k) {
        if (pCursor[0] + pCursor[1] > fSplit)
            putBit(nBit);
        pCursor += 2;
        ++nBit;
    }
}

// Reads from pFrameStart and leaves pCursor alone. A failure partway keeps the bits already stored
// and counted.
bool Signal::checkDecodeX(int first, int count, float minBurst, float maxBurst, float maxOn) {
    const float *p = pFrameStart + first;
    if (p >= pDursEnd || p + 2 * count > pDursEnd2 || nBit + count > kMaxBits)
        return false;
    for (int k = 0; k < count; ++k, p += 2) {
        float total = p[0] + p[1];
        if (total < minBurst || total > maxBurst || p[0] > maxOn)
            return false;
        if (total > fSplit)
            putBit(nBit);
        ++nBit;
    }
    return true;
}

bool Signal::decodeRaw(int bitsRequested) {
    while (bitsRequested > 0) {
        if (pCursor > pFrameGap)
            return false;
        bool off = isOff(pCursor, pDurs);
        // Converts the duration to bits. With a scale of 1/500 and an adjustment of 0.25, 1000
        // gives 2.25: two bits and a fraction of 0.25 to test. The gap is exempt from that test.
        float x = *pCursor * fRawScale + (off ? fRawOffAdj : fRawOnAdj);
        int n = static_cast<int>(std::floor(x));
        if (n <= 0 || (pCursor < pFrameGap && x - n > fRawMaxFrac))
            return false;
        n = std::min(n, bitsRequested);
        if (nBit + n > kMaxBits)
            return false;
        if (!off)
            for (int k = 0; k < n; ++k)
                putBit(nBit + k);
        nBit += n;
        bitsRequested -= n;
        ++pCursor;
    }
    return true;
}

// Searches for one bit time that explains the durations, trying run lengths and backtracking. lo
// and hi bound the bit time and narrow with each run; runs collects the lengths used. Returns the
// number of characters, or 0.
int Signal::decodeAsync(float *p, int pos, int runs, float lo, float hi, int bitsPerChar, int minBits) {
    if (pos == 0)
        nAsyncSteps = kAsyncStepBudget;
    if (--nAsyncSteps < 0 || pos >= 16 * bitsPerChar || p > pFrameGap)
        return 0;
    float d = *p;
    int o = pos % bitsPerChar;
    bool off = isOff(p, pDurs);
    // A run may miss a whole number by 0.3 bit. With lo 200 and hi 300, a duration of 1000 can be
    // 4 or 5 bits.
    int nMin = std::max(1, static_cast<int>(d / hi + 0.69999f));
    // Places 0 to 8 are the start bit and eight data bits, so a mark must end there, while a space
    // may fill the character.
    int room = off ? bitsPerChar - o : 9 - o;
    int nMax = static_cast<int>(d / lo + 0.30001f);
    if (p == pFrameGap) {
        if (pos < minBits || nMax <= room || __builtin_popcount(static_cast<unsigned>(runs)) < 3)
            return 0;
        int chars = std::min(pos / bitsPerChar + 1, 16);
        std::fill(cBits, cBits + chars, 0xFF);
        fAsyncMin = std::floor(lo);
        fAsyncMax = std::ceil(hi);
        return pos / bitsPerChar + 1;
    }
    for (int n = nMin; n <= std::min(nMax, room) && n < 31; ++n) {
        // A space that reaches the stop bits must last to the end of the character.
        if (off && o + n >= 9 && n < room)
            continue;
        float lo2 = std::max(lo, d / (n + 0.3f));
        float hi2 = std::min(hi, d / (n - 0.3f));
        if (lo2 > hi2)
            continue;
        int result = decodeAsync(p + 1, pos + n, runs | 1 << n, lo2, hi2, bitsPerChar, minBits);
        if (result) {
            if (!off) {
                // The bytes were filled with ones at the gap, and marks clear bits as the
                // recursion unwinds. Place 0 is the start bit, so a mark with o = 0 and n = 3
                // clears data bits 0 and 1.
                unsigned char &byte = cBits[pos / bitsPerChar];
                for (int b = std::max(o - 1, 0); b <= std::min(o + n - 2, 7); ++b)
                    byte &= static_cast<unsigned char>(~(1u << b));
            }
            return result;
        }
    }
    return 0;
}

// Goes from the middle of one bit to the middle of the next: one long interval means that the
// value changes and flips nState, two short ones that it repeats. Returns 0 on failure.
int Signal::phaseBit() {
    float d = *pCursor;
    if (d < fShortMin || d > fLongMax || nBit >= kMaxBits)
        return 0;
    if (d >= fLongMin) {
        nState = 1 - nState;
    } else {
        if (d > fSplit)
            return 0;
        float *e = pCursor + 1;
        if (*e >= fPairMin) {
            if (e == pFrameGap)
                return 1;
            if (*e > fPairMax)
                return 0;
            pCursor = e;
        } else {
            // A very brief interval is taken as a break inside a long one, so it is added to both
            // neighbours and the sum must pass as long.
            if (*e > fGlitchOff || e + 1 >= pFrameGap)
                return 0;
            float total = d + e[0] + e[1];
            if (total < fLongMin || total > fLongMax)
                return 0;
            nState = 1 - nState;
            pCursor = e + 1;
        }
    }
    ++pCursor;
    if (nState)
        putBit(nBit);
    ++nBit;
    return 1;
}

namespace {
void fold(float w, float &lo, float &hi) {
    lo = std::min(lo, w);
    hi = std::max(hi, w);
}
}  // namespace

// State 1 starts at a mark, 0 and -1 at the space after a short or a long mark. A mark's excess is
// carried into the space, so for a nominal 889 a mark of 989 and a space of 789 count as 889.
// Returns 0 on failure and -1 at a space too long for a bit.
int Signal::phaseBit2() {
    if (nBit >= kMaxBits)
        return 0;
    if (nState < 1) {
        float v = fCarry + *pCursor;
        if (v < fSumMin)
            return 0;
        if (v > fLongSumMax)
            return -1;
        if (v >= fLongSumMin) {
            // Scales the deviation to a span of two half bits: mark and space together cover three
            // halves after a short mark (2/3) and four after a long one (1/2).
            fold((v - fLongRef) * (nState == 0 ? 2.0f / 3 : 0.5f), fUnitMin, fUnitMax);
            nState = 1;
            putBit(nBit);
            ++pCursor;
            ++nBit;
            return 1;
        }
        if (v > fShortSumMax)
            return 0;
        float w = v - fShortRef;
        if (nState != 0) {
            w *= 2.0f / 3;
            nState = 0;
        }
        fold(w, fUnitMin, fUnitMax);
        ++pCursor;
        float e = *pCursor;
        if (e < fOnMin || e > fShortOnMax)
            return 0;
        fCarry = e - fOnAdj;
        ++pCursor;
        ++nBit;
        return 1;
    }
    float d = *pCursor;
    if (d < fOnMin || d > fLongOnMax)
        return 0;
    if (d <= fShortOnMax) {
        ++pCursor;
        float v = d + *pCursor - fOnAdj;
        if (v < fSumMin)
            return 0;
        if (v <= fShortSumMax) {
            fold(v - fShortRef, fUnitMin, fUnitMax);
            putBit(nBit);
            ++pCursor;
            ++nBit;
            return 1;
        }
        return pCursor == pFrameGap ? 1 : -1;
    }
    fCarry = d - fLongOnAdj;
    nState = -1;
    ++pCursor;
    ++nBit;
    return 1;
}

// carry is the part of durs[i] that the previous atom used up. For halves of 889, durations 889
// and 1778 give a 0 whose second half is shared; the next atom finds 1778 - 889 = 889 at an odd
// index and reads 1.
bool Signal::processManchesterAtoms(int start, int count, float carry, float unit, float *durs) {
    float half = unit / 2;
    float tolerance = unit / 10;
    long gapIndex = pFrameGap - durs;
    long i = start;
    for (int b = 0; b < count; ++b) {
        if (b >= kMaxBits || i > gapIndex)
            return false;
        if (std::fabs(std::trunc(durs[i] - carry - half)) >= tolerance)
            return false;
        if (i % 2 == 1)
            putBitMsb(b);
        if (std::fabs(std::trunc(durs[i + 1] - (unit - half))) >= tolerance) {
            carry = unit - half;
            i += 1;
        } else {
            carry = 0;
            i += 2;
        }
        if (i > gapIndex)
            return false;
    }
    pCursor = durs + i;
    nBit = count;
    return true;
}

bool Signal::processHumaxAtoms(int start, float *durs, int n) {
    static const float kWidth[4] = {210, 315, 105, 210};
    constexpr float kCell = 420, kTolerance = 52.5f;
    int a = start, j = 0, last = -1;
    float carry = 0;
    if (n <= 0)
        return false;
    for (;;) {
        if (a >= 64)
            return false;
        bool fits = false;
        // A mark can mean 0 or 1 (210 or 315), a space 2 or 3 (105 or 210). After a mark of 315 a
        // space of 105 completes the cell of 420; a longer one is shared with the next atom
        // through carry.
        for (int s = (j % 2) * 2; s < (j % 2) * 2 + 2 && !fits; ++s) {
            if (std::fabs(std::trunc(durs[j] - carry - kWidth[s])) >= kTolerance)
                continue;
            fits = true;
            cBits[a / 4] |= static_cast<unsigned char>(s << (6 - 2 * (a % 4)));
            last = s;
            ++j;
            if (std::fabs(std::trunc(durs[j] - (kCell - kWidth[s]))) >= kTolerance) {
                carry = kCell - kWidth[s];
            } else {
                carry = 0;
                ++j;
            }
        }
        if (!fits)
            return false;
        ++a;
        // Twelve atoms make a frame, so the position moves past the gap and nothing is carried
        // over.
        if (a % 12 == 0) {
            carry = 0;
            ++j;
        }
        if (j >= n)
            return a % 12 == 0 && last != 0;
    }
}
