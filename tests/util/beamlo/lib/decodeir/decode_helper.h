// Runs the general decoder over a signal and collects every result.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "decodeir.h"
#include "ir_synth.h"

struct DecodeResult {
    std::string protocol;
    int device = -1, subDevice = -1, obc = -1;
    int hex[4] = {-1, -1, -1, -1};
    std::string misc;
};

// Whether every numeric result is -1 or more: a value below -1 passed back
// into the next call would declare a context or an extra part.
inline bool fieldsInRange(int device, int subDevice, int obc, const int *hex) {
    for (int f : {device, subDevice, obc, hex[0], hex[1], hex[2], hex[3]})
        if (f < -1)
            return false;
    return true;
}

// Decodes until no further result (at most `limit`); single and repeat are
// mark-first duration lists (even length, or odd with the gap left out).
inline std::vector<DecodeResult> decodeAll(const ir_synth::Durations &single, const ir_synth::Durations &repeat = {},
                                           int freq = 38380, int limit = 20) {
    std::vector<int> bursts(single.begin(), single.end());
    if (bursts.size() % 2)
        bursts.push_back(50);
    int singlePairs = static_cast<int>(bursts.size() / 2);
    bursts.insert(bursts.end(), repeat.begin(), repeat.end());
    if (bursts.size() % 2)
        bursts.push_back(50);
    int repeatPairs = static_cast<int>(bursts.size() / 2) - singlePairs;
    uint32_t context[2] = {0, 0};
    std::vector<DecodeResult> results;
    for (int k = 0; k < limit; ++k) {
        char protocol[255] = {}, misc[255] = {}, error[255] = {};
        DecodeResult r;
        _DecodeIR(context, bursts.data(), freq, singlePairs, repeatPairs, protocol, &r.device, &r.subDevice, &r.obc,
                  r.hex, misc, error);
        if (!protocol[0])
            break;
        r.protocol = protocol;
        r.misc = misc;
        results.push_back(r);
    }
    return results;
}

// The first result, or one with an empty protocol when nothing decodes.
inline DecodeResult firstResult(const ir_synth::Durations &single) {
    auto results = decodeAll(single, {}, 38380, 1);
    return results.empty() ? DecodeResult{} : results[0];
}

inline ir_synth::Durations concat(std::initializer_list<ir_synth::Durations> parts) {
    ir_synth::Durations out;
    for (const auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
