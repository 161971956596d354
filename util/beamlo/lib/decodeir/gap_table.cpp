// Pulse-distance recogniser: the named protocols by bit count.
#include <algorithm>
#include <cstdio>

#include "gap.h"

namespace {
// Bits a to b, the first least significant.
struct Bits {
    // Held by reference, so the readers below see later writes to cBits. gapCase11to13 and
    // gapCase15 change the bytes after making a Bits and read the new values through it.
    const Signal &s;
    int byte(int j) const { return s.cBits[j]; }
    int lsb(int a, int b) const { return static_cast<int>(s.getLsb(a, b - a + 1)); }
    // Bits a to b, the first most significant.
    int msb(int a, int b) const { return static_cast<int>(Signal::msb(s.getLsb(a, b - a + 1), b - a + 1)); }
    // True when bits a..a+len-1 are the complement of bits c..c+len-1.
    bool complement(int a, int c, int len) const {
        // The 64-bit shift keeps len 32 defined. Without the mask, the ones that ~ puts above len
        // would make the comparison fail for shorter fields.
        uint32_t mask = static_cast<uint32_t>((uint64_t{1} << len) - 1);
        return s.getLsb(a, len) == (~s.getLsb(c, len) & mask);
    }
};
}  // namespace

// Picks the case by bit count alone. Timing and content are tested in the case called, and counts
// not listed are refused.
bool Signal::gapCase(const GapFrame &g) {
    switch (g.n) {
    case 5:
        return gapCase5(g);
    case 6: {
        Bits b{*this};
        if (g.onMax < 60 && g.b1 > 100 && g.B1 < 500 && g.lead > 20000) {
            // msb() turns the six bits round so that the first is the most significant: cBits[0] =
            // 1 gives OBC 32.
            setProtocol("pid-0004");
            *pOBC = static_cast<int>(msb(cBits[0], 6));
            pHex[0] = 255 - rev8(b.byte(0));
        }
        return true;
    }
    case 7:
        return true;
    case 10:
        return gapCase10(g);
    case 11:
    case 12:
    case 13:
        return gapCase11to13(g);
    case 15:
        return gapCase15(g);
    case 16:
        return gapCase16(g);
    case 17:
    case 19:
    case 20:
    case 22:
        return gapCase17to22(g);
    case 24:
        return gapCase24(g);
    case 32:
        return gapCase32(g);
    case 37:
    case 40:
    case 42:
        return gapCase37to42(g);
    case 48:
        return gapCase48(g);
    case 56:
        return gapCase56(g);
    default:
        return false;
    }
}

bool Signal::gapCase5(const GapFrame &g) {
    Bits b{*this};
    // On times are in microseconds, so 5e7 stands for 50 carrier cycles in the longest on time:
    // 40000 Hz with 1300 us is 52 cycles and passes.
    bool modulated = unmodulated(g.onMax) || nFreq * g.onMax > 5e7f;
    // Besides the outer range of 8300 to 15000, the two negated terms refuse frames where b1 and
    // gL, or gH and B1, lie too close around 10300 to 12400 to count as two separate lengths.
    if (g.onMax < 1000 && g.b1 > 8300 && g.B1 < 15000 && !(g.gL >= 10300 && g.b1 <= 12400) &&
        !(g.gH <= 12400 && g.B1 >= 10300) && pLeadIn1 && pLeadIn1[0] < 1000 && pLeadIn1[1] > 19000 &&
        pLeadIn1[1] < 23000 && modulated) {
        setProtocol("pid-0001");
        *pOBC = static_cast<int>(msb(cBits[0], 5));
        // Five-bit complement moved to the top of the byte: OBC 3 gives 28 * 8 = 224.
        pHex[0] = (31 - *pOBC) * 8;
        // Bits 5 to 9 are compared only once checkDecodeX has succeeded. The pending values are
        // set when they repeat the first five bits.
        if (checkDecodeX(12, 5, 8300, 15000, 1000) && b.lsb(5, 9) == b.lsb(0, 4)) {
            nPendingPreempt = 2;
            nPendingSpan = 7;
        }
        return true;
    }
    if (g.b1 > 40 * g.onMax && g.B1 < 2 * g.b1 && g.lead > 1.2f * g.B1 && modulated) {
        // Accepts the frame but leaves the protocol text and the numbers as they are.
        if (nPreempt > 1)
            return true;
        setProtocol(g.offMax > 6000 ? "Jerrold" : "Archer");
        *pOBC = b.byte(0);
        pHex[0] = rev8(b.byte(0));
        return true;
    }
    // Kind 2 needs no timing test. Otherwise 2426.4 must fall between gL and gH, so the two
    // lengths are told apart by an absolute limit and not just by their ratio.
    if (g.kind == 2 || (g.onMax < 387.55f && g.onMax < 0.2f * g.b1 && g.b1 > 1617.6f && g.gL < 2426.4f &&
                        g.gH > 2426.4f && g.B1 < 3639.6f && g.B1 < 1.8f * g.b1 && g.lead > 4000)) {
        setProtocol("Viewstar");
        *pOBC = b.byte(0);
        pHex[0] = rev8(31 - b.byte(0));
    }
    // A five-bit frame is accepted even when none of the tests above named it.
    return true;
}

bool Signal::gapCase10(const GapFrame &g) {
    Bits b{*this};
    if (3.2f * g.onMax < g.b1 && 1.6f * g.gL < g.gH && g.B1 < 2.4f * g.b1) {
        if (g.B1 > 24000 && g.b1 < 24000 && 2 * g.B1 < g.lead) {
            int value = 0;
            bool valid = true;
            // Each two bits carry one bit of the value: 1 then 0 is a one, 0 then 1 is a zero, and
            // equal bits end the loop as invalid. The first pair becomes the most significant, so
            // symbols 1, 2, 2, 1, 1 give 10011 = 19 and pHex 96. An invalid frame goes on to the
            // tests below.
            for (int k = 0; k < 5 && valid; ++k) {
                int symbol = b.lsb(2 * k, 2 * k + 1);
                valid = symbol == 1 || symbol == 2;
                value = value << 1 | (symbol == 1);
            }
            if (valid) {
                setProtocol("pid-0083");
                *pOBC = value;
                pHex[0] = (31 - value) * 8;
                return true;
            }
        }
        if (3 * g.B1 < g.lead && g.split < 2000) {
            setProtocol("Akai");
            *pDevice = b.lsb(0, 2);
            *pOBC = b.lsb(3, 9);
            // Takes eight bits from bit 2, so the last device bit is also the top bit of the byte
            // that is complemented.
            pHex[0] = 255 - b.msb(2, 9);
            return true;
        }
    }
    // Unlike the block above, this does not ask for b1 to be well over onMax. It makes up for that
    // with a longer final gap and fixed limits on gL and gH.
    if (5 * g.B1 < g.lead && 1.6f * g.gL < g.gH && g.B1 < 2.4f * g.b1 && g.gL < 1365 && g.gH > 1470) {
        setProtocol("Matsui");
        setMisc("%.0f/%.0f-%.0f/%.0f-%.0f", g.onMax, g.b1, g.gL, g.gH, g.B1);
        *pDevice = b.lsb(0, 2);
        *pOBC = b.lsb(3, 9);
        return true;
    }
    // With no narrow timing to go by, the content has to vouch for the frame: bits 5 to 9 must be
    // the inverse of bits 0 to 4.
    if (2 * g.B1 < g.lead && 1.6f * g.gL < g.gH && g.B1 < 2.4f * g.b1 && b.complement(5, 0, 5)) {
        setProtocol("?10");
        *pOBC = b.lsb(0, 4);
        return true;
    }
    return false;
}

bool Signal::gapCase11to13(const GapFrame &g) {
    Bits b{*this};
    if (g.n == 11) {
        if (!(2.6f * g.B1 < g.lead && 0.46666667f * g.B1 < g.b1 && g.B1 < 18000))
            return false;
        // The ratio of b1 to onMax separates the two protocols of this length. With onMax 150, b1
        // must exceed 1800 for the first; the second is content with 750 but also needs b3 above
        // 5000.
        bool recs80 = 12 * g.onMax < g.b1;
        if (!recs80 && !(5 * g.onMax < g.b1 && g.b3 > 5000))
            return false;
        *pDevice = b.msb(2, 4);
        *pOBC = b.msb(5, 10);
        // Six-bit complement in the upper six bits of the byte: OBC 10 gives 53 * 4 = 212.
        pHex[0] = (63 - *pOBC) * 4;
        if (recs80) {
            setProtocol("RECS80");
            // Bit 0 is the upper bit of the pair and the xor flips it, so bits 1, 0 print T=0 and
            // bits 0, 1 print T=3.
            setMisc("T=%d (%.0f/%.0f/%.0f)", b.msb(0, 1) ^ 2, g.onMax, g.gL, g.gH);
        } else {
            setProtocol("Velleman");
            setMisc("T=%d", b.lsb(1, 1));
        }
        return true;
    }
    if (g.n == 12) {
        if (4 * g.B1 < g.lead && 4 * g.onMax < g.b1 && burst(0) < 0.85714287f * g.b3 &&
            burst(1) < 0.85714287f * g.b3) {
            // With B1 under five thirds of b1 the lengths are too alike to tell ones from zeros,
            // so the frame is taken as all zeros. This must come before the fields are read:
            // device, OBC and T then all become 0.
            if (g.B1 < 1.6666666f * g.b1)
                cBits[0] = cBits[1] = 0;
            setProtocol("Pace MSS");
            *pDevice = b.msb(3, 3);
            *pOBC = b.msb(4, 11);
            setMisc("T=%d", b.lsb(2, 2));
            return true;
        }
        if (3.5f * g.B1 < g.lead && 3.5f * g.onMax < g.b1 && g.gL < 0.65f * g.gH && g.b1 > 1500 && g.b1 < 2700) {
            setProtocol("Thomson7");
            *pDevice = b.lsb(0, 3);
            *pOBC = b.lsb(5, 11);
            setMisc("T=%d", b.lsb(4, 4));
            pHex[0] = rev8(127 - *pOBC);
            return true;
        }
        float s = g.split;
        // The limits scale with split. With split 1500 the lead-in must last 2800 to 4200 in
        // total, with at most 3000 on and at least 800 off.
        if (lead_in(s * 1.8666667f, s * 2.8f, s * 2, s * 0.53333336f, s) && g.gH > 1.5f * g.gL) {
            setProtocol("G.I.4DTV");
            *pOBC = b.lsb(0, 5);
            *pDevice = b.lsb(6, 7);
            uint32_t v = static_cast<uint32_t>(b.msb(0, 11));
            // Four parity checks over the twelve bits, bit 0 being the top one. If all four fail,
            // the device is 4 higher than its two bits say: v = 0x00F trips each mask once, giving
            // 15, and device 0 becomes 4. Other nonzero results are only noted in the misc text
            // and the frame is still accepted.
            int syndrome = 8 * parity(v & 0x9A8) + 4 * parity(v & 0xD74) + 2 * parity(v & 0x6B2) + parity(v & 0x351);
            if (syndrome == 15)
                *pDevice += 4;
            else if (syndrome != 0)
                setMisc("synd. not recognized C=%d", b.byte(1));
            return true;
        }
        // Bits 4 to 11 must hold an odd number of ones. Bit 4 serves this check alone, which is
        // why OBC below keeps just the low seven bits of pHex[0].
        if (1.5f * g.B1 < g.lead && 0.37692308f * g.B1 < g.b1 && g.gL < 0.7f * g.gH && g.onMax < 0.1f * g.B1 &&
            g.b1 > 2000 && parity(static_cast<uint32_t>(b.lsb(4, 11)))) {
            setProtocol("Lumagen");
            pHex[0] = b.msb(4, 11);
            *pOBC = pHex[0] & 0x7F;
            *pDevice = b.msb(0, 3);
            return true;
        }
        return false;
    }
    // 13 bits
    if (8 * g.B1 < g.lead && g.onMax + g.B3 < off(0) && g.onMax + g.B3 < off(12)) {
        // Both protocols share the wide first and last off times tested above, and B2 decides
        // between them. They also differ in where the device starts, at bit 2 or at bit 1.
        if (g.B2 > 350) {
            setProtocol("Revox");
            *pDevice = b.lsb(2, 5);
            *pOBC = b.lsb(6, 11);
        } else {
            setProtocol("Barco");
            *pDevice = b.lsb(1, 5);
            *pOBC = b.lsb(6, 11);
            pHex[0] = rev8(63 - *pOBC);
            setMisc("%.0f/%.0f/%.0f/%.0f", g.onMax, g.b1, g.B3, g.B2);
        }
        return true;
    }
    if (g.L < g.lead && 3 * g.onMax < g.b1 && g.b1 > 1605 && g.b1 < 2782 && 0.52f * g.B1 < g.b1) {
        // Points the lead-in at the pair just before the frame. The second test keeps the pointer
        // inside pDurs when the frame is the first thing in the buffer.
        if (nCopies == 0 && pFrameStart > pDurs)
            pLeadIn1 = pFrameStart - 2;
        nRepeatKind = 2;
        // The fields arrive inverted with the most significant bit first, so six ones in bits 0 to
        // 5 mean OBC 0.
        setProtocol("Dishplayer");
        *pDevice = 3 - b.msb(11, 12);
        *pSubDevice = 31 - b.msb(6, 10);
        *pOBC = 63 - b.msb(0, 5);
        return true;
    }
    return false;
}

// Decodes a protocol that sends each frame twice, the second time with bits 5 to 14 inverted. It
// looks for the partner after the frame, then before it, and finally accepts a lone frame under
// tighter timing.
bool Signal::gapCase15(const GapFrame &g) {
    if (!(4 * g.B1 < g.lead && 1.9f * g.onMax < g.b1 && 0.35f * g.B1 < g.b1 && g.gL < 0.65f * g.gH))
        return false;
    Bits b{*this};
    // The partner sits in bytes 2 and 3. The masks 0xE0 and 0x7F flip bits 5 to 7 and 8 to 14,
    // leaving the device bits equal. Bit 14 must be 0, so a pair is recognised only from its
    // uninverted half.
    auto partnerMatches = [&] {
        return (b.byte(0) ^ 0xE0) == b.byte(2) && (b.byte(1) ^ 0x7F) == b.byte(3) && b.lsb(14, 14) == 0;
    };
    bool paired = false;
    float *after = pFrameGap + 1;
    // Fifteen bits and a closing pair make 16 pairs, or 32 floats. The last off time must be a
    // real gap, and the bounds test has to come before that read.
    if (after + 32 <= pDursEnd2 && after[31] > 4 * g.B1) {
        pCursor = after;
        // Starting at bit 16 puts the partner behind the frame under test, whose own bits stay in
        // bytes 0 and 1.
        nBit = 16;
        decodeX2(15);
        paired = partnerMatches();
    }
    if (!paired && pairIndex(pFrameStart) >= 16) {
        // Bits are only ever or-ed into cBits, so what the first attempt left here would mix with
        // the second.
        cBits[2] = cBits[3] = 0;
        pCursor = pFrameStart - 32;
        nBit = 16;
        decodeX2(15);
        paired = partnerMatches();
    }
    // Without a partner to confirm the content, the ratio rises from 1.9 to 2.2 and gL gets an
    // upper limit.
    if (!paired && !(2.2f * g.onMax < g.b1 && g.gL < 1400))
        return false;
    // Read before the xor, which clears this very bit. Everything after the xor, including bit 13
    // that selects the name, then sees the uninverted form.
    int inverted = b.lsb(14, 14);
    if (inverted) {
        cBits[0] ^= 0xE0;
        cBits[1] ^= 0x7F;
    }
    setProtocol(b.lsb(13, 13) ? "Sharp" : "Denon");
    nRepeatKind = 7;
    // A lone half is marked by which of the two it was, and gets its own repeat settings in place
    // of those for a full pair.
    if (!paired) {
        appendProtocol(inverted ? "{2}" : "{1}");
        nRepeatKind = 0;
        nRepeatKind2 = inverted ? 4 : 3;
        bAltRepeat = 1;
    }
    *pDevice = b.lsb(0, 4);
    *pOBC = b.lsb(5, 12);
    pHex[0] = rev8(*pOBC);
    nPendingPreempt = 1;
    nPendingSpan = nFrameL;
    return true;
}

bool Signal::gapCase16(const GapFrame &g) {
    Bits b{*this};
    float s = g.split;
    int byte0 = b.byte(0), byte1 = b.byte(1);
    // The second byte must be the inverse of the first, so 0x12 needs 0xED after it.
    if (byte0 == 255 - byte1 && lead_in(s, 2 * s, s, 0.8f * s, s)) {
        setProtocol("Bose");
        *pOBC = rev8(byte0);
        pHex[0] = *pOBC;
        return true;
    }
    // The four nibbles must add up to a multiple of 16: bytes 0x12 and 0x3A give 1 + 2 + 3 + 10 =
    // 16.
    if ((byte1 / 16 + byte0 + byte1 + byte0 / 16) % 16 == 0 && s > 5 * g.onMax &&
        lead_in(s * 2.4387097f, s * 4.529032f, s * 3.0193548f, s * 0.8129032f, s)) {
        setProtocol("G.I. Cable");
        nDittos = 0;
        // A repeat is a long on time with an off time between half of split and split, then a
        // short burst and a long gap. dittoLoop moves pFrameGap over each one, so the frame ends
        // after the last repeat.
        dittoLoop(2, [&](const DittoView &v) {
            return v.nextOn() > 5 * g.onMax && v.nextOff() < s && s < 2 * v.nextOff() &&
                   v.secondOn() < 1.5f * g.onMax && v.gapAfter() > 5 * v.nextOn();
        });
        if (nDittos == 0)
            appendProtocol("{1}");
        *pOBC = byte0;
        pHex[0] = rev8(byte0);
        *pDevice = byte1 % 16;
        return true;
    }
    // The gap has an upper limit too, three times offMax, which keeps out frames that end in a
    // long silence.
    if (3 * g.onMax < g.b1 && g.B1 < 2 * g.b1 && g.L < g.lead && g.lead < 3 * g.offMax) {
        if (nCopies == 0 && pFrameStart > pDurs)
            pLeadIn1 = pFrameStart - 2;
        nRepeatKind = 2;
        setProtocol("Dish_Network");
        pHex[0] = rev8(255 - byte0);
        *pDevice = 31 - b.lsb(11, 15);
        *pSubDevice = 31 - b.lsb(6, 10);
        *pOBC = 63 - static_cast<int>(msb(cBits[0], 6));
        return true;
    }
    if (2.8f * g.onMax < g.b1 && 4 * g.B1 < g.lead && g.offMin > 750) {
        setProtocol("Mitsubishi");
        *pDevice = byte0;
        *pOBC = byte1;
        pHex[0] = 255 - rev8(byte1);
        return true;
    }
    // Kept because it is used twice: a fitting lead-in can stand in for the long final gap, and
    // bAltRepeat records whether it was there.
    bool jvcLeadIn = lead_in(s * 2.5f, s * 13, s * 12, s * 2, s);
    if (g.offMax < 5 * g.onMax && s < 2200 && (jvcLeadIn || 4 * g.B1 < g.lead)) {
        setProtocol("JVC");
        bAltRepeat = jvcLeadIn ? 1 : 0;
        nRepeatKind = 2;
        *pDevice = byte0;
        *pOBC = byte1;
        pHex[0] = 255 - rev8(byte1);
        return true;
    }
    if (0.56f * g.B1 < g.offMax && g.offMax > 2300 && g.offMax < 3500) {
        // The on times choose the name: all above 1100 with onMax2 under 1500, or above 800 with
        // onMax2 no more than 1100.
        if (g.onMax2 < 1500 && g.onMin > 1100) {
            setProtocol("SIM2");
            *pDevice = byte0;
            *pOBC = byte1;
        } else if (g.onMax2 <= 1100 && g.onMin > 800) {
            // Byte 0 is split after reversal, the low two bits to the subdevice and the rest to
            // OBC: 182 gives subdevice 2 and OBC 45.
            setProtocol("GI RG");
            *pDevice = b.msb(8, 15);
            *pSubDevice = b.msb(0, 7) % 4;
            *pOBC = b.msb(0, 7) / 4;
        }
        if (accepted()) {
            nPendingPreempt = 2;
            nPendingSpan = 16;
            return true;
        }
    }
    // No name is set here; the frame stands or falls by its lead-in, measured against its own last
    // pair. The negative margin lets the lead-in exceed its limit by up to x.
    float x = on(g.n) + g.gap;
    return lead_in(x * 0.7f, x * 2.34f, x * 1.17f, x * 0.63f, -x);
}

bool Signal::gapCase17to22(const GapFrame &g) {
    Bits b{*this};
    float s = g.split;
    switch (g.n) {
    case 17:
        // Bit 8 belongs to neither number: the device is bits 0 to 7 and OBC bits 9 to 16.
        if (g.kind == 1) {
            setProtocol("Proton");
            *pDevice = b.byte(0);
            *pOBC = b.lsb(9, 16);
            pHex[0] = 255 - rev8(*pOBC);
        } else if (g.kind == 4) {
            setProtocol("Konka");
            *pDevice = rev8(b.byte(0));
            *pOBC = rev8(b.byte(1));
            pHex[0] = *pOBC;
        } else if (g.kind == 8 && b.byte(0) + b.byte(1) == 255) {
            // The sum of 255 means that byte 1 is the inverse of byte 0, so one byte carries all
            // the information.
            setProtocol("Feelux");
            *pOBC = rev8(b.byte(0));
            pHex[0] = *pOBC;
        }
        break;
    case 19:
        // Bits 4 to 6 must invert bits 1 to 3, and bits 13 to 18 must invert bits 7 to 12. That
        // leaves bit 0 unchecked, and it is reported as T.
        if (pLeadIn1 && pLeadIn1[0] > 1.5f * g.onMax && pLeadIn1[1] > g.offMax && b.complement(4, 1, 3) &&
            b.complement(13, 7, 6)) {
            setProtocol("Metz19");
            *pDevice = static_cast<int>(msb(static_cast<uint32_t>(b.lsb(1, 3)), 3));
            *pOBC = static_cast<int>(msb(static_cast<uint32_t>(b.lsb(7, 12)), 6));
            setMisc("T=%d", b.lsb(0, 0));
            pHex[0] = *pOBC;
        }
        break;
    case 20:
        if (lead_in(s * 1.8666667f, s * 6.4f, s * 3.2f, s * 1.8666667f, s)) {
            setProtocol("Samsung20");
            *pDevice = b.lsb(0, 5);
            *pSubDevice = b.lsb(6, 11);
            *pOBC = b.lsb(12, 19);
            pHex[0] = rev8(*pOBC);
        }
        break;
    case 22:
        // The inverse checks cover all 22 bits: 11 to 15 against 0 to 4 and 16 to 21 against 5 to
        // 10. With that much proof the lead-in may overrun its limit by 3000.
        if (lead_in(s * 1.6f, s * 3.4666667f, s * 2, s * 0.8f, -3000) && b.complement(11, 0, 5) &&
            b.complement(16, 5, 6)) {
            setProtocol("Panasonic_Old");
            *pDevice = b.lsb(0, 4);
            *pOBC = b.lsb(5, 10);
            int r = rev8(*pOBC);
            pHex[0] = r + 3;
            pHex[1] = r + 2;
            pHex[2] = r + 1;
        }
        break;
    }
    // Every case above ends here, named or not, and accepted() gives the answer.
    return accepted();
}

// Counts short repeats of ten pairs: a header, eight bits and a closing pair. Each must carry the
// command in byte 1 again.
void Signal::kathreinLoop(const GapFrame &g) {
    float *following = pFrameGap + 1;
    for (;;) {
        const float *next = pFrameGap + 1;
        if (next + 20 > pDursEnd2 || !(next[0] > 1.25f * next[1] && next[1] > 2 * g.offMax &&
                                       next[1] < 4 * g.offMax && next[19] > 4 * next[0]))
            return;
        // Re-reads the same bursts of the first following frame every pass.
        pCursor = following + 2;
        // Bit 24 is the start of byte 3, which a 24-bit frame leaves free. It is cleared first
        // because decoding only adds ones.
        nBit = 24;
        cBits[3] = 0;
        decodeX2(8);
        if (cBits[3] != cBits[1])
            return;
        ++nDittos;
        pFrameGap += 20;
        nFrameL += 10;
    }
}

bool Signal::gapCase24(const GapFrame &g) {
    Bits b{*this};
    float s = g.split;
    // Two layouts share this length: two bytes with the second one inverted, or two six-bit fields
    // with inverses. Some values satisfy both, so a frame that also passes this check must meet a
    // narrower lead-in and gL below 1344 before it is read as bytes.
    bool check612 = b.complement(18, 6, 6);
    if (b.complement(16, 8, 8) && g.gL > 0.4f * g.gH &&
        lead_in(s * 1.8666667f, s * 10.4f, s * 6.9333334f, s * 1.8666667f, s) &&
        (!check612 || (g.gL < 1344 && lead_in(s * 4.266667f, s * 9.6f, s * 6.4f, s * 2.1333334f, s)))) {
        nDittos = 0;
        *pOBC = b.byte(1);
        pHex[0] = rev8(255 - b.byte(1));
        // If bits 4 to 7 are not the inverse of bits 0 to 3, the whole byte is the device.
        // Otherwise only the low four bits are, and the ratio of gH to gL picks the name.
        if (!b.complement(4, 0, 4)) {
            setProtocol("Dgtec");
            *pDevice = b.byte(0);
            dittoLoop(2, [&](const DittoView &v) {
                return 2 * v.nextOff() < v.nextOn() && g.offMax < v.nextOff() && v.nextOff() < 2 * g.offMax &&
                       v.secondOn() < s && v.gapAfter() > 4 * v.nextOn();
            });
            // No repeat found is stored as -1 here, not 0.
            if (nDittos == 0)
                nDittos = -1;
        } else if (g.gH < 1.78f * g.gL) {
            setProtocol("Logitech");
            *pDevice = b.lsb(0, 3);
        } else {
            setProtocol("Kathrein");
            *pDevice = b.lsb(0, 3);
            kathreinLoop(g);
            if (nDittos == 0) {
                nDittos = -1;
                bRepeatForm = 1;
                setMisc("non-repeating");
            }
        }
        return true;
    }
    // The byte layout has been refused by now, so only the six-bit one is left.
    if (!check612)
        return false;
    if (g.onMax > 600 && lead_in(s * 1.6f, s * 3.4666667f, s * 1.7333333f, s * 0.93333334f, s)) {
        *pDevice = b.lsb(0, 5);
        *pOBC = b.lsb(6, 11);
        // Bits 12 to 17 are either a subdevice of their own or the inverse of the device. Device
        // 63 is always read the first way, even when the inverse holds.
        if (b.lsb(0, 5) == 0x3F || !b.complement(12, 0, 6)) {
            setProtocol("Sampo");
            *pSubDevice = b.lsb(12, 17);
        } else if (nFreq > 47000) {
            setProtocol("ScAtl-6");
            pHex[0] = static_cast<int>(msb(cBits[2], 9) & ~1u);
        } else {
            setProtocol("Emerson");
            pHex[0] = rev8(63 - *pOBC);
            pHex[1] = pHex[0] + 1;
            pHex[2] = pHex[0] + 2;
        }
        return true;
    }
    // Here the device has four bits and OBC eight, with bits 12 to 23 the inverse of bits 0 to 11.
    // The margin of -10 * split allows for a lead-in far longer than its limit.
    if (b.complement(12, 0, 6) && lead_in(s * 2.2f, s * 15.6f, s * 13, s * 1.4f, -10 * s)) {
        setProtocol(nFreq < 48000 ? "RCA-38" : "RCA");
        bAltRepeat = pLeadIn1 && pLeadIn1[0] > 4 * g.offMax ? 1 : 0;
        *pDevice = static_cast<int>(msb(static_cast<uint32_t>(b.lsb(0, 3)), 4));
        *pOBC = rev8(b.lsb(4, 11));
        pHex[0] = *pOBC;
        return true;
    }
    return false;
}

bool Signal::gapCase32(const GapFrame &g) {
    // Nothing below is tried without a first lead-in, which also makes pLeadIn1 the one lead_in()
    // measures.
    if (!pLeadIn1)
        return false;
    Bits b{*this};
    float s = g.split;
    int byte0 = b.byte(0), byte1 = b.byte(1), byte2 = b.byte(2), byte3 = b.byte(3);
    // The off time of the 34th pair counted from the start of the buffer, not of the frame. A
    // shorter buffer gives 0, which fails the range test below.
    float anthemGap = 2 * 33 + 1 < 2 * nDursPairs ? pDurs[2 * 33 + 1] : 0;
    if ((byte0 + byte1 + byte2 + byte3) % 256 == 0 && anthemGap >= 20000 && anthemGap <= 30000) {
        setProtocol("Anthem");
        *pDevice = byte0;
        *pSubDevice = byte1;
        *pOBC = byte2;
        return true;
    }
    // Above 0xEF the upper nibbles are inverse and the lower one of byte 3 is free for the unit:
    // 0x12 and 0xE5 give 0xF7 and unit 5.
    if (byte0 == 0x85 && byte1 == 0x30 && (byte3 ^ byte2) > 0xEF) {
        setProtocol("Tivo unit=%d", byte3 % 16);
        *pDevice = byte0;
        *pSubDevice = byte1;
        *pOBC = byte2;
        pHex[0] = rev8(255 - byte2);
        return true;
    }
    // Bytes 2 and 3 together must have odd parity. The lowest bit of byte 2 is not part of the
    // command, hence the division by 2 for OBC.
    if ((byte0 == 0xEE || byte0 == 0xE0) && byte1 == 0x87 && parity(static_cast<uint32_t>(byte2 | byte3 << 8))) {
        setProtocol("Apple");
        *pDevice = byte0;
        *pSubDevice = byte1;
        *pOBC = byte2 / 2;
        pHex[0] = rev8(255 - byte2);
        setMisc("PairID=%d", byte3);
        return true;
    }

    // NEC family
    int x = byte3 ^ byte2;
    // The suffix tells how byte 3 departs from the inverse of byte 2: bit 7 equal, bit 0 equal, or
    // both. Next comes the inverse with nibbles swapped, where 0x12 is followed by 0xDE. Anything
    // else is taken as a second number and shown as OBC2.
    const char *suffix = "";
    if (x == 0x7F) {
        suffix = "-y1";
    } else if (x == 0xFE) {
        suffix = "-y2";
    } else if (x == 0x7E) {
        suffix = "-y3";
    } else if (x != 0xFF) {
        int swapped = (byte2 << 4 | byte2 >> 4) & 0xFF;
        if (byte3 == (~swapped & 0xFF)) {
            suffix = "-rnc";
        } else {
            suffix = "-f16";
            setMisc("OBC2=%d", byte3);
        }
    }
    std::snprintf(sSuffix, sizeof sSuffix, "%s", suffix);
    setProtocol("NEC");
    nDittos = 0;
    // The three-pair repeat carries one bit that opposes bit 0 of the frame. With offMax 1600, a
    // set bit 0 calls for an off time of 400 to 800 and a clear one for 1200 to 2400.
    float t = b.lsb(0, 0) ? 0.25f * g.offMax : 0.75f * g.offMax;
    bool named = false;
    if (lead_in(s * 2.1333334f, s * 6.4f, s * 3.2f, s * 2.1333334f, s)) {
        dittoLoop(3, [&](const DittoView &v) {
            float total = v.nextOn() + v.nextOff();
            return 4 * g.offMax < total && total < 6 * g.offMax && v.nextOff() > 2 * g.offMax && v.secondOn() < s &&
                   t < v.secondOff() && v.secondOff() < 2 * t && v.thirdOn() < s && v.gapAfter() > 4 * v.nextOff();
        });
        // No repeat counts as evidence only if a gap over 40000 follows; otherwise the name stays
        // open for the tests below.
        if (nDittos == 0 && *pFrameGap > 40000) {
            appendProtocol("x");
            named = true;
        } else if (nDittos > 0) {
            appendProtocol("x1%s", sSuffix);
            named = true;
        }
    }
    if (!named) {
        // The name is still open only if nDittos is 0, so this loop counts from zero. It accepts
        // the two-pair repeat that has no data bit.
        dittoLoop(2, [&](const DittoView &v) {
            return v.nextOn() > 1.25f * v.nextOff() && g.offMax < v.nextOff() && v.nextOff() < 2 * g.offMax &&
                   v.secondOn() < s && v.gapAfter() > 2 * v.nextOn();
        });
        // The carrier decides only when there are no repeats; a repeat outweighs it. With neither,
        // the plain name set above remains.
        if (nDittos == 0 && nFreq > 39700 && nFreq < 41000)
            setProtocol("Pioneer");
        else if (nDittos > 0)
            setProtocol("NEC1%s", sSuffix);
    }
    *pDevice = byte0;
    // When byte 1 is just the inverse of byte 0, such as 4 and 251, it adds nothing and no
    // subdevice is written.
    if (byte0 + byte1 != 255)
        *pSubDevice = byte1;
    *pOBC = byte2;
    // Made from the byte as sent, not from the inverse of OBC, so the variants with an unusual
    // byte 3 keep it.
    pHex[0] = rev8(byte3);
    return true;
}

bool Signal::gapCase37to42(const GapFrame &g) {
    Bits b{*this};
    if (g.n == 37) {
        if (g.kind != 16 || b.lsb(21, 28) + b.lsb(29, 36) != 255)
            return false;
        setProtocol("Samsung36");
        *pDevice = b.byte(0);
        *pSubDevice = b.byte(1);
        *pOBC = b.lsb(21, 28);
        pHex[0] = rev8(*pOBC);
        setMisc("E=%d", b.lsb(17, 20));
        nPendingPreempt = 1;
        nPendingSpan = nFrameL;
        return true;
    }
    if (!pLeadIn1)
        return false;
    if (g.n == 40) {
        int c = b.lsb(28, 35), a = b.lsb(0, 6), bb = b.lsb(21, 27), d = b.lsb(36, 39);
        // Xor of the three nibbles, 0 when they agree: c = 0x5A goes with d = 15, as 5 ^ 10 = 15.
        // A mismatch does not refuse the frame but shows in its name.
        int check = (d ^ c / 16 ^ c) % 16;
        if (a == 0 && bb == 0)
            setProtocol("IODATA%d", check);
        else
            setProtocol("IODATA%d-%d-%d", check, a, bb);
        *pDevice = b.lsb(7, 13);
        *pSubDevice = b.lsb(14, 20);
        *pOBC = c;
        pHex[0] = rev8(c);
        return true;
    }
    // 42 bits
    if (!(b.complement(13, 0, 8) && b.complement(21, 8, 5) && b.complement(34, 26, 8)))
        return false;
    setProtocol("Aiwa");
    *pDevice = b.byte(0);
    *pSubDevice = b.lsb(8, 12);
    *pOBC = b.lsb(26, 33);
    pHex[0] = rev8(*pOBC);
    nDittos = 0;
    dittoLoop(2, [&](const DittoView &v) {
        return v.nextOn() > 1.25f * v.nextOff() && 2 * g.offMax < v.nextOff() && v.nextOff() < 4 * g.offMax &&
               v.secondOn() < g.split && v.gapAfter() > 4 * v.nextOn();
    });
    if (nDittos == 0)
        nDittos = -1;
    return true;
}

namespace {
// The low nibble of byte 2 must be the xor of the four nibbles before it: 0x02, 0x20 requires 0
// and 0x03, 0x01 requires 2.
bool kaseikyoNibbles(const Bits &b) {
    int x = b.byte(0) ^ b.byte(1);
    return (b.byte(2) ^ x / 16 ^ x) % 16 == 0;
}
}  // namespace

bool Signal::gapCase48(const GapFrame &g) {
    Bits b{*this};
    float s = g.split;
    int by[6];
    for (int j = 0; j < 6; ++j)
        by[j] = b.byte(j);
    // Tested before the lead-in shape because two inverted bytes are strong proof by themselves.
    if (by[3] == 255 - by[2] && by[5] == 255 - by[4] && pLeadIn1) {
        const float *next = pFrameGap + 1;
        setProtocol("48-NEC");
        // Looks at the pairs after the frame before dittoLoop moves pFrameGap, and does not ask
        // for a gap behind them. A repeat cut off at its end thus still marks the name.
        if (next[0] > next[1] && g.offMax < next[1] && next[1] < 2 * g.offMax && next[2] < s)
            appendProtocol("1");
        *pDevice = by[0];
        *pSubDevice = by[1];
        *pOBC = by[2];
        pHex[0] = rev8(255 - by[2]);
        nDittos = 0;
        dittoLoop(2, [&](const DittoView &v) {
            return v.nextOn() > 1.25f * v.nextOff() && g.offMax < v.nextOff() && v.nextOff() < 2 * g.offMax &&
                   v.secondOn() < s && v.gapAfter() > 2 * v.nextOn();
        });
        setMisc("E=%d", by[4]);
        return true;
    }
    if (!(lead_in(s * 1.3333334f, s * 4.8f, s * 3.2f, s * 1.0666667f, s) && kaseikyoNibbles(b)))
        return false;
    auto maker = [&](int m, int n) { return by[0] == m && by[1] == n; };
    // Byte 2 is the xor of bytes 3 to 5. If that fails, these makers are not refused but fall
    // through to the general name at the end.
    if (by[2] == (by[3] ^ by[4] ^ by[5])) {
        if (maker(0x02, 0x20) || maker(0x03, 0x01)) {
            setProtocol(maker(0x02, 0x20) ? "Panasonic" : "JVC-48");
            *pDevice = by[2];
            *pSubDevice = by[3];
            *pOBC = by[4];
            pHex[0] = rev8(255 - by[4]);
            return true;
        }
        if (maker(0x54, 0x32)) {
            // OBC is twelve bits long and starts in the middle of byte 3, so two hex bytes are
            // needed to cover it.
            setProtocol("Denon-K");
            *pDevice = by[2] / 16;
            *pSubDevice = by[3] % 16;
            *pOBC = b.lsb(28, 39);
            pHex[0] = rev8(255 - by[3]);
            pHex[1] = rev8(255 - by[4]);
            return true;
        }
    }
    int e = by[2] / 16;
    if (maker(0x14, 0x63)) {
        setProtocol("Fujitsu");
        *pDevice = by[3];
        // A byte 4 equal to the device is taken as no subdevice.
        if (by[4] != by[3])
            *pSubDevice = by[4];
        *pOBC = by[5];
        if (e != 0)
            setMisc("E=%d", e);
    } else if (maker(0xAA, 0x5A)) {
        setProtocol("SharpDVD");
        *pDevice = e;
        *pSubDevice = by[3];
        *pOBC = by[4];
        setMisc("E=%d", by[5] % 16);
    } else if (maker(0x43, 0x53) && by[5] == by[4] / 16 + by[2] / 16 + by[3] % 16 + by[3] / 16 + by[4] % 16) {
        // Byte 5 is the plain sum of five nibbles: bytes 0x81, 0x12, 0x34 need 3 + 8 + 2 + 1 + 4 =
        // 18.
        setProtocol("Teac-K");
        *pDevice = e;
        *pSubDevice = by[3];
        *pOBC = by[4];
        nDittos = 0;
        dittoLoop(2, [&](const DittoView &v) {
            return v.nextOn() > 0.5f * v.nextOff() && g.offMax < v.nextOff() && v.nextOff() < 2 * g.offMax &&
                   v.secondOn() < s && v.gapAfter() > 4 * v.nextOn();
        });
        if (nDittos == 0)
            nDittos = -1;
    } else if (maker(0x23, 0xCB) && (by[5] / 16 + by[3] / 16 + by[4] % 16 + by[4] / 16 + by[5] % 16) % 16 == 15) {
        setProtocol("Mitsubishi-K");
        *pDevice = b.lsb(20, 27);
        *pSubDevice = b.lsb(28, 35);
        *pOBC = b.lsb(36, 43);
        // Leaves before the shared pHex lines: the fields here straddle bytes, so bytes 4 and 5
        // are not the command by themselves.
        return true;
    } else {
        setProtocol("Kaseikyo");
        *pDevice = e;
        *pSubDevice = by[3];
        *pOBC = by[4];
        setMisc("M=%d N=%d G=%d", by[0], by[1], by[5]);
    }
    pHex[0] = rev8(255 - by[4]);
    pHex[1] = rev8(255 - by[5]);
    return true;
}

// The 48-bit scheme with one more byte: the same lead-in and nibble check, the xor running over
// four bytes, and OBC usually one byte later.
bool Signal::gapCase56(const GapFrame &g) {
    Bits b{*this};
    float s = g.split;
    int by[7];
    for (int j = 0; j < 7; ++j)
        by[j] = b.byte(j);
    if (!(lead_in(s * 1.3333334f, s * 4.8f, s * 3.2f, s * 1.0666667f, s) && kaseikyoNibbles(b)))
        return false;
    bool makerPanasonic = by[0] == 0x02 && by[1] == 0x20, makerJvc = by[0] == 0x03 && by[1] == 0x01;
    if (by[2] == (by[3] ^ by[4] ^ by[5] ^ by[6]) && (makerPanasonic || makerJvc)) {
        setProtocol(makerPanasonic ? "Panasonic2" : "JVC-56");
        *pDevice = by[2];
        *pSubDevice = by[3];
        setMisc("X=%d", by[4]);
        *pOBC = by[5];
        pHex[0] = rev8(255 - by[5]);
        return true;
    }
    if (by[0] == 0x14 && by[1] == 0x63) {
        setProtocol("Fujitsu-56");
        *pDevice = by[3];
        if (by[4] != by[3])
            *pSubDevice = by[4];
        setMisc("X=%d", by[5]);
        // Appended, since another setMisc would wipe out the X value just written.
        if (by[2] / 16 != 0)
            appendMisc(" E=%d", by[2] / 16);
        *pOBC = by[6];
        pHex[0] = rev8(255 - by[6]);
        return true;
    }
    setProtocol("Kaseikyo56");
    *pDevice = by[2] / 16;
    *pSubDevice = by[3];
    *pOBC = by[5];
    setMisc("M=%d N=%d E=%d G=%d", by[0], by[1], by[4], by[6]);
    return true;
}
