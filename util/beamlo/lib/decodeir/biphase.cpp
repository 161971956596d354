// Bi-phase (Manchester) recognisers.
#include <cstdint>
#include <cstring>

#include "decoder_memory.h"
#include "ir_signal.h"

namespace {
// One threshold ends the short range and starts the long one, so phaseBit has no rejected band
// between them. A duration equal to split counts as long.
void setPhaseBit(Signal &s, float shortMin, float split, float longMax) {
    s.fShortMin = shortMin;
    s.fSplit = s.fLongMin = split;
    s.fLongMax = longMax;
}

// Preconditions shared by RC5 and Ad Notam (unit t).
bool rc5Shaped(const Signal &s, float t) {
    return s.nFrameL > 5 && s.fTotal >= 10 * t && s.onMin() >= 0.3f * t && s.onMax() <= 2.4f * t &&
           s.framed(20 * t) && s.fLongest <= 6.5f * t && s.B2() <= 4.5f * t && s.on(0) >= 0.5f * t;
}
}  // namespace

// Decodes phaseBit bits up to the frame's gap, calling `params` before each
// bit. False on a failed bit (or when `params` refuses).
template <class Params>
static bool phaseBitsToGap(Signal &s, Params params) {
    // phaseBit reports the end of the frame by returning 1 with nBit unchanged. The cursor then
    // rests on the short interval before the gap, not on the gap itself.
    while (s.pCursor < s.pFrameGap) {
        if (!params())
            return false;
        // Taken after params, because the callback in tryRC6 moves nBit.
        int before = s.nBit;
        if (!s.phaseBit())
            return false;
        if (s.nBit == before)
            break;  // the next interval is the gap
    }
    return true;
}

// Reads the frame with phaseBit2, which judges a mark together with the space after it, then picks
// the name from the bit count: 14 for plain RC5, 15 for a seven-bit command, 20 with a gap after
// bit 7 for RC5x. Other lengths get a name with a question mark.
void Signal::tryRC5() {
    const float T = 889;
    if (!rc5Shaped(*this, T))
        return;
    fOnMin = 0.3f * T;
    fOnAdj = T;
    fShortRef = T;
    fShortOnMax = 1.3f * T;
    fLongOnAdj = 2 * T;
    fLongRef = 2 * T;
    fLongOnMax = 2.4f * T;
    fSumMin = 0.5f * T;
    fShortSumMax = 1.4f * T;
    fLongSumMin = 1.55f * T;
    fLongSumMax = 2.4f * T;
    // Starts as an empty range, so the first deviation folded in becomes both minimum and maximum.
    fUnitMin = 99999;
    fUnitMax = -99999;
    cleanup();
    nBit = 1;  // bit 0 is the first start bit, left 0
    nState = 1;
    bool extended = false;
    while (pCursor < pFrameGap) {
        if (nBit > 127)
            return;
        int r = phaseBit2();
        if (r == 0)
            return;
        if (r == -1) {
            // The extended form's gap of 4T after bit 7.
            if (nBit != 8)
                return;
            // At an on-duration the mark before the gap is whole; after a
            // long mark (or a short carry) only fCarry precedes the gap.
            float v = nState > 0 ? pCursor[0] + pCursor[-1] : fCarry + pCursor[0];
            if (v < 4.5f * T || v > 6.5f * T)
                return;
            ++pCursor;
            // The length decides bit 8. Up to 5.5T (4889.5) the next mark belongs to bit 8, which
            // stays 0, and the mark's excess over T is carried on. Above that bit 8 is 1 and
            // reading resumes at the mark.
            if (v <= 5.5f * T) {
                fCarry = *pCursor - T;
                if (fCarry < -0.7f * T || fCarry > 0.3f * T)
                    return;
                nState = 0;
                ++pCursor;
            } else {
                nState = 1;
                putBit(8);
            }
            ++nBit;
            extended = true;
        }
        // Limits the spread of the deviations, not their size: a steady offset passes, uneven
        // timing fails.
        if (fUnitMax - fUnitMin > 300)
            return;
    }
    if (nBit < 8)
        return;
    makeMsb();
    // The second start bit counts inverted as 64, so a 0 there turns a six-bit 5 into 69.
    int high64 = field(1, 1) ? 0 : 64;
    *pDevice = field(3, 7);
    setMisc("T=%d", field(2, 2));
    *pOBC = field(nBit - 6, nBit - 1) + high64;
    if (extended) {
        setProtocol("RC5x");
        if (nBit == 20) {
            *pOBC = field(14, 19);
            *pSubDevice = field(8, 13) + high64;
            return;
        }
    } else {
        if (nPreempt > 2)
            return;
        setProtocol("RC5");
        if (nBit == 14) {
            // field(8, 15) reaches two bits past the 14-bit frame. & ~3 clears those two places,
            // which leaves room for the variants made by adding 1 and 2.
            pHex[0] = (255 - field(8, 15)) & ~3;
            pHex[1] = pHex[0] + 1;
            pHex[2] = pHex[0] + 2;
            return;
        }
        // Here the command has seven bits of its own, so the 64 from the start bit goes to the
        // device instead.
        if (nBit == 15) {
            setProtocol(nFreq > 55000 && nFreq < 59000 ? "RC5-7F-57" : "RC5-7F");
            *pDevice += high64;
            *pOBC = field(8, 14);
            pHex[0] = 255 - *pOBC;
            return;
        }
    }
    // Shows the two start bits and the bit count, as in "RC5-1-13?". With exactly 8 bits the OBC
    // taken above from bits 2 to 7 is kept.
    appendProtocol("-%d-%d?", field(0, 1), nBit);
    if (nBit > 16) {
        *pOBC = field(nBit - 8, nBit - 1);
        *pSubDevice = field(8, nBit - 9);
    } else if (nBit > 8) {
        *pOBC = field(8, nBit - 1);
    }
}

// The callback changes the limits of phaseBit with the bit number, since the leader and the wide
// trailer bit need other ranges than plain bits. It also skips slots so that the data starts at
// bit 16: 16 data bits end at nBit 32.
void Signal::tryRC6() {
    if (!(nFrameL > 9 && on(0) == fLongest && fLongest >= 888 && fLongest <= 5328 && gap() >= 8880))
        return;
    cleanup();
    ++pCursor;
    fGlitchOff = 111;
    bool ok = phaseBitsToGap(*this, [this] {
        switch (nBit) {
        case 0:
            setPhaseBit(*this, 444, 1110, 1554);
            fPairMin = 222;
            fPairMax = 666;
            break;
        case 1:
            // Bit 0 is stored with the state before this flip, and the mode bits are counted from
            // the state after it.
            nState = 1 - nState;
            setPhaseBit(*this, 222, 666, 1110);
            break;
        case 4:  // the trailer bit, stored at bit 8
            nBit = 8;
            // phaseBit reads from the middle of one bit to the middle of the next. Here that is a
            // plain half of 444 and a trailer half of 888, so a change of value shows as one
            // interval of 1332, inside 888 to 1554.
            setPhaseBit(*this, fShortMin, 888, 1554);
            fPairMin = 444;
            fPairMax = 1110;
            break;
        case 9:  // end of the trailer
            nBit = 16;
            // The same widths in reverse order: the trailer's second half of 888, then a plain
            // half of 444.
            setPhaseBit(*this, 444, 1110, 1554);
            fPairMin = 222;
            fPairMax = 666;
            break;
        case 17:
            setPhaseBit(*this, 222, 666, 1110);
            break;
        case 128:
            return false;
        }
        return true;
    });
    if (!ok || nBit <= 23)
        return;
    makeMsb();
    int mode = field(0, 3);
    *pOBC = field(nBit - 8, nBit - 1);
    if (nBit == 48 && mode == 6 && field(16, 23) == 0x80 && field(8, 8) == 0) {
        setProtocol("MCE");
        setMisc("T=%d", field(32, 32));
        *pDevice = field(33, 39);
        *pSubDevice = field(24, 31);
        pHex[0] = *pOBC;
        return;
    }
    setMisc("T=%d", field(8, 8));
    if (nBit > 24)
        *pDevice = nBit < 32 ? field(16, nBit - 1) : field(16, 23);
    if (nBit == 32 && mode == 0) {
        setProtocol("RC6");
        pHex[0] = *pOBC;
        return;
    }
    if (nBit > 32)
        *pSubDevice = field(24, nBit - 9);
    if (nBit == 40 && mode == 6) {
        setProtocol("Replay");
        pHex[0] = *pOBC;
    } else if (nPreempt < 3) {
        // Data bits count from bit 16, so nBit 40 in mode 5 gives "RC6-5-24".
        setProtocol("RC6-%d-%d", mode, nBit - 16);
    }
}

// Matches fixed atoms of 2T each instead of following the transitions as tryRC5 does. The frame
// must give exactly 14 atoms, of which the first two read 0 and 1.
void Signal::tryAdNotam() {
    const float T = 889;
    if (!rc5Shaped(*this, T) || offMax() > 3 * T)
        return;
    cleanup();
    if (!processManchesterAtoms(0, 14, 0, 2 * T, pFrameStart) || nBit != 14 || getMsb(0, 2) != 1)
        return;
    setProtocol("Ad Notam");
    *pDevice = static_cast<int>(getMsb(2, 6));
    *pOBC = static_cast<int>(getMsb(8, 6));
}

// One reader serves three unit lengths. At 213 and 315 the 18 bits are TDC, most significant
// first; at 480 they are OrtekMCE, whose successive frames are merged through tdcFP and tdcFC in
// DecoderMemory.
void Signal::tryTDC() {
    if (nFrameL < 8)
        return;
    float U = on(0) < 260 ? 213 : on(0) < 400 ? 315 : 480;
    if (!(fTotal >= 14 * U && onMin() >= 0.3f * U && onMax2() <= 2.4f * U && framed(40 * U) &&
          fLongest <= 4.5f * U && B2() <= 4.5f * U && on(0) >= 0.5f * U))
        return;
    fGlitchOff = 0.25f * U;
    fShortMin = fPairMin = 0.5f * U;
    fSplit = fLongMin = fPairMax = 1.5f * U;
    fLongMax = 2.5f * U;
    cleanup();
    // The first mark is the first half of bit 0, so reading starts in the middle of that bit with
    // state 1.
    nBit = 1;
    nState = 1;
    ++pCursor;
    auto always = [] { return true; };
    if (!phaseBitsToGap(*this, always) || nBit != 18)
        return;
    DecoderMemory &memory = decoder_memory();
    if (U < 400) {
        makeMsb();
        *pDevice = static_cast<int>(getMsb(1, 5));
        *pSubDevice = static_cast<int>(getMsb(6, 5));
        *pOBC = static_cast<int>(getMsb(11, 7));
        pHex[0] = 2 * *pOBC;
        setProtocol(U == 213 ? "TDC-56" : "TDC-38");
        memory.tdcFP = memory.tdcFC = 0;
        return;
    }
    // OrtekMCE: bits least significant first.
    if (static_cast<int>(getLsb(14, 4)) != __builtin_popcount(getLsb(1, 13)) - 1)
        return;
    // Reached when bits 14 to 17 hold one less than the number of ones in bits 1 to 13: five ones
    // need a 4.
    setPreempt(3);
    int pos = static_cast<int>(getLsb(6, 2));
    float *end = pFrameGap + 1;
    while (end < pDursEnd && *end <= 19200)
        ++end;
    bool absorbed = false;
    if (end < pDursEnd) {
        // phaseBit and phaseBitsToGap both stop at pFrameGap, so it has to point at the next
        // frame's gap while that frame is read, and is put back afterwards.
        float *savedGap = pFrameGap;
        pFrameGap = end;
        // Skips the gap and the next frame's first mark. The new bits go to 19 to 35, each 18
        // above its counterpart in the first frame.
        pCursor = savedGap + 2;
        nBit = 19;
        nState = 1;
        bool ok = phaseBitsToGap(*this, always);
        pFrameGap = savedGap;
        int b2425 = static_cast<int>(getLsb(24, 2));
        // Going from position 3 to 2 or 1 loses a one bit, so the check value falls by one. From 2
        // to 2 or 1 the number of ones stays the same.
        int expected = (pos == 3 && b2425 < 3) ? 1 : 0;
        absorbed = ok && nBit == 36 && (pos == 3 || pos == 2) && (b2425 == 2 || b2425 == 1) &&
                   getLsb(19, 5) == getLsb(1, 5) && getLsb(26, 6) == getLsb(8, 6) &&
                   static_cast<int>(getLsb(14, 4)) - static_cast<int>(getLsb(32, 4)) == expected;
    }
    if (absorbed) {
        // A frame with a matching successor is counted but not reported. tdcFP keeps the position
        // of the first one, for the frame that ends the run.
        if (memory.tdcFP == 0)
            memory.tdcFP = pos;
        if (memory.tdcFC == 0)
            setzContext();
        ++memory.tdcFC;
        return;
    }
    setProtocol("OrtekMCE");
    *pDevice = 31 - static_cast<int>(getLsb(1, 5));
    *pOBC = 63 - static_cast<int>(getLsb(8, 6));
    pHex[0] = 0xFC - rev8(*pOBC);
    nCopies = memory.tdcFC;
    nRepeatKind = 6;
    struct Ending {
        int fp, pos, kind, kind2;
        const char *misc;
    };
    // Keyed by the first recorded position and the present one. 3 followed by 1 is a complete
    // sequence, and its kind2 of -1 leaves the kind 6 set above.
    static const Ending endings[] = {
        {3, 1, 6, -1, ""},
        {2, 1, 5, 1, "no start frame"},
        {1, 1, 0, 6, "only end frame"},
        {3, 2, 4, 0, "no end frame"},
        {2, 2, 1, 2, "no start and end frames"},
    };
    const Ending *ending = nullptr;
    for (const Ending &e : endings)
        if (e.fp == memory.tdcFP && e.pos == pos)
            ending = &e;
    if (!ending) {
        nRepeatKind = 0;
        nRepeatKind2 = 5;
        setMisc("only start frame");
    } else if (ending->kind2 >= 0) {
        nRepeatKind = ending->kind;
        nRepeatKind2 = ending->kind2;
        setMisc("%s", ending->misc);
    }
    memory.tdcFC = memory.tdcFP = 0;
}

// The first mark chooses between a form with a leader and 32 bits and one with 22 bits and no
// leader. The following frame is read as well, because a repeat is recognised by comparing the
// two; it is then absorbed, and the frame that ends the run is reported.
void Signal::tryCanalSat() {
    if (nFrameL < 11 || fTotal < 5000)
        return;
    bool leader = on(0) >= 1000;
    float U;
    if (leader) {
        U = b3() >= 600 ? 330 : 270;
        if (!(on(0) == fLongest && fLongest >= 3.5f * U && fLongest <= 14 * U))
            return;
    } else {
        U = b3() >= 570 ? 320 : 250;
        if (!(on(0) >= 0.5f * U && fLongest >= 0.5f * U && fLongest <= 2.5f * U))
            return;
    }
    if (!(framed(40 * U) && onMin() >= 0.3f * U && onMax2() <= 4.5f * U && B2() <= 7 * U))
        return;
    fGlitchOff = 0.25f * U;
    fPairMin = 0.5f * U;
    fPairMax = 1.5f * U;
    cleanup();
    nBit = 1;
    int state0 = leader ? 0 : 1;
    nState = state0;
    // Skips the leader's mark and space, or without a leader just the first mark, which is the
    // first half of bit 0.
    pCursor += 2 - state0;
    // Parameters before bit `first` (the leader's first bit) and the others.
    auto params = [&](int first) {
        return [this, first, leader, U] {
            // The first bit after the leader has wider intervals. For U = 330 a short one lies
            // between 495 and 825 and a long one goes up to 1188; for later bits the limits are
            // 165, 495 and 825.
            if (leader && nBit == first)
                U == 330 ? setPhaseBit(*this, 1.5f * U, 2.5f * U, 3.6f * U)
                         : setPhaseBit(*this, 2.4f * U, 3.5f * U, 4.8f * U);
            else
                setPhaseBit(*this, 0.5f * U, 1.5f * U, 2.5f * U);
            return true;
        };
    };
    if (!phaseBitsToGap(*this, params(1)) || nBit != (leader ? 33 : 23))
        return;
    if (!leader && getBit(15))
        return;

    // The following frame
    float *end = pFrameGap + 1;
    while (end < pDursEnd && *end <= 40 * U)
        ++end;
    if (end < pDursEnd) {
        float *savedGap = pFrameGap;
        pFrameGap = end;
        pCursor = savedGap + 3 - state0;
        nState = state0;
        ++nBit;
        // The result is not tested, as nBit shows whether a whole frame followed: 34 + 32 = 66
        // with a leader, 24 + 22 = 46 without.
        phaseBitsToGap(*this, params(34));
        pFrameGap = savedGap;
    }
    makeMsb();
    auto bits = [this](int a, int b) { return getMsb(a, b - a + 1); };
    DecoderMemory &memory = decoder_memory();
    auto absorb = [&] {
        if (memory.canalSatFC == 0)
            setzContext();
        ++memory.canalSatFC;
    };
    bool startFrame = false, endFrame = false;
    if (leader) {
        uint32_t a = bits(1, 32), b = bits(34, 65);
        auto nibbleSum = [&](int from) {
            uint32_t sum = 0;
            for (int k = 0; k < 7; ++k)
                sum += bits(from + 4 * k, from + 4 * k + 3);
            return sum % 16;
        };
        // The eighth nibble is the sum of the seven before it modulo 16: 1 to 7 add up to 28, so
        // 12 is expected.
        if (bits(29, 32) != nibbleSum(1))
            return;
        if (nBit == 66) {
            if (bits(62, 65) != nibbleSum(34))
                return;
            // Word bits are numbered from the least significant bit.
            uint32_t x = (a ^ b) & ~0xFu;
            // The check nibble is masked out of x because it changes with the data. Bit 26 set in
            // the first frame and clear in the second marks a start frame, whose word is saved
            // before it is absorbed.
            if (x == 1u << 26 && (a >> 26 & 1)) {
                nCanalSatA = 1;
                memory.confBits1to32 = a;
                memory.confBits34to65 = b;
                absorb();
                return;
            }
            // Bit 23 set in the second frame but not in the first marks an end frame. This pair is
            // reported at once, from the first word.
            if (x == 1u << 23 && (b >> 23 & 1)) {
                nCanalSatB = 1;
                memory.confBits1to32 = a;
                memory.confBits34to65 = b;
                endFrame = true;
            }
        }
        startFrame = nCanalSatA != 0;
        endFrame = endFrame || nCanalSatB != 0;
    } else if (nBit == 46 && (bits(37, 37) != bits(14, 14)) == (memory.canalSatM == 0) &&
               bits(1, 13) == bits(24, 36) && bits(15, 22) == bits(38, 45)) {
        // The second frame's fields lie 23 bits above the first's. While canalSatM is 0 the toggle
        // in bit 14 must differ between the two, and afterwards it must agree: one start frame,
        // then equal repeats.
        memory.canalSatM = 1;
        absorb();
        return;
    }

    if (!leader) {
        setProtocol(U == 250 ? "CanalSat" : "CanalSatLD");
        *pDevice = static_cast<int>(bits(1, 7));
        *pSubDevice = static_cast<int>(bits(8, 13));
        *pOBC = static_cast<int>(U == 250 ? bits(16, 22) : bits(16, 21));
        if (U == 250)
            pHex[0] = 2 * *pOBC;
        nRepeatKind = 4;
        if (memory.canalSatM == 0) {
            nRepeatKind = nRepeatKind2 = 1;
            setMisc("no start frame");
        }
    } else {
        // A recognised start or end frame is described by the saved word, not by the bits just
        // read.
        uint32_t c = (startFrame || endFrame) ? memory.confBits1to32 : bits(1, 32);
        auto cbits = [c](int a, int b) { return static_cast<int>(c >> a & ((1u << (b - a + 1)) - 1)); };
        // The low byte's high nibble names the form; the unit decides otherwise.
        int form = startFrame ? 270 : endFrame ? 330 : cbits(4, 7) == 0xF ? 270 : cbits(4, 7) == 0x5 ? 330
                                                                                           : static_cast<int>(U);
        auto appendNote = [this](const char *note) { pMisc[0] ? appendMisc(", %s", note) : setMisc("%s", note); };
        const char *band = nFreq < 46001 ? "36" : "56";
        if (form == 270) {
            setProtocol("Amino-%s", band);
            *pDevice = cbits(28, 31);
            *pSubDevice = cbits(16, 23);
            *pOBC = pHex[0] = cbits(8, 15);
            if (cbits(4, 7) != 15)
                setMisc("E = %d", cbits(4, 7));
            if (!startFrame) {
                nRepeatKind = 1;
                nRepeatKind2 = cbits(26, 26) ? 0 : 1;
                appendNote(cbits(26, 26) ? "no end frame" : "no start frame");
            } else {
                nRepeatKind = 4;
            }
        } else {
            // With another whole frame behind it this one is just counted, and the report waits
            // for the end of the run.
            if (!endFrame && nBit == 66) {
                absorb();
                return;
            }
            setProtocol("Zaptor-%s", band);
            *pDevice = cbits(24, 31);
            *pSubDevice = cbits(16, 22);
            *pOBC = pHex[0] = cbits(8, 15);
            if (cbits(4, 7) != 5)
                setMisc("E = %d", cbits(4, 7));
            if (!endFrame) {
                nRepeatKind = cbits(23, 23) ? 0 : 1;
                nRepeatKind2 = cbits(23, 23) ? 6 : 0;
                appendNote(cbits(23, 23) ? "no start frame" : "no end frame");
            } else {
                nRepeatKind = 5;
            }
        }
    }
    // The absorbed frames become the copy count, and both counters start afresh for the next run.
    nCopies = memory.canalSatFC;
    memory.canalSatM = memory.canalSatFC = 0;
}

// An atom holds two bits, so a frame is 12 atoms or 24 bits, and the next frame goes to atoms 12
// to 23. As in tryCanalSat, the toggle must change within the first pair of frames and stay the
// same in later pairs.
void Signal::tryHumax() {
    if (!(nFrameL >= 7 && framed(5040) && offMax() <= 945))
        return;
    cleanup();
    if (!processHumaxAtoms(0, pFrameStart, 2 * nFrameL - 1))
        return;
    float *next = pFrameGap + 1;
    float *end = next;
    while (end < pDursEnd && *end <= 2000)
        ++end;
    bool second = end < pDursEnd && processHumaxAtoms(12, next, static_cast<int>(end - next));
    setPreempt(1);
    makeMsb();
    auto bits = [this](int a, int b) { return getMsb(a, b - a + 1); };
    DecoderMemory &memory = decoder_memory();
    if (second && bits(24, 36) == bits(0, 12) && bits(40, 47) == bits(16, 23) &&
        (bits(38, 39) != bits(14, 15)) == (memory.humaxM == 0)) {
        memory.humaxM = 1;
        if (memory.humaxFC == 0)
            setzContext();
        ++memory.humaxFC;
        return;
    }
    setProtocol("Humax 4Phase");
    *pDevice = static_cast<int>(bits(2, 7));
    *pSubDevice = static_cast<int>(bits(8, 13));
    *pOBC = static_cast<int>(bits(16, 22));
    setMisc("T=%u", bits(14, 15));
    nRepeatKind = 4;
    if (memory.humaxM == 0) {
        nRepeatKind = nRepeatKind2 = 1;
        appendMisc(", no start frame");
    }
    nCopies = memory.humaxFC;
    memory.humaxFC = memory.humaxM = 0;
}

// Reads one more frame of n bits, with the cursor on the gap before it. Success leaves the cursor
// on the next gap; failure returns -1 and puts it back. The new bits replace the old ones, so
// tryXX copies its value out first.
int Signal::moreBlaupunkt(int n) {
    float *saved = pCursor;
    if (!(pCursor + 3 < pDursEnd && pCursor[2] > B2() && pCursor[2] <= B1() && pCursor[1] <= fSplit &&
          pCursor[3] <= fSplit))
        return -1;
    cleanup();
    pCursor = saved + 4;
    nState = 1;
    while (nBit < n) {
        if (pCursor >= pDursEnd2 || !phaseBit()) {
            pCursor = saved;
            return -1;
        }
    }
    // An even offset from pDurs is a mark: the frame's closing one, passed over to reach the gap.
    if (pairIndex(pCursor) * 2 == pCursor - pDurs)
        ++pCursor;
    if (pCursor >= pDursEnd2 || *pCursor >= B1())
        return static_cast<int>(getLsb(0, n));
    pCursor = saved;
    return -1;
}

void Signal::tryXX() {
    if (!(B1() <= gap() && off(0) > B2() && nFrameL >= 6 && nFrameL <= 20 && nPreempt < 2 && B1() <= 4 * b1()))
        return;
    // The limits scale with this measured unit. An interval between 4u and 5u is neither short nor
    // long and makes phaseBit fail: with u = 100, 450 is refused.
    float u = B1() / 18;
    fGlitchOff = 0.5f * u;
    fShortMin = fPairMin = 2 * u;
    fSplit = fPairMax = 4 * u;
    fLongMin = 5 * u;
    fLongMax = 7 * u;
    cleanup();
    if (on(1) > 4 * u)
        return;
    nState = 1;
    pCursor = pFrameStart + 3;
    if (!phaseBitsToGap(*this, [] { return true; }) || pCursor != pFrameGap || nBit < 8)
        return;
    int n = nBit;
    uint32_t all = getLsb(0, n);
    auto countFollowers = [&](int r) {
        int count = 1;
        // Counts further frames equal to r and stretches the pending span over them; a different
        // value or a failed read ends the count.
        while (moreBlaupunkt(n) == r) {
            ++count;
            nPendingSpan = pairIndex(pCursor) - pairIndex(pFrameStart);
        }
        if (count > 1)
            setMisc("(%d)", count);
    };
    if (n == 9) {
        setPending(2, nFrameL);
        setProtocol("Blaupunkt{body}");
        int value = static_cast<int>(all);
        // Nine ones are a prefix, and the value then comes from the next frame with another split:
        // 197 after a prefix is OBC 5 and device 3, but as a lone body OBC 69 and device 1.
        if (all == 0x1FF) {
            int r = moreBlaupunkt(9);
            if (r < 0 || r == 0x1FF) {
                setProtocol("Blaupunkt{prefix}");
                return;
            }
            setProtocol("Blaupunkt");
            countFollowers(r);
            value = r;
        }
        *pOBC = value & 0x7F;
        *pDevice = value >> 7;
        if (all == 0x1FF) {
            *pOBC = value & 0x3F;
            *pDevice = value >> 6;
        }
        pHex[0] = rev8(*pOBC) / 2 + 0x80;
        return;
    }
    if (n == 15 || n == 16) {
        setPending(2, nFrameL);
        setProtocol("NRC%d{body}", n + 1);
        *pOBC = static_cast<int>(all & 0xFF);
        *pDevice = static_cast<int>(all >> 8);
        // Ones except in bit 0: 0x7FFE for 15 bits.
        uint32_t prefix = (1u << n) - 2;
        if (all != prefix)
            return;
        int r = moreBlaupunkt(n);
        if (r < 0 || static_cast<uint32_t>(r) == prefix) {
            setProtocol("NRC%d{prefix}", n + 1);
            return;
        }
        setProtocol("NRC%d", n + 1);
        countFollowers(r);
        *pOBC = r & 0xFF;
        *pDevice = r >> 8;
        return;
    }
    setProtocol("XX");
    *pDevice = n;
    for (int j = (n + 7) / 8 - 1; j >= 0; --j)
        appendMisc("%02X", cBits[j]);
}

void Signal::tryQ2() {
    if (!(gap() >= 3000 && on(0) >= 1000 && on(0) <= 2000 && off(0) >= 500 && off(0) <= 1300 && B2() <= 2300 &&
          B2() <= burst(0) && b1() >= 900 && nPreempt < 3))
        return;
    fOnMin = 200;
    fOnAdj = 468;
    fShortOnMax = 525;
    fLongOnAdj = 936;
    fLongOnMax = 1050;
    fSumMin = 500;
    fShortRef = 624;
    fShortSumMax = 850;
    fLongSumMin = 950;
    fLongRef = 1248;
    fLongSumMax = 1700;
    fCarry = 0;
    cleanup();
    ++pCursor;
    nState = 0;
    // Both 0 and -1 give up here; tryRC5 is the caller that can carry on after a -1.
    while (pCursor < pFrameGap)
        if (phaseBit2() < 1)
            return;
    if (nBit <= 9)
        return;
    int n = nBit;
    auto bits = [this](int a, int b) { return static_cast<int>(getLsb(a, b - a + 1)); };
    // Between a leading 1 and a closing 0 lie inverted nibbles, the last of them a check. 18 bits
    // thus hold three data nibbles and the check.
    if (n % 4 == 2 && getBit(0) && !getBit(n - 1)) {
        int s = 0, v = 0;
        for (int start = 1; start < n - 1; start += 4) {
            v = 15 - bits(start, start + 3);
            size_t len = std::strlen(pMisc);
            if (len > 0)
                pMisc[len - 1] = 0;  // the new digit takes the place of the space
            appendMisc("%X ", v);
            // The carry out of the low nibble is added back in: 14 and 5 make 19, and a further 2
            // gives 2 + 1 + 3 = 6. The check nibble itself is left out.
            if (start + 4 < n - 1)
                s = v + s / 16 + s % 16;
        }
        if (v == s % 16) {
            setProtocol("Solidtek%d", n - 2);
            if (n == 22) {
                *pDevice = 15 - bits(1, 4);
                *pSubDevice = 63 - bits(5, 10);
                *pOBC = 63 - bits(11, 16);
            } else if (n == 18) {
                *pDevice = 15 - bits(1, 4);
                *pSubDevice = 1 - bits(12, 12);
                *pOBC = 127 - bits(5, 11);
                if (*pDevice == 0 && *pSubDevice == 0 && *pOBC == 0)
                    setPending(3, nFrameL);
            }
            return;
        }
        size_t len = std::strlen(pMisc);
        if (len > 0)
            pMisc[len - 1] = 0;
        appendMisc("-%X", s % 16);
    }
    setProtocol("S:%d", n);
    int bytes = (n + 7) / 8;
    // Fills up the last byte with ones, which the inversion below turns into zeros; 18 bits gain
    // six.
    for (int b = n; b < 8 * bytes; ++b)
        putBit(b);
    for (int j = 0; j < bytes; ++j)
        appendProtocol(".%02X", rev8(255 - cBits[j]));
}
