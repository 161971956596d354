/*
 * Holds the working state of one decoding attempt and the primitives its recognisers share. The
 * constructor lays the caller's bursts out as floats, with the repeat part twice so that a frame
 * can run on from one repeat into the next. Recognisers move pointers over this buffer, collect
 * bits in cBits and write results straight into the caller's output fields. accepts() belongs
 * before construction, because the constructor does the same size sums in int without checking
 * them.
 */
#include "ir_signal.h"

#include "decoder_memory.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Created on the first call and shared by all later callers.
DecoderMemory &decoder_memory() {
    static DecoderMemory memory;
    return memory;
}

namespace {
// Pairs of the extra part requested through the device value.
int64_t extraPairs(int device, int repeatBurstCount) {
    // A device of -5 asks for 5 extra pairs, but only when there is a repeat part. The widening
    // comes before the minus because the smallest int has no positive counterpart.
    return device < -1 && repeatBurstCount > 0 ? -int64_t{device} : 0;
}
}  // namespace

bool Signal::accepts(const int *bursts, int singleBurstCount, int repeatBurstCount, int device) {
    // A signal needs at least two pairs in all; the sum is widened so that it cannot overflow.
    if (singleBurstCount < 0 || repeatBurstCount < 0 || int64_t{singleBurstCount} + repeatBurstCount < 2)
        return false;
    const int64_t extra = extraPairs(device, repeatBurstCount);
    // single, repeat twice, extra and two zero pairs, two floats a pair
    if (2 * (int64_t{singleBurstCount} + 2 * int64_t{repeatBurstCount} + extra + 2) > INT32_MAX)
        return false;
    // The sign bit of any duration makes the or of all of them negative.
    const int64_t read = 2 * (int64_t{singleBurstCount} + repeatBurstCount + extra);
    int signs = 0;
    for (int64_t k = 0; k < read; ++k)
        signs |= bursts[k];
    return signs >= 0;
}

Signal::Signal(uint32_t *context, int *bursts, int freq, int singleBurstCount, int repeatBurstCount, char *protocol,
               int *device, int *subDevice, int *obc, int *hex, char *misc, char *error)
    : pContext(context), pProtocol(protocol), pMisc(misc), pError(error), pDevice(device), pSubDevice(subDevice),
      pOBC(obc), pHex(hex), nFreqGiven(freq), nFreq(freq) {
    int extra = static_cast<int>(extraPairs(*device, repeatBurstCount));
    bRepeatForm = (repeatBurstCount > 0 || *device < -1) ? 1 : 0;
    // A subdevice below -1 gives the number of context words, so -8 means 8.
    nContextSize = *subDevice < -1 ? -*subDevice : 2;

    const int32_t *counts = nullptr;
    if (nContextSize >= 8) {
        // Words 6 and 7 are the low and high half of an address, which is why the size must be at
        // least 8 before they are read.
        uint64_t where = static_cast<uint64_t>(context[6]) | static_cast<uint64_t>(context[7]) << 32;
        counts = reinterpret_cast<const int32_t *>(static_cast<uintptr_t>(where));
    }

    // single, repeat, repeat again, extra, two zero pairs
    nDursPairs = singleBurstCount + 2 * repeatBurstCount + extra + 2;
    // The parentheses zero the array, so the two pairs beyond the copied data read as 0.
    pDurs = new float[2 * nDursPairs]();
    pCycleCounts = counts ? new int16_t[nDursPairs]() : nullptr;
    int k = 0;
    // k lives outside the lambda, so the four calls pack their parts one behind the other.
    auto copy = [&](int from, int pairs) {
        for (int j = 0; j < pairs; ++j, ++k) {
            pDurs[2 * k] = static_cast<float>(bursts[2 * (from + j)]);
            pDurs[2 * k + 1] = static_cast<float>(bursts[2 * (from + j) + 1]);
            if (pCycleCounts)
                pCycleCounts[k] = static_cast<int16_t>(counts[from + j]);
        }
    };
    copy(0, singleBurstCount);
    copy(singleBurstCount, repeatBurstCount);
    copy(singleBurstCount, repeatBurstCount);
    copy(singleBurstCount + repeatBurstCount, extra);

    nExtra = 0;
    nExtraStart = 0;
    // With an extra part the whole buffer counts as single and nothing repeats. Single 3, repeat 4
    // and extra 2 give nExtraStart 11 and nSingle 13.
    if (extra > 0) {
        nExtraStart = singleBurstCount + 2 * repeatBurstCount;
        nSingle = nExtraStart + extra;
        nRepeat = 0;
    } else {
        nSingle = singleBurstCount;
        nRepeat = repeatBurstCount;
    }
    // With no repeat to follow, the last off time becomes a very long gap so that the final frame
    // has an end.
    if (nRepeat == 0 && nSingle > 0)
        pDurs[2 * nSingle - 1] = 999999;
    // The first end lies after one repeat, the second after both. Single 2 and repeat 3 put them
    // at floats 10 and 16.
    pDursEnd = pDurs + 2 * (nSingle + nRepeat);
    pDursEnd2 = pDursEnd + 2 * nRepeat;

    pFrameStart = pFrameGap = pCursor = pDurs;
    nFrameL = 2;
    fTotal = fLongest = fGapBefore = fFrameGap = 0;
    iDecoder = nPreempt = nPreemptSpan = nPendingPreempt = nPendingSpan = 0;
    nCopies = nDittos = 0;
    bAltRepeat = bXmpRun = 0;
    nRepeatKind = nRepeatKind2 = -1;
    zContext[0] = zContext[1] = 0;
    std::memset(cBits, 0, sizeof cBits);
    nBit = nState = 0;
    sSuffix[0] = '\0';
    pLeadIn1 = pLeadIn2 = nullptr;
    fLeadIn1Limit = fLeadIn2Limit = 0;
    fSplit = fGlitchOff = fShortMin = fLongMin = fLongMax = fPairMin = fPairMax = 0;
    fRawScale = fRawOnAdj = fRawOffAdj = fRawMaxFrac = 0;
    fOnMin = fOnAdj = fShortOnMax = fLongOnAdj = fLongOnMax = 0;
    fSumMin = fShortSumMax = fLongSumMin = fLongSumMax = 0;
    fShortRef = fLongRef = fUnitMin = fUnitMax = fCarry = 0;
    fAsyncMin = fAsyncMax = 0;
    nAsyncSteps = 0;
    nCanalSatA = nCanalSatB = 0;
    clearStats();
}

Signal::~Signal() {
    delete[] pDurs;
    delete[] pCycleCounts;
}

// k counts floats from the frame start and may be negative; outside the buffer the answer is 0.
float Signal::dur(int k) const {
    long idx = (pFrameStart - pDurs) + k;
    return (idx >= 0 && idx < 2L * nDursPairs) ? pDurs[idx] : 0.0f;
}

void Signal::clearStats() {
    onStats.clear();
    offStats.clear();
    burstStats.clear();
}

void Signal::resetOutputs() {
    pProtocol[0] = 0;
    pMisc[0] = 0;
    pError[0] = 0;
    *pDevice = *pSubDevice = *pOBC = -1;
    for (int k = 0; k < 4; ++k)
        pHex[k] = -1;
}

static void vwrite(char *text, bool append, const char *fmt, va_list args) {
    // Appending starts at the present end of the text, and the size limit covers old and new
    // together. Text that does not fit is cut off.
    size_t used = append ? std::strlen(text) : 0;
    if (used < static_cast<size_t>(kTextSize))
        std::vsnprintf(text + used, kTextSize - used, fmt, args);
}

void Signal::setProtocol(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    vwrite(pProtocol, false, fmt, args);
    va_end(args);
}

void Signal::appendProtocol(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    vwrite(pProtocol, true, fmt, args);
    va_end(args);
}

void Signal::setMisc(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    vwrite(pMisc, false, fmt, args);
    va_end(args);
}

void Signal::appendMisc(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    vwrite(pMisc, true, fmt, args);
    va_end(args);
}

bool Signal::lead_in(float minTotal, float maxTotal, float maxOn, float minOff, float margin) const {
    // The first lead-in wins if both are set, and its own limit goes with it.
    const float *pair = pLeadIn1 ? pLeadIn1 : pLeadIn2;
    float limit = pLeadIn1 ? fLeadIn1Limit : fLeadIn2Limit;
    if (!pair)
        return false;
    float total = pair[0] + pair[1];
    // A positive margin keeps the total below the limit, a negative one lets it go over. With
    // limit 12000, margin 1500 allows 10500 and margin -3000 allows 15000.
    return pair[1] >= minOff && pair[0] <= maxOn && total >= minTotal && total <= maxTotal &&
           total + margin <= limit;
}

int Signal::getFreq(int start, int end) const {
    if (!pCycleCounts)
        return 0;
    if (start < 0)
        start = 0;
    if (end > nDursPairs)
        end = nDursPairs;
    long count = 0;
    double onSum = 0;
    for (int k = start; k < end; ++k) {
        count += pCycleCounts[k];
        onSum += pDurs[2 * k];
    }
    // One count for each pair on average is taken as no carrier information and gives 0. Otherwise
    // 200 cycles in 5000 us of on time give 40000 Hz. The clamp is needed because converting an
    // out-of-range double to int is undefined.
    if (count != end - start && onSum > 0)
        return static_cast<int>(std::clamp(count * 1000000.0 / onSum, double{INT32_MIN}, double{INT32_MAX}));
    return 0;
}

void Signal::cleanup() {
    std::memset(cBits, 0, sizeof cBits);
    nBit = 0;
    nState = 0;
    pCursor = pFrameStart;
}

// Only sets ones, so a buffer used again must be cleared first. Bit 10 goes to byte 1 as value 4;
// putBitMsb puts it there as 0x20.
void Signal::putBit(int n) {
    if (n >= 0 && n < 128)
        cBits[n / 8] |= static_cast<unsigned char>(1u << (n % 8));
}

void Signal::putBitMsb(int n) {
    if (n >= 0 && n < 128)
        cBits[n / 8] |= static_cast<unsigned char>(0x80u >> (n % 8));
}

// nBit advances for zeros too, which need no write in a cleared buffer.
void Signal::appendBitsMsb(uint32_t value, int count) {
    for (int k = count - 1; k >= 0; --k, ++nBit)
        if (value >> k & 1)
            putBitMsb(nBit);
}

int Signal::getBit(int n) const {
    if (n < 0 || n >= 128)
        return 0;
    return (cBits[n / 8] >> (n % 8)) & 1;
}

uint32_t Signal::getLsb(int start, int count) const {
    uint64_t value = 0;
    for (int k = 0; k < count && k < 32; ++k)
        value |= static_cast<uint64_t>(getBit(start + k)) << k;
    return static_cast<uint32_t>(value);
}

// Turns each byte filled by putBit into the order getMsb expects. A second call would undo the
// first.
void Signal::makeMsb() {
    int bytes = (nBit + 7) / 8;
    for (int j = 0; j < bytes && j < 16; ++j)
        cBits[j] = static_cast<unsigned char>(msb(cBits[j], 8));
}

uint32_t Signal::getMsb(int start, int count) const {
    uint64_t value = 0;
    for (int k = 0; k < count && k < 32; ++k) {
        int n = start + k;
        int bit = (n >= 0 && n < 128) ? (cBits[n / 8] >> (7 - n % 8)) & 1 : 0;
        value = value << 1 | static_cast<uint64_t>(bit);
    }
    return static_cast<uint32_t>(value);
}

int Signal::field(int first, int last) const {
    // At most the last 31 bits are kept, so the result is never negative.
    first = std::max(first, last - 30);
    return static_cast<int>(getMsb(first, last - first + 1));
}

// Bits at or above count are dropped: 1 in five bits becomes 16, and so does 33.
uint32_t Signal::msb(uint32_t value, int count) {
    uint64_t result = 0;
    for (int k = 0; k < count && k < 32; ++k)
        if (value >> k & 1)
            result |= uint64_t{1} << (count - 1 - k);
    return static_cast<uint32_t>(result);
}

int Signal::parity(uint32_t value) {
    // Each step folds the upper half onto the lower without changing whether the number of ones is
    // odd, until bit 0 holds the answer: 7 gives 1.
    value ^= value >> 16;
    value ^= value >> 8;
    value ^= value >> 4;
    value ^= value >> 2;
    value ^= value >> 1;
    return static_cast<int>(value & 1);
}
