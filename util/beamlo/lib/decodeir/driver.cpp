// Walks a signal frame by frame and merges repeats into one result.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ir_signal.h"

// Order is priority: decode() runs the entries from index 0 upward at each frame length and stops
// at the first that accepts. The index of the next entry is stored in the context, so moving an
// entry changes both which result wins and where a stored context resumes.
void (Signal::*const Signal::decoders[Signal::kDecoders])() = {
    &Signal::tryXMP,     &Signal::tryZenith,   &Signal::tryX10,    &Signal::tryXX,
    &Signal::tryTDC,     &Signal::trySejin,    &Signal::tryQ1,     &Signal::tryQ2,
    &Signal::tryDirecTV, &Signal::trySomfy,    &Signal::tryGap,    &Signal::tryRC5,
    &Signal::tryRC6,     &Signal::tryCanalSat, &Signal::tryNokia,  &Signal::tryPCTV,
    &Signal::tryF12,     &Signal::trySony,     &Signal::trySingleBurstSize, &Signal::tryGXB,
    &Signal::tryAsync,   &Signal::tryAirboard, &Signal::tryAirAsync, &Signal::tryAK,
    &Signal::trySunfire, &Signal::tryGrundig16, &Signal::tryPid13, &Signal::tryLutron,
    &Signal::tryElan,    &Signal::tryBryston,  &Signal::tryHumax,  &Signal::tryAdNotam,
};

namespace {
constexpr uint32_t kStartMask = 0xFFFFF;

int frameStart(const uint32_t *ctx) { return static_cast<int>(ctx[0] & kStartMask); }
// The length is stored less 2, so an all-zero word means the two-pair frame the scan begins with;
// 0x00200000 gives 34.
int frameLength(const uint32_t *ctx) { return static_cast<int>(ctx[1] >> 16) + 2; }
bool startsWith(const char *text, const char *prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }
void copyText(char *to, const char *from) { std::snprintf(to, kTextSize, "%s", from); }
}  // namespace

void Signal::setPreempt(int level) {
    if (level > nPreempt || (level == nPreempt && nFrameL > nPreemptSpan)) {
        nPreempt = level;
        nPreemptSpan = nFrameL;
    }
}

// Packs the current frame in the layout decode() reads. While a recogniser runs, iDecoder is still
// its own index, hence the + 1 that decode() gets from its increment.
void Signal::setzContext() {
    zContext[0] = static_cast<uint32_t>(pairIndex(pFrameStart)) + (static_cast<uint32_t>(nPreemptSpan) << 20);
    zContext[1] = (static_cast<uint32_t>(nFrameL - 2) << 16) + (static_cast<uint32_t>(nPreempt) << 8) +
                  static_cast<uint32_t>(iDecoder + 1);
}

// Resumes just behind the previous result: same start, same length, next recogniser. When the
// recognisers run out the frame grows by one pair, and when it can't grow the start moves on by
// one. Acceptance writes the position back to the context.
void Signal::decode() {
    resetOutputs();
    int i = frameStart(pContext);
    nPreemptSpan = static_cast<int>(pContext[0] >> 20);
    nFrameL = frameLength(pContext);
    iDecoder = static_cast<int>(pContext[1] & 0xFF);
    nPreempt = static_cast<int>(pContext[1] >> 8 & 0xFF);
    nPendingPreempt = nPendingSpan = 0;
    // With two or more repeat pairs a frame may start at each of them, since it can run on into
    // the second copy. Without a repeat part the last start leaves two pairs: 10 single pairs give
    // starts 0 to 8.
    int last = nRepeat >= 2 ? nSingle + nRepeat : nSingle + 2 * nRepeat - 1;

    for (; i < last; ++i) {
        pFrameStart = pDurs + 2 * i;
        fGapBefore = i == 0 ? 1e9f : pDurs[2 * i - 1];
        if (i == nSingle && nRepeat > 0)
            fGapBefore = std::max(fGapBefore, pDursEnd[-1]);
        // The space before a start must outweigh its first burst, unless the mark is very long. A
        // burst of 500 + 1500 after a pair of 500 and 1800 qualifies, as 2000 < 1800 + 250. i == 0
        // is tested first because no pair precedes it.
        bool canStart = i == 0 || i == nSingle || on(0) + off(0) < off(-1) + on(-1) / 2 || on(0) > 14000;
        int longest = std::min(100, nSingle + 2 * nRepeat - i);
        if (canStart && nFrameL <= longest) {
            clearStats();
            fTotal = 0;
            // The last pair is left out: its mark joins the statistics in the loop below, while
            // its space is the frame gap and must not count as an inner space. insert1() skips the
            // gap search, so one findMid() follows.
            for (int k = 0; k < nFrameL - 1; ++k) {
                onStats.insert(on(k));
                offStats.insert(off(k));
                burstStats.insert1(pFrameStart + 2 * k);
                fTotal += on(k) + off(k);
            }
            burstStats.findMid();
            for (;;) {
                int frameL = nFrameL;
                float *lastPair = pFrameStart + 2 * (frameL - 1);
                onStats.insert(lastPair[0]);
                fTotal += lastPair[0];
                fLongest = std::max(offStats.max, onStats.max);
                pFrameGap = lastPair + 1;
                fFrameGap = std::min(*pFrameGap, fGapBefore);
                nFreq = (nContextSize >= 5 && pCycleCounts) ? getFreq(i, i + frameL) : nFreqGiven;
                while (iDecoder < kDecoders) {
                    void (Signal::*recogniser)() = decoders[iDecoder];
                    (this->*recogniser)();
                    // Advanced before the test so that the stored context names the next
                    // recogniser; otherwise the next call would report this result again.
                    ++iDecoder;
                    if (accepted()) {
                        if (nPendingPreempt > nPreempt ||
                            (nPendingPreempt == nPreempt && nPendingSpan > nPreemptSpan)) {
                            nPreempt = nPendingPreempt;
                            nPreemptSpan = nPendingSpan;
                        }
                        // Start 5, 34 pairs, accepted by entry 10 without preempt gives the words
                        // 0x00000005 and 0x0020000B.
                        pContext[0] = static_cast<uint32_t>(i) + (static_cast<uint32_t>(nPreemptSpan) << 20);
                        pContext[1] = static_cast<uint32_t>(iDecoder) + (static_cast<uint32_t>(nFrameL - 2) << 16) +
                                      ((static_cast<uint32_t>(nPreempt) & 0xFF) << 8);
                        return;
                    }
                    // A declining recogniser leaves the frame as it found it.
                    nFrameL = frameL;
                    pFrameGap = lastPair + 1;
                }
                iDecoder = 0;
                if (nFrameL >= longest) {
                    clearStats();
                    break;
                }
                fTotal += lastPair[1];
                offStats.insert(lastPair[1]);
                burstStats.insert(lastPair);
                ++nFrameL;
            }
        }
        nFrameL = 2;
        // The span counts starts, so a preempt level lapses once the scan has moved that many
        // pairs on.
        if (--nPreemptSpan < 1)
            nPreempt = nPreemptSpan = 0;
    }
}

// Takes one result, then looks ahead with further decode() calls and folds in frames that repeat
// it. The result lives in locals because decode() overwrites the outputs. At the end they are
// written back and the context returns to the last absorbed frame, so the next call finds the
// frame that ended the run.
void Signal::decode2() {
    auto leadInMark = [this] {
        return (pContext[1] & 0xFF) == static_cast<uint32_t>(iGapDecoder + 1) && pLeadIn1 ? 1 : 0;
    };
    decode();
    int device = *pDevice, subDevice = *pSubDevice, obc = *pOBC;
    int kind = nRepeatKind, kind2 = nRepeatKind2, alt = bAltRepeat;
    int leadIn = leadInMark();
    int hex[4];
    std::copy(pHex, pHex + 4, hex);
    uint32_t firstCtx[2] = {pContext[0], pContext[1]};
    char protocol[kTextSize], misc[kTextSize];
    copyText(protocol, pProtocol);
    copyText(misc, pMisc);
    int used = 2, refresh = 1, stop = 0;
    if (!pProtocol[0] || pError[0])
        return;

    auto save = [&] {
        leadIn = leadInMark();
        device = *pDevice;
        subDevice = *pSubDevice;
        obc = *pOBC;
        kind = nRepeatKind;
        kind2 = nRepeatKind2;
        alt = bAltRepeat;
        std::copy(pHex, pHex + 4, hex);
        copyText(protocol, pProtocol);
        copyText(misc, pMisc);
        firstCtx[0] = pContext[0];
        firstCtx[1] = pContext[1];
    };

    // prevCtx is the last counted frame and serves the contiguity test; acceptedCtx also moves
    // over ignored frames and is where the next call resumes.
    uint32_t prevCtx[2] = {0, 0}, acceptedCtx[2] = {0, 0};
    int copies = 0, dittos = 0;
    do {
        int newLeadIn = 0;
        for (;;) {
            if (refresh) {
                prevCtx[0] = pContext[0];
                prevCtx[1] = pContext[1];
            }
            acceptedCtx[0] = pContext[0];
            acceptedCtx[1] = pContext[1];
            refresh = 1;
            copies = ++nCopies;
            dittos = nDittos;
            // stop is 1 when the frame just taken had dittos or a gap above 200000, so nothing
            // more may join it. ignore() complements it to keep the outer loop running (1 becomes
            // -2); complementing again restores the old value instead of deriving one from the
            // ignored frame.
            if (stop < 0)
                stop = ~stop;
            else
                stop = (nDittos != 0 || *pFrameGap > 200000) ? 1 : 0;
            clearStats();
            decode();
            newLeadIn = leadInMark();
            bool same = !pError[0] && std::strcmp(pProtocol, protocol) == 0 && *pDevice == device &&
                        *pSubDevice == subDevice && *pOBC == obc && std::strcmp(pMisc, misc) == 0;
            // A copy must begin where the last frame ended, allowing for a lead-in pair: after 34
            // pairs from 0 comes a frame at 34, or at 35 with its lead-in at 34.
            bool contiguous = frameStart(prevCtx) + frameLength(prevCtx) == frameStart(pContext) - newLeadIn;
            if (!(same && nDittos == 0 && bAltRepeat == 0 && contiguous && stop == 0))
                break;
        }

        int prevStart = frameStart(prevCtx), prevEnd = prevStart + frameLength(prevCtx);
        int newStart = frameStart(pContext), newEnd = newStart + frameLength(pContext);
        auto ignore = [&] {
            // Offsets the increment of the next pass and keeps prevCtx, so an ignored frame
            // neither counts as a copy nor breaks contiguity.
            --nCopies;
            refresh = 0;
            stop = ~stop;
        };
        auto solidtekKey = [&] {
            int key = std::strcmp(protocol, "Solidtek16") == 0 ? obc : subDevice;
            return static_cast<int>((msb(static_cast<uint32_t>(device) & 15, 4) << 3 |
                                     msb(static_cast<uint32_t>(key) & 7, 3)) % 256);
        };
        bool savedGap = startsWith(protocol, "Gap-"), newGap = startsWith(pProtocol, "Gap-");
        bool newSolid = startsWith(pProtocol, "S:");
        // A named protocol one pair after a generic result replaces it and is not counted as its
        // copy; stop is cleared so that its own repeats can follow.
        if (savedGap && pProtocol[0] && !newGap && newStart == prevStart + 1) {
            save();
            --nCopies;
            stop = 0;
        } else if (newGap && (newStart == prevStart || newStart == prevStart + 1)) {
            ignore();
        } else if ((newSolid || (startsWith(pProtocol, "Solidtek") && !startsWith(pProtocol + 8, "16") &&
                                 !startsWith(pProtocol + 8, "20"))) &&
                   newEnd <= prevEnd) {
            ignore();
        } else if (std::strcmp(pProtocol, "X10") == 0 && startsWith(protocol, "X10") && *pOBC == obc &&
                   pHex[0] == hex[0]) {
            if (alt) {
                kind = 4;
                kind2 = -1;
                misc[0] = 0;
                alt = 0;
            }
        } else if ((newSolid || std::strcmp(pProtocol, "Blaupunkt{prefix}") == 0 ||
                    std::strcmp(pProtocol, "XX") == 0 || std::strcmp(pProtocol, "DirecTV") == 0) &&
                   (std::strcmp(protocol, "Solidtek16") == 0 || std::strcmp(protocol, "Solidtek20") == 0)) {
            int v = solidtekKey();
            char t[8];
            std::snprintf(t, sizeof t, "%02X", v);
            // Drops results that merely echo the key value. For v = 0x2A that includes an S: name
            // with 2A as its seventh and eighth characters, and an XX result whose misc starts
            // with D5 (255 - 42). Other values end the run.
            bool drop = (std::strcmp(pProtocol, "Blaupunkt{prefix}") == 0 && std::strcmp(t, "00") == 0) ||
                        (std::strcmp(pProtocol, "DirecTV") == 0 && *pDevice == 0 && *pOBC == 0 &&
                         std::strcmp(t, "00") == 0) ||
                        (newSolid && std::strlen(pProtocol) >= 8 && std::strncmp(pProtocol + 6, t, 2) == 0);
            if (!drop) {
                std::snprintf(t, sizeof t, "%02X", 255 - v);
                drop = std::strcmp(pProtocol, "XX") == 0 && startsWith(pMisc, t);
            }
            if (!drop)
                break;
            ignore();
        } else if (startsWith(protocol, "Sony") && startsWith(pProtocol, "Async") && startsWith(pMisc, "80") &&
                   std::strlen(pMisc) >= 12 && [&] {
                       for (int at : {4, 7, 10})
                           if (std::strncmp(pMisc + at, "98", 2) != 0 && std::strncmp(pMisc + at, "E6", 2) != 0)
                               return false;
                       return true;
                   }()) {
            ignore();
        } else {
            bool xmpSaved = std::strcmp(protocol, "XMP") == 0 || startsWith(protocol, "XMP-");
            bool mitsubishi = std::strcmp(pProtocol, "Mitsubishi") == 0 && newStart == prevStart;
            bool xmpNext = startsWith(pProtocol, "XMP") && newStart == prevEnd && bRepeatForm;
            if (!(xmpSaved && bXmpRun && (mitsubishi || xmpNext)))
                break;
            // A Mitsubishi reading of the same frame is not a copy, but a contiguous XMP repeat
            // is, so that one leaves nCopies and refresh alone.
            if (mitsubishi) {
                --nCopies;
                refresh = 0;
            }
            stop = ~stop;
        }
    } while (stop < 1);

    // Once the look-ahead has reached the extra pairs, the start field gets its largest value,
    // which leaves the next call no frame to try.
    if (nExtraStart > 0 && frameStart(pContext) >= nExtraStart)
        acceptedCtx[0] = kStartMask;

    if (std::strcmp(protocol, "NEC") == 0 || std::strcmp(protocol, "NECx") == 0 ||
        std::strcmp(protocol, "48-NEC") == 0) {
        size_t used_len = std::strlen(protocol);
        std::snprintf(protocol + used_len, kTextSize - used_len, "%s%s",
                      (copies > 1 || (nDittos == 0 && nRepeat > 6)) ? "2" : "", sSuffix);
    } else if (std::strcmp(protocol, "JVC") == 0 && alt == 0) {
        std::snprintf(protocol + 3, kTextSize - 3, "{2}");
        kind = 1;
    } else if (startsWith(protocol, "RCA") && alt) {
        size_t used_len = std::strlen(protocol);
        std::snprintf(protocol + used_len, kTextSize - used_len, "(Old)");
        kind = 11;
    } else if (startsWith(protocol, "Gap-") || startsWith(protocol, "??")) {
        kind = 8;
    }

    pContext[0] = acceptedCtx[0];
    pContext[1] = acceptedCtx[1];
    *pDevice = device;
    *pSubDevice = subDevice;
    *pOBC = obc;
    std::copy(hex, hex + 4, pHex);
    copyText(pProtocol, protocol);
    int count = copies;
    // -1 means no repeat kind was fixed: dittos give kind 3 with their number, otherwise kind 1
    // carries the number of copies.
    if (kind == -1) {
        if (dittos < 1) {
            kind = 1;
        } else {
            kind = 3;
            count = dittos;
        }
    }

    // In a longer context the preempt span moves to the top of word 2, beside the first frame's
    // start. That frees the top of word 0 for the word count added below.
    if (nContextSize > 2) {
        uint32_t start = firstCtx[0] & kStartMask;
        if (start != 0 && leadIn)
            --start;
        pContext[2] = start | (pContext[0] & ~kStartMask);
        pContext[0] &= kStartMask;
        used = 3;
    }
    if (nContextSize > 3) {
        pContext[3] = firstCtx[1];
        used = 4;
    }
    if (nContextSize > 5) {
        pContext[4] = prevCtx[0];
        pContext[5] = prevCtx[1];
        used = 6;
    }
    if (nContextSize > 7) {
        pContext[6] = static_cast<uint32_t>(getFreq(static_cast<int>(pContext[2] & kStartMask),
                                                    frameStart(acceptedCtx) + frameLength(acceptedCtx)));
        used = 8;
    }
    if (nContextSize > 8) {
        // Kinds are stored plus 1 so that -1 becomes 0: kind 3, kind2 -1 and count 5 give
        // 0x00040005.
        pContext[8] = (static_cast<uint32_t>(kind + 1) << 16) | static_cast<uint32_t>(count) |
                      (static_cast<uint32_t>(kind2 + 1) << 24);
        used = 9;
    }
    // Nine words give 2 - 9 = -7, stored as 0xFF9 in the top 12 bits, which must have been cleared
    // when word 2 was filled.
    if (used > 2)
        pContext[0] |= static_cast<uint32_t>(2 - used) << 20;

    if (bRepeatForm == 0) {
        const char *sep = misc[0] ? ": " : "";
        if (copies == 1 && dittos < 1)
            setMisc("no repeat%s", sep);
        else if (copies == 2 && dittos < 1)
            setMisc("+ 1 copy%s", sep);
        else if (dittos < 1)
            setMisc("+ %d copies%s", copies - 1, sep);
        else if (copies == 1 && dittos == 1)
            setMisc("+ 1 ditto%s", sep);
        else if (copies == 1)
            setMisc("+ %d dittos%s", dittos, sep);
        else
            setMisc("+ %d dittos, %d copies%s", dittos, copies - 1, sep);
        appendMisc("%s", misc);
    } else {
        copyText(pMisc, misc);
    }
    // An error text at this point belongs to the look-ahead frame, not to the result returned.
    pError[0] = 0;
}
