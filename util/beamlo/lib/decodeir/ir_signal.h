// One decoding attempt over a captured IR signal.
#pragma once

#include <cstdint>

#include "frame_stats.h"

// Size of the caller's text buffers (protocol, misc, error).
constexpr int kTextSize = 255;

class Signal {
public:
    Signal(uint32_t *context, int *bursts, int freq, int singleBurstCount, int repeatBurstCount, char *protocol,
           int *device, int *subDevice, int *obc, int *hex, char *misc, char *error);
    ~Signal();
    Signal(const Signal &) = delete;
    Signal &operator=(const Signal &) = delete;
    // Whether the constructor can take the signal: part counts that are not
    // negative, at least two pairs, a duration store whose size fits an int,
    // and no negative duration among the pairs it reads.
    static bool accepts(const int *bursts, int singleBurstCount, int repeatBurstCount, int device);

    // Driver
    void decode();
    void decode2();
    void setPreempt(int level);
    void setzContext();

    // Framing and frequency
    bool framed(float x) const { return fFrameGap >= x; }
    bool framedLeft(float x) const { return fGapBefore >= x; }
    bool unmodulated(float x) const { return nFreq * x < 500000; }
    bool lead_in(float minTotal, float maxTotal, float maxOn, float minOff, float margin) const;
    int getFreq(int start, int end) const;

    // Bit buffer
    void cleanup();
    int getBit(int n) const;
    uint32_t getLsb(int start, int count) const;
    void makeMsb();
    uint32_t getMsb(int start, int count) const;
    // Bits first to last, most significant first, as a result field: only
    // the last 31 bits are kept, so the field is never negative.
    int field(int first, int last) const;
    static uint32_t msb(uint32_t value, int count);
    // The low 8 bits of x in reverse order.
    static int rev8(int x) { return static_cast<int>(msb(static_cast<uint32_t>(x), 8)); }
    // x modulo 16, never negative.
    static int mod16(int x) { return ((x % 16) + 16) % 16; }
    static int parity(uint32_t value);

    // Bit and atom decoders
    void decodeX(int nCount);
    void decodeX2(int nCount);
    bool checkDecodeX(int first, int count, float minBurst, float maxBurst, float maxOn);
    bool decodeRaw(int bitsRequested);
    // After decodeRaw: the bits end at the frame's gap, the cursor standing
    // on it (the last bit was a mark) or past it (the gap held the last 0s).
    bool rawBitsEndAtGap() const { return pCursor == pFrameGap || pCursor == pFrameGap + 1; }
    int decodeAsync(float *p, int pos, int runs, float lo, float hi, int bitsPerChar, int minBits);
    int phaseBit();
    int phaseBit2();
    bool processManchesterAtoms(int start, int count, float carry, float unit, float *durs);
    bool processHumaxAtoms(int start, float *durs, int n);

    // Recognisers, in table order
    void tryXMP();
    void tryZenith();
    void tryX10();
    void tryXX();
    void tryTDC();
    void trySejin();
    void tryQ1();
    void tryQ2();
    void tryDirecTV();
    void trySomfy();
    void tryGap();
    void tryRC5();
    void tryRC6();
    void tryCanalSat();
    void tryNokia();
    void tryPCTV();
    void tryF12();
    void trySony();
    void trySingleBurstSize();
    void tryGXB();
    void tryAsync();
    void tryAirboard();
    void tryAirAsync();
    void tryAK();
    void trySunfire();
    void tryGrundig16();
    void tryPid13();
    void tryLutron();
    void tryElan();
    void tryBryston();
    void tryHumax();
    void tryAdNotam();
    bool xmpFinalFrameFollows(int rep, int k, int m, bool endForm, double scale, const int *N, const int *P);
    // Reads the next Blaupunkt/NRC frame after the cursor; -1 when none.
    int moreBlaupunkt(int n);

    static constexpr int kDecoders = 32;
    static void (Signal::*const decoders[kDecoders])();

    // Caller's results
    uint32_t *pContext;
    char *pProtocol, *pMisc, *pError;
    int *pDevice, *pSubDevice, *pOBC;
    int *pHex;

    // Durations
    float *pDurs;
    int nDursPairs;  // pairs held in pDurs, the two zero pairs included
    int nSingle, nRepeat, nExtra;
    int nExtraStart;
    float *pDursEnd, *pDursEnd2;
    int bRepeatForm;
    int nContextSize;
    int16_t *pCycleCounts;  // owned copy, laid out as pDurs; null when none
    int nFreqGiven, nFreq;

    // Frame under test
    float *pFrameStart, *pFrameGap;
    int nFrameL;
    float fTotal, fLongest, fGapBefore, fFrameGap;
    setOn onStats;
    setOff offStats;
    setBurst burstStats;

    // Driver state
    int iDecoder;
    int nPreempt, nPreemptSpan;
    int nPendingPreempt, nPendingSpan;
    static constexpr int iGapDecoder = 10; // index of tryGap in decoders
    int nCopies, nDittos;
    int bAltRepeat, bXmpRun;
    int nRepeatKind, nRepeatKind2;
    uint32_t zContext[2];

    // Bit decoders
    unsigned char cBits[16];
    int nBit;
    int nState;
    float *pCursor;
    char sSuffix[16];

    // Lead-in candidates of the pulse-distance recogniser
    float *pLeadIn1, *pLeadIn2;
    float fLeadIn1Limit, fLeadIn2Limit;

    // Bit-decoder parameters
    float fSplit, fGlitchOff, fShortMin, fLongMin, fLongMax, fPairMin, fPairMax;
    float fRawScale, fRawOnAdj, fRawOffAdj, fRawMaxFrac;
    float fOnMin, fOnAdj, fShortOnMax, fLongOnAdj, fLongOnMax;
    float fSumMin, fShortSumMax, fLongSumMin, fLongSumMax;
    float fShortRef, fLongRef, fUnitMin, fUnitMax, fCarry;
    float fAsyncMin, fAsyncMax;
    long nAsyncSteps;  // back-tracking budget left to decodeAsync

    int nCanalSatA, nCanalSatB;

    // Helpers for the recognisers
    int pairIndex(const float *p) const { return static_cast<int>(p - pDurs) / 2; }
    // Duration k of the frame (even = on); 0 outside the store.
    float dur(int k) const;
    float on(int k) const { return dur(2 * k); }
    float off(int k) const { return dur(2 * k + 1); }
    float burst(int k) const { return on(k) + off(k); }
    float onMin() const { return onStats.min; }
    float onMax() const { return onStats.max; }
    float onMax2() const { return onStats.max2; }
    float offMin() const { return offStats.min; }
    float offMax() const { return offStats.max; }
    float b1() const { return burstStats.min1; }
    float b2() const { return burstStats.min2; }
    float b3() const { return burstStats.min3; }
    float B1() const { return burstStats.max1; }
    float B2() const { return burstStats.max2; }
    float B3() const { return burstStats.max3; }
    float gap() const { return *pFrameGap; }
    // Sets bit n of cBits, counted from the least (putBit) or the most
    // (putBitMsb) significant bit of each byte; bits past the buffer are dropped.
    void putBit(int n);
    void putBitMsb(int n);
    // Appends the low `count` bits of value, most significant first, at nBit.
    void appendBitsMsb(uint32_t value, int count);
    void setPending(int level, int span) {
        nPendingPreempt = level;
        nPendingSpan = span;
    }
    void setProtocol(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
    void appendProtocol(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
    void setMisc(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
    void appendMisc(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
    bool accepted() const { return pProtocol[0] != 0; }
    void resetOutputs();
    void clearStats();

private:
    // Pulse-distance cases by bit count; true when the case decided
    // (accepted or declined), false when it falls through.
    bool gapCase(const struct GapFrame &g);
    bool gapCase5(const GapFrame &g);
    bool gapCase10(const GapFrame &g);
    bool gapCase11to13(const GapFrame &g);
    bool gapCase15(const GapFrame &g);
    bool gapCase16(const GapFrame &g);
    bool gapCase17to22(const GapFrame &g);
    bool gapCase24(const GapFrame &g);
    bool gapCase32(const GapFrame &g);
    bool gapCase37to42(const GapFrame &g);
    bool gapCase48(const GapFrame &g);
    bool gapCase56(const GapFrame &g);
    void gapGeneric(const GapFrame &g);
    bool findLeadIns(GapFrame &g);
    void kathreinLoop(const GapFrame &g);
    // Counts repeat frames of `pairs` pairs after the gap that pass `test`
    // and merges them into the frame.
    template <class Test>
    void dittoLoop(int pairs, Test test);
};
