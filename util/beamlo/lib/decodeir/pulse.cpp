// Pulse-width and pulse-position recognisers.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "decoder_memory.h"
#include "ir_signal.h"

// Takes 12- or 10-pair frames whose pair lengths differ by less than a quarter, so mark length
// carries the bit and the split point is a third of the shortest pair.
void Signal::tryX10() {
    if (nFrameL != 12 && nFrameL != 10)
        return;
    int start = pairIndex(pFrameStart);
    // The frame must be set off on its left by a long gap, by a preceding mark of at least B1(),
    // or, at the first pair of the repeat part, by such a mark in the last pair of the repeat
    // part, because a repeat also follows its own end.
    bool leftOk = framedLeft(onMax()) || (start > 0 && B1() <= on(-1)) ||
                  (start == nSingle && nRepeat > 0 && B1() <= pDursEnd[-2]);
    if (!(B1() < onMax() && 4 * B1() < 5 * b1() && static_cast<double>(b1()) >= 6328.000000000001 &&
          B1() <= 10848 && leftOk))
        return;
    cleanup();
    fSplit = b1() / 3;
    decodeX(11);
    int u = static_cast<int>(getLsb(0, 6));
    if (nFrameL == 12) {
        if (getBit(0))
            pHex[0] = rev8(u);
        // Bits 1 to 5 come again inverted in bits 6 to 10, and a five-bit value and its complement
        // add up to 31, as 5 and 26 do.
        if (u / 2 + static_cast<int>(getLsb(6, 5)) == 31) {
            setProtocol("X10");
            *pOBC = u / 2;
            bAltRepeat = 0;
        }
        return;
    }
    setProtocol("X10:%u", msb(getLsb(5, 4), 4));
    *pOBC = u % 32;
    // This form has no start bit, so 2 * OBC + 1 puts one back and the hex value agrees with the
    // 12-pair form: OBC 5 gives 11, and rev8(11) is 208.
    pHex[0] = rev8(2 * *pOBC + 1);
    nRepeatKind = 0;
    nRepeatKind2 = 5;
    setMisc("invalid signal");
    bAltRepeat = 1;
}

// Reads a leader pair followed by 8, 12, 15 or 20 data bits, the pair count choosing the variant.
// Bits are told apart by pair length, except for the last one, whose space is the frame gap.
void Signal::trySony() {
    float wide = std::max(6 * off(0), 1.5f * fLongest);
    bool ok = (nFrameL == 13 && framed(7 * fLongest)) ||
              (nFrameL == 9 && B2() < 1980 && B1() < 3300 && framed(wide)) || (nFrameL == 16 && framed(wide)) ||
              (nFrameL == 21 && framed(2 * fLongest));
    if (!ok || offMin() <= 480)
        return;
    // The leader is normally the longest burst; when it is not, the longest
    // burst is the long bit, and a leader shorter than b2 leaves b2 as short.
    float hi = B2(), lo = b1();
    if (burst(0) <= B2()) {
        if (burst(0) < b2())
            lo = b2();
        hi = B1();
        if (hi >= 2350)
            return;
    } else if (b1() <= B1() / 3) {
        return;
    }
    // Short pairs must exceed five ninths of the long ones, and the spaces must be nearly equal,
    // since the mark carries the bit.
    if (!(0.5555556f * hi < lo && offMax() < 1.6f * offMin()))
        return;
    fSplit = 0.8333333f * hi;
    // A split below the shortest data pair means that all data pairs have about the same length,
    // so the frame itself can't show whether they are long or short. A fixed split decides: with
    // pairs of 1200 the relative split would be 1000, and 1500 classes them as short.
    if (fSplit < lo) {
        if (!(burst(0) > 1980 && hi < 1980 && lo > 900))
            return;
        fSplit = 1500;
    }
    cleanup();
    pCursor = pFrameStart + 2;
    decodeX2(nFrameL - 2);
    // The last bit is judged by its mark alone. With hi at 1800 the split is 1500, so a mark above
    // about 798 counts as long: 1200 gives 1 and 600 gives 0.
    if (fSplit < 1.8796992f * on(nFrameL - 1))
        putBit(nBit);
    ++nBit;
    setProtocol("Sony%d", nFrameL - 1);
    if (nFrameL == 9) {
        *pOBC = cBits[0];
        return;
    }
    setPending(2, nFrameL);
    *pOBC = static_cast<int>(getLsb(0, 7));
    pHex[0] = rev8(*pOBC);
    // The device takes the bits left after the seven OBC bits: five in the 12-bit form, eight in
    // the 15-bit form.
    if (nFrameL < 17) {
        *pDevice = static_cast<int>(getLsb(7, nBit - 7));
        // A seven-bit OBC leaves bit 0 of its reversed byte clear, so adding 1 sets just that bit:
        // OBC 21 gives 168 and 169.
        pHex[1] = pHex[0] + 1;
    } else if (nFrameL == 21) {
        *pDevice = static_cast<int>(getLsb(7, 5));
        *pSubDevice = static_cast<int>(getLsb(12, 8));
    }
}

void Signal::trySingleBurstSize() {
    if (nFrameL != 16 || B1() > 1.3f * b1())
        return;
    // When all marks are nearly alike, their midpoint would split noise, so half of the mean pair
    // length is used instead: pairs of 2000 give 1000.
    fSplit = onMax() <= 1.4f * onMin() ? (B1() + b1()) / 4 : (onMax() + onMin()) / 2;
    cleanup();
    decodeX(17);
    // The second byte must be the complement of the first; two bytes add up to 255 in no other
    // case.
    if (cBits[0] + cBits[1] != 255)
        return;
    setProtocol("pid-0003");
    *pOBC = cBits[0];
    pHex[0] = rev8(cBits[0]);
    setPending(2, 16);
}

void Signal::tryGXB() {
    float gH = burstStats.gapHigh;
    // The first pair is a short leader and the shortest of the frame; the remaining pairs start at
    // 1.5 times its length and stay within a quarter of each other, which leaves the bit to the
    // mark.
    if (!(nFrameL == 15 && gH == b2() && b1() < onMax() && burst(0) == b1() && 1.5f * b1() <= gH &&
          B1() <= 1.25f * gH))
        return;
    fSplit = gH / 2;
    cleanup();
    pCursor = pFrameStart + 2;
    decodeX(13);
    makeMsb();
    *pDevice = static_cast<int>(getMsb(0, 4));
    *pOBC = static_cast<int>(getMsb(4, 8));
    // The ninth bit is a parity bit over the eight OBC bits. A frame that fails the test is still
    // accepted, but its name then shows the first 12 bits in hex and the parity bit.
    if (parity(getMsb(4, 9)))
        setProtocol("GXB");
    else
        setProtocol("GXB-%03X.%u", getMsb(0, 12), getMsb(12, 1));
}

void Signal::trySunfire() {
    if (!(nFrameL == 25 && off(0) > B2() && framed(B1())))
        return;
    cleanup();
    pCursor = pFrameStart + 2;
    fSplit = b1();
    decodeX(24);
    // Two 12-bit halves add up to 0xFFF just when one is the complement of the other, as 0x123 and
    // 0xEDC are.
    if (getLsb(0, 12) + getLsb(12, 12) != 0xFFF)
        return;
    makeMsb();
    setProtocol("Sunfire");
    *pDevice = static_cast<int>(getMsb(0, 4));
    *pOBC = static_cast<int>(getMsb(4, 8));
}

namespace {
// One bit per pair: long on and short off is 1, short on and long off is 0.
// False on any other pair (both long is allowed only in the last pair).
bool readOnOffBits(Signal &s) {
    if (!(s.B1() <= 1.15f * s.b1() && s.framed(16 * s.fLongest)))
        return false;
    // Pairs are of nearly equal length, so 0.4 of one lies between a short and a long part: for
    // 1500 the split is 600, and 1000 on with 500 off reads as 1.
    s.fSplit = 0.4f * s.b1();
    s.cleanup();
    for (int k = 0; k < s.nFrameL; ++k) {
        bool longOn = s.on(k) > s.fSplit, longOff = s.off(k) > s.fSplit;
        if (longOn && longOff && k != s.nFrameL - 1)
            return false;
        if (!longOn && !longOff)
            return false;
        if (longOn)
            s.putBit(k);
    }
    // putBit leaves nBit alone, so the count is set here.
    s.nBit = s.nFrameL;
    return true;
}
}  // namespace

// F12 takes the 12- and 32-pair frames, Bryston the 18-pair ones.
void Signal::tryF12() {
    if ((nFrameL != 12 && nFrameL != 32) || !readOnOffBits(*this))
        return;
    // The short form holds its fields least significant bit first. The long form is four bytes
    // sent most significant bit first, hence the rev8 calls.
    if (nFrameL == 12) {
        setProtocol("F12");
        *pDevice = static_cast<int>(getLsb(0, 3));
        *pSubDevice = getBit(3);
        *pOBC = static_cast<int>(getLsb(4, 8));
        return;
    }
    setProtocol("F32");
    *pDevice = rev8(cBits[0]);
    *pSubDevice = rev8(cBits[1]);
    *pOBC = rev8(cBits[2]);
    setMisc("E = %d", rev8(cBits[3]));
}

void Signal::tryBryston() {
    // The pair length must be six to eight times the shortest space. This test stands before
    // readOnOffBits, which clears the bit buffer.
    if (nFrameL != 18 || B3() < 6 * offMin() || B3() > 8 * offMin() || !readOnOffBits(*this))
        return;
    setProtocol("Bryston");
    *pDevice = static_cast<int>(getLsb(0, 10));
    *pOBC = static_cast<int>(getLsb(10, 8));
}

// Reads a leader, 16 bits, a separator at pair 17 with mark and space of about two units, 16 more
// bits and a closing pair.
void Signal::tryElan() {
    float unit = offMin();
    auto within = [unit](float v) { return v >= 1.6f * unit && v <= 2.4f * unit; };
    if (!(nFrameL == 35 && B3() >= 2.4f * unit && B3() <= 3.6f * unit && within(on(17)) && within(off(17))))
        return;
    cleanup();
    fSplit = 0.4f * b1();
    for (int k = 1; k < 35; ++k) {
        if (k == 17)
            continue;
        // A 1 has a long space. With a unit of 400 and a shortest pair of 800, the split is 320,
        // so a space of 800 passes 640 and one of 400 does not.
        if (on(k) > fSplit && off(k) > 2 * fSplit)
            putBitMsb(nBit);
        ++nBit;
    }
    // Pairs 1 to 16 fill bytes 0 and 1, pairs 18 to 33 bytes 2 and 3, the second of each two being
    // the complement of the first. The closing pair lands in cBits[4], which is not read.
    if (cBits[1] != (~cBits[0] & 0xFF) || cBits[3] != (~cBits[2] & 0xFF))
        return;
    setProtocol("Elan");
    *pDevice = cBits[0];
    *pOBC = cBits[2];
}

void Signal::tryDirecTV() {
    if (!(nFrameL == 10 && B2() <= 0.66f * burst(0) && onMax2() <= 0.75f * on(0) && framed(onMax())))
        return;
    // Marks and spaces alike carry one bit per duration. If all marks are short, 0.75 of the
    // longest would fall below them and read them as long; the second term prevents that: marks of
    // 600 give 900, not 450.
    fSplit = std::max(0.75f * onMax2(), 1.5f * onMin());
    cleanup();
    for (int k = 2; k < 18; ++k, ++nBit)
        if (dur(k) > fSplit)
            putBitMsb(nBit);
    int o = static_cast<int>(getMsb(4, 8));
    // Taking the OBC as two-bit digits from the top, the formula weighs them 7, 5, 3 and 1. For
    // 0x35 the digits 0, 3, 1, 1 give 19, so the check nibble must be 3.
    if (static_cast<int>(getMsb(12, 4)) != mod16(o - o / 4 - 7 * (o / 16) - 13 * (o / 64)))
        return;
    nRepeatKind = 11;
    *pDevice = static_cast<int>(getMsb(0, 4));
    *pOBC = pHex[0] = o;
    setProtocol("DirecTV");
    DecoderMemory &memory = decoder_memory();
    // Bit 0 is set from the gap of the first frame seen and then kept across signals while
    // directvParmSet stays true.
    if (!memory.directvParmSet) {
        memory.directvParmSet = true;
        memory.directvParm = gap() > 20000 ? 1 : 0;
    }
    int carrier = nFreq < 39001 ? 2 : nFreq <= 48000 ? 0 : 4;
    // The carrier bits are renewed with each accepted frame: a kept gap bit of 1 with a frequency
    // of 38000 gives 3.
    memory.directvParm = (memory.directvParm & 1) | carrier;
    setMisc("Parm = %d", memory.directvParm);
}

void Signal::tryNokia() {
    if ((nFrameL != 8 && nFrameL != 14 && nFrameL != 18) || gap() <= 1036.5f)
        return;
    // Truncation toward zero makes the last test a range: the ratio of shortest space to shortest
    // mark must lie between about 0.68 and 2.68.
    if (onMax2() >= on(0) || onMax2() > 246 || B1() > 1036.5f || burst(0) > 783 ||
        std::trunc(offMin() / onMin() - 1.6829268f) != 0)
        return;
    cleanup();
    for (int k = 1; k <= nFrameL - 2; ++k) {
        // The space picks one of four symbols in steps of 169 from 191.5: a space of 445 gives 1.
        // The first pair is the leader and the last one holds the gap, so 8, 14 and 18 pairs yield
        // 12, 24 and 32 bits.
        int symbol = static_cast<int>(std::floor((off(k) - 191.5f) / 169));
        if (symbol < 0 || symbol > 3)
            return;
        appendBitsMsb(static_cast<uint32_t>(symbol), 2);
    }
    if (nFrameL == 8) {
        setProtocol("Nokia12");
        *pDevice = static_cast<int>(getMsb(0, 4));
        *pOBC = static_cast<int>(getMsb(4, 8));
    } else {
        *pDevice = cBits[0];
        *pSubDevice = cBits[1];
        if (nFrameL == 14) {
            setProtocol("Nokia");
            *pOBC = cBits[2];
        } else {
            setProtocol("Nokia32");
            *pOBC = cBits[3];
            setMisc("X=%d T=%d", cBits[2] % 128, cBits[2] / 128);
        }
    }
    pHex[0] = *pOBC;
}

void Signal::tryQ1() {
    if (!(nFrameL == 14 && onMax2() < on(0) && framed(2 * B1())))
        return;
    // The leader normally lasts six units. If the longest pair exceeds that by over a tenth, it is
    // taken as seven units and the unit is derived from it.
    float u = burst(0) / 6;
    if (6.6f * u < B1())
        u = B1() / 7;
    if (!(b1() >= 3.55f * u && onMax2() <= 2.5f * u && onMax() <= 4.5f * u))
        return;
    cleanup();
    for (int k = 1; k <= 12; ++k) {
        // Pairs of 4, 5, 6 and 7 units give v = 2, 6, 10 and 14, hence symbols 0 to 3. A multiple
        // of 4 marks the band midway between two symbols, where the length is ambiguous.
        int v = static_cast<int>(std::floor(burst(k) * 4 / u - 13.5f));
        if (v % 4 == 0)
            return;
        int symbol = (v / 4) & 3;
        if (symbol & 1)
            putBit(nBit);
        if (symbol & 2)
            putBit(nBit + 1);
        nBit += 2;
    }
    setProtocol("?1-%02X-%02X-%02X", cBits[0], cBits[1], cBits[2]);
    *pDevice = cBits[0];
    *pSubDevice = static_cast<int>(getLsb(14, 2));
    *pOBC = static_cast<int>(getLsb(8, 6));
    setMisc("C=%X", getLsb(16, 4) ^ getLsb(8, 4));
}

namespace {
constexpr float kSejinUnit = 310;

// Extends the time grid of a Sejin message over the durations from `p` up to
// (not including) `end`, in (off, next on) steps. False when the grid would
// need more bits than the buffer holds.
bool sejinGrid(Signal &s, const float *p, const float *end, int &t) {
    for (; p < end; p += 2) {
        // Rounding each step to whole units keeps t on the grid. A symbol slot is four units wide
        // and starts at 2 * nBit, so with nBit at 2 a step from 4 to 6 gives 6 - 4 - 1 = 1.
        t += static_cast<int>((p[0] + p[1]) / kSejinUnit + 0.5f);
        if (t > 2 * s.nBit) {
            if (s.nBit + 2 > 128)
                return false;
            s.appendBitsMsb(static_cast<uint32_t>(std::min(t - 2 * s.nBit - 1, 3)), 2);
        }
    }
    return true;
}
}  // namespace

void Signal::trySejin() {
    const float U = kSejinUnit;
    if (!(nFrameL >= 15 && fTotal >= 18000 && fTotal <= 26000 && framed(10 * U) && onMax2() <= 2.4f * U &&
          onMin() >= 0.5f * U && on(0) >= 700 && on(0) <= 1150 && off(0) >= 700 && off(0) <= 1150))
        return;
    cleanup();
    int t = 0;
    if (!sejinGrid(*this, pFrameStart + 1, pFrameGap, t))
        return;
    auto bits = [this](int a, int b) { return static_cast<int>(getMsb(a, b - a + 1)); };
    int nibbleSum = 0;
    // The seven nibbles from bit 2 to bit 29, added modulo 16, must equal the check nibble in bits
    // 30 to 33.
    for (int a = 2; a <= 26; a += 4)
        nibbleSum += bits(a, a + 3);
    if (nBit != 34 || bits(0, 1) != 3 || bits(30, 33) != nibbleSum % 16 || (bits(2, 2) == 0 && !framed(100 * U)))
        return;

    DecoderMemory &memory = decoder_memory();
    const float *end = pFrameGap + 1;
    while (end < pDursEnd && *end <= 10 * U)
        ++end;
    // The grid runs on across the gap into the next frame. Bit 10 may differ between the two
    // frames; as the top bit of its nibble it changes the sum by 8, so just bit 30 of the check
    // may change with it.
    if (end < pDursEnd && sejinGrid(*this, pFrameGap, end, t) && nBit == 68 && bits(34, 43) == bits(0, 9) &&
        (bits(2, 2) || !bits(10, 10)) && (!bits(2, 2) || bits(10, 10) == bits(44, 44)) &&
        bits(45, 63) == bits(11, 29) && bits(65, 67) == bits(31, 33) &&
        (bits(30, 30) ^ bits(64, 64)) == (bits(10, 10) ^ bits(44, 44)) && (bits(36, 36) || *end >= 100 * U)) {
        if (memory.sejinFC == 0)
            setzContext();
        // A frame with a matching successor is counted but sets no protocol. The frame that ends
        // the run reports the count through nCopies and resets it.
        ++memory.sejinFC;
        return;
    }

    const char *band = nFreq < 45000 ? "38" : "56";
    int e = bits(26, 29);
    if (!bits(2, 2)) {
        setProtocol("Sejin-1-%s", band);
        *pDevice = bits(2, 9);
        *pSubDevice = bits(11, 17);
        *pOBC = pHex[0] = bits(18, 25);
        setMisc(bits(10, 10) ? "E=%d" : "E=%d, no end frame", e);
    } else {
        // Both deltas are signed bytes: 0xFB is -5.
        int dx = static_cast<int8_t>(bits(10, 17)), dy = static_cast<int8_t>(bits(18, 25));
        int r = bits(10, 17) ? bits(10, 17) : bits(18, 25);
        *pOBC = bits(8, 9);
        *pDevice = 64 - bits(2, 7);
        // For a delta of (5,0) and OBC 0, k is 0 + 8 + 16 = 24 and r is 5, so RMOBC is 6149.
        int k = *pOBC + (bits(10, 17) ? 8 : 0) + (r ? 16 : 0);
        setProtocol("Sejin-2-%s", band);
        if (dx == 0 && dy == 0 && *pOBC == 0)
            setMisc("Btn up; E=%d, RMOBC=%d", e, 256 * k + r);
        else if (dx == 0 && dy == 0)
            setMisc("Btn down (OBC=Btn nbr); E=%d, RMOBC=%d", e, 256 * k + r);
        else if (dx == 0 || dy == 0)
            setMisc("delta = (%d,%d); E=%d, RMOBC=%d", dx, dy, e, 256 * k + r);
        else
            setMisc("delta = (%d,%d); E=%d, RMOBC unsupported", dx, dy, e);
    }
    nCopies = memory.sejinFC;
    memory.sejinFC = 0;
}

void Signal::tryGrundig16() {
    if (!(gap() >= 5000 && fTotal >= 29800 && fTotal <= 35800 && nFrameL >= 10 && nFrameL <= 18))
        return;
    cleanup();
    const float *p = pFrameStart + 3;
    for (int symbol = 0; symbol < 8; ++symbol) {
        if (p >= pFrameGap)
            return;
        // The space is measured in steps of 289, offset by half a step: 578 gives 2. Odd results
        // match no symbol.
        int q = static_cast<int>((p[0] + 144) * 0.0034602077f);
        float span = p[0] + p[1];
        int value;
        switch (q) {
        case 2:
            value = 3;
            break;
        case 4:
            value = 2;
            break;
        case 6:
            value = 1;
            break;
        case 8:
            value = 0;
            break;
        default:
            return;
        }
        // Symbols 1 to 3 take two pairs and symbol 0 takes one, yet all must span the same total
        // time, tested below. Both bounds tests keep the reads short of the frame gap.
        if (q != 8) {
            if (p + 2 >= pFrameGap)
                return;
            span += p[2] + p[3];
            p += 2;
        }
        p += 2;
        if (span < 3000 || span > 4161 || p > pFrameGap)
            return;
        appendBitsMsb(static_cast<uint32_t>(value), 2);
    }
    if (p != pFrameGap)
        return;
    setProtocol(nFreq < 33000 ? "Grundig16-30" : "Grundig16");
    *pDevice = static_cast<int>(getMsb(9, 7));
    *pOBC = static_cast<int>(getMsb(1, 8));
    int u = static_cast<int>(getMsb(2, 8));
    // Each bit pair (h,l) becomes (l, h xor l), so 01 turns into 11, 10 into 01 and 11 into 10:
    // 0x1B gives 0x36.
    pHex[0] = ((u / 2 ^ u) & 0x55) + 2 * (u & 0x55);
    setMisc("T=%u", getMsb(0, 1));
}

void Signal::trySomfy() {
    // After a long leader the rest must last about nine bit times, with B2() as the bit time. A
    // gap of at least B1() keeps the last pair from passing as a short one.
    if (!(nFrameL >= 10 && nFrameL <= 19 && burst(0) >= 1.6f * B2() && B1() <= gap() &&
          fTotal - burst(0) >= 7 * B2() && fTotal - burst(0) <= 8.7f * B2()))
        return;
    cleanup();
    int last = nFrameL - 1, k = 1, bit = 0;
    for (;; ++bit) {
        if (bit > 8 || k > last)
            return;
        float f = burst(k);
        // A short pair is half of a 1: it must join the next pair to fill one bit time. With B2()
        // at 2000, pairs up to 1250 are short.
        if (1.6f * f <= B2()) {
            f += on(k + 1);
            if (k + 1 == last) {
                if (bit != 8 || f < B2() / 2.1f || f > B2())
                    return;
                putBit(bit);
                break;
            }
            f += off(k + 1);
            if (f < B2() / 1.3f || f > B2() / 0.8f || off(k + 1) > f / 2)
                return;
            putBit(bit);
            k += 2;
        } else {
            // The space of the last pair is the gap, so its mark alone decides: with B2() at 2000,
            // a mark above about 952 gives 1.
            if (k == last) {
                if (bit != 8)
                    return;
                if (B2() < 2.1f * on(k))
                    putBit(bit);
                break;
            }
            if (off(k) < on(k))
                putBit(bit);
            k += 1;
        }
    }
    int a = static_cast<int>(getLsb(0, 2)), b = static_cast<int>(getLsb(2, 3)), c = static_cast<int>(getLsb(5, 4));
    // The last four bits check the fields: a = 1 and b = 2 need c = 9.
    if ((b + 4 * a + 3) % 16 != c)
        return;
    setProtocol("Somfy");
    *pOBC = a;
    *pDevice = b;
}
