// Raw and serial recognisers: every duration is a whole number of bit times.
#include <cmath>
#include <cstdint>

#include "ir_signal.h"

namespace {
// The scale is in bit times per unit of duration, so a duration times the scale is a length in
// bits.
void setRawDecoder(Signal &s, float scale, float onAdj, float offAdj, float maxFrac) {
    s.fRawScale = scale;
    s.fRawOnAdj = onAdj;
    s.fRawOffAdj = offAdj;
    s.fRawMaxFrac = maxFrac;
}
}  // namespace

void Signal::tryPCTV() {
    if (!(nFrameL <= 10 && fTotal >= 22464 && fTotal <= 25792 && on(0) <= 0.07931034f * fTotal &&
          2.8f * burst(0) <= fTotal && fTotal <= 3 * burst(0)))
        return;
    cleanup();
    // The frame lasts 29 bit times. The leader pair takes about 10 of them, as the ratio tests
    // require, which leaves the 19 bits asked for below.
    setRawDecoder(*this, 29 / fTotal, 0.5f, 0.25f, 0.75f);
    pCursor = pFrameStart + 2;
    // cBits[2] holds bits 16 to 18; a value above 5 means that bits 17 and 18 are both set.
    if (!decodeRaw(19) || !rawBitsEndAtGap() || cBits[2] <= 5)
        return;
    setProtocol("PCTV");
    *pDevice = static_cast<int>(getLsb(1, 8));
    *pOBC = static_cast<int>(getLsb(9, 8));
    setMisc("h=%02X %02X", rev8(*pDevice), rev8(*pOBC));
}

void Signal::tryPid13() {
    if (!(nFrameL <= 5 && on(0) >= 900 && on(0) <= 1200 && framed(fTotal)))
        return;
    cleanup();
    // The first mark lasts exactly one bit and sets the time scale.
    setRawDecoder(*this, 1 / on(0), 0.4f, 0.2f, 0.6f);
    pCursor = pFrameStart + 1;
    if (!decodeRaw(7) || !rawBitsEndAtGap())
        return;
    int significant = 0;
    for (int v = cBits[0]; v; v >>= 1)
        ++significant;
    // Zeros at the end merge into the gap, so the gap must be longer by that many bits. For 0x0B
    // four bits are significant, x is 3, and with a mark of 1000 the gap must reach fTotal + 2800.
    int x = 7 - significant;
    if (!framed(fTotal + (x - 0.2f) / fRawScale))
        return;
    setProtocol("pid-0013");
    *pOBC = static_cast<int>(getLsb(1, 6));
    // The mask drops bit 0 and leaves the six OBC bits in reverse order: OBC 1 gives 0xA0.
    pHex[0] = ((rev8(cBits[0]) / 2) & 0x3F) | 0x80;
}

void Signal::tryLutron() {
    if (!(nFrameL >= 4 && nFrameL <= 10 && on(0) >= 14000 && on(0) <= 30000 && fTotal >= 59800 &&
          fTotal <= 80500 && onMin() >= 2100 && offMin() >= 2100))
        return;
    auto flip = [this](int n) { cBits[n / 8] ^= static_cast<unsigned char>(0x80u >> (n % 8)); };
    bool found = false;
    // The number of bit times after the leader isn't known, so each length from 18 to 24 sets its
    // own scale until one passes all checks.
    for (int n = 18; n <= 24 && !found; ++n) {
        cleanup();
        setRawDecoder(*this, n / (fTotal - on(0)), 0.4f, 0.2f, 0.6f);
        pCursor = pFrameStart + 1;
        if (!decodeRaw(n + 4) || !rawBitsEndAtGap())
            continue;
        makeMsb();
        if (getMsb(n - 1, 1) != 1 || getMsb(n, 8) != 0)
            continue;
        // Leading ones can merge into the leader mark, so s of them are put back in front, up to
        // 24 bits in total.
        for (int s = 0; s < 25 - n && !found; ++s) {
            for (int k = 4; k < 7; ++k)
                cBits[k] = 0;
            int j = 0;
            bool error = false;
            for (int i = 0; i < 24; ++i) {
                // Each set bit flips the bits from j to the end of its group, so a data bit is the
                // parity of the input so far. The input 1011 gives data 110 and leaves the group's
                // check bit at 1, as an odd count of ones must.
                if (i < s || getMsb(i - s, 1))
                    for (int m = j; m <= 3 * (i / 4) + 3; ++m)
                        flip(32 + m);
                if (i % 4 == 3) {
                    if (!getMsb(32 + j, 1))
                        error = true;
                    else
                        flip(32 + j);
                } else {
                    ++j;
                }
            }
            // The 18 data bits, taken two at a time, must cancel out under exclusive or.
            uint32_t check = 0;
            for (int g = 0; g < 9; ++g)
                check ^= getMsb(32 + 2 * g, 2);
            found = !error && check == 0;
        }
    }
    if (!found)
        return;
    setProtocol("Lutron");
    *pDevice = static_cast<int>(getMsb(32, 8));
    *pOBC = static_cast<int>(getMsb(40, 8));
}

void Signal::tryAK() {
    if (!(nFrameL > 4 && framed(10000) && fTotal >= 13504 && fTotal <= 33760 && fLongest >= 2532 &&
          fLongest <= 8440 && onMin() >= 300 && onMax() <= 450 && offMin() >= 350 && offMax() <= 6000))
        return;
    cleanup();
    setProtocol("AK-");
    int pos = 0;
    auto write = [&](char c) {
        if (pos == 13 || pos == 21 || pos == 25 || pos == 33)
            appendProtocol("-");
        appendProtocol("%c", c);
        if (c == '1')
            putBit(pos);
        ++pos;
    };
    for (int k = 0; k < nFrameL; ++k) {
        bool atGap = k == nFrameL - 1;
        if (atGap && pos > 32)
            break;
        write('0');
        // A mark writes one 0 and its space one 1 for each full 844: a space of 2600 gives three.
        // The last space is the gap, so it fills up to 33 bits instead.
        int n = atGap ? 33 - pos : static_cast<int>(off(k)) / 844;
        for (int b = 0; b < n; ++b)
            write('1');
    }
    *pSubDevice = static_cast<int>(getLsb(7, 3));
    *pDevice = static_cast<int>(getLsb(3, 4));
    *pOBC = static_cast<int>(getLsb(13, 7));
    pHex[0] = rev8(*pOBC) + getBit(21);
}

void Signal::tryAirboard() {
    bool gapOk = gap() >= 18480 || pFrameGap >= pDurs + 2 * nSingle - 1;
    if (!(nFrameL >= 5 && framedLeft(18480) && gapOk && on(1) >= 525 && on(1) <= 840 && fLongest >= 1680 &&
          fLongest <= 18480 && onMax() < 840 && (onMin() > 525 || on(0) == onMin())))
        return;
    cleanup();
    int e = 0, i = 0, f = -1;
    auto setBits = [&](int from, int to) {
        for (int b = from; b < to; ++b)
            cBits[i] |= static_cast<unsigned char>(1u << b);
    };
    bool finished = false;
    for (float *p = pFrameStart + 1; p < pDursEnd && !finished; p += 2) {
        // Notes where the repeat part begins among the characters; an odd f means inside one, and
        // the name then shows a colon instead of a semicolon.
        if (p == pDurs + 2 * nSingle + 1 && f == -1)
            f = 2 * i - (e != 0 ? 1 : 0);
        int g = static_cast<int>(std::floor(*p / 105));
        // A bit lasts 840, eight steps of 105. A space covers ones and the mark after it is a 0:
        // from e = 0, a space of 1900 gives m = 2, sets bits 0 and 1, and moves e to 3.
        int m = e + (g + 2) / 8;
        if (m < 10) {
            if (p == pFrameGap || m > 7 || (g + 2) % 8 > 4)
                return;
            setBits(e, m);
            e = m + 1;
            continue;
        }
        // A space reaching position 10 or beyond ends the character, and its remaining bits are
        // ones.
        setBits(e, 8);
        e = 0;
        // A frame of more characters than the buffer holds is declined.
        if (++i >= 16 || p > pFrameGap)
            return;
        cBits[i] = 0;
        if (*p >= 18480 || p == pDursEnd - 1) {
            if (p < pFrameGap)
                return;
            finished = true;
        }
    }
    if (!finished)
        return;
    setProtocol("AirB%d-", i);
    for (int j = 0; j < i; ++j) {
        if (j == 0)
            appendProtocol("%02X", cBits[j]);
        else if (j == f / 2)
            appendProtocol("%c%02X", f % 2 ? ':' : ';', cBits[j]);
        else
            appendProtocol(".%02X", cBits[j]);
    }
    *pOBC = cBits[0] % 8;
    *pDevice = cBits[0] / 8;
}

void Signal::tryAirAsync() {
    if (!(framed(18480) && nFrameL > 4 && nPreempt < 1 && offMax() >= 1470 && offMax() <= 18480 && onMax() <= 8505))
        return;
    cleanup();
    // The limits are 840 less and plus an eighth.
    int chars = decodeAsync(pFrameStart, 0, 0, 735.0f, 945.0f, 11, 11);
    if (!chars)
        return;
    setProtocol("AirAsync%d-", chars);
    // The name gives the full character count, but the bytes listed stop at the 16 that cBits
    // holds.
    for (int j = 0; j < chars && j < 16; ++j)
        appendProtocol(j ? ".%02X" : "%02X", cBits[j]);
}

// Holds its place in the table; serial frames are read by tryAirAsync.
void Signal::tryAsync() {}
