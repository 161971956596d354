// Random and mutated frames through all recognisers: the decoder must stay
// inside its buffers (run under the sanitizer build) and always terminate.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "decode_helper.h"

using namespace ir_synth;

namespace {

// Calls the decoder until it reports nothing more; returns the result count.
int decodeEverything(std::vector<int> bursts, int singlePairs, int repeatPairs, int contextSize, int extraPairs) {
    // The vector is cut or padded with 500 us durations to exactly the number of pairs announced
    // to the decoder. A read past the end then leaves the allocation, where the sanitizer can see
    // it.
    bursts.resize(static_cast<size_t>(2 * (singlePairs + repeatPairs + extraPairs)), 500);
    // Declared outside the loop because the decoder keeps its place here between calls; a new
    // context each round would start the search again.
    std::vector<uint32_t> context(static_cast<size_t>(contextSize), 0);
    int results = 0;
    // The cap ends the loop even if results keep coming.
    for (int k = 0; k < 64; ++k) {
        char protocol[255] = {}, misc[255] = {}, error[255] = {};
        // Two of the outputs also carry input: device the negated number of extra pairs, and
        // subDevice the negated context length when it is above two. They must be set again before
        // every call, since the decoder overwrites them.
        int device = extraPairs ? -extraPairs : -1, subDevice = contextSize > 2 ? -contextSize : -1, obc = -1;
        int hex[4] = {-1, -1, -1, -1};
        _DecodeIR(context.data(), bursts.data(), 38000 + 1000 * (k % 20), singlePairs, repeatPairs, protocol,
                  &device, &subDevice, &obc, hex, misc, error);
        EXPECT_LT(std::strlen(protocol), 255u);
        EXPECT_LT(std::strlen(misc), 255u);
        EXPECT_TRUE(fieldsInRange(device, subDevice, obc, hex)) << protocol;
        if (!protocol[0])
            break;
        ++results;
    }
    return results;
}

Durations mutate(Durations d, std::mt19937 &rng) {
    // Both ends are included, so 4 and 5 fall to the default case and jitter is chosen twice as
    // often as each other change.
    std::uniform_int_distribution<int> pick(0, 5);
    // Erasing can empty the list, and the next step would then take a remainder by zero.
    for (int step = 0; step < 3 && !d.empty(); ++step) {
        size_t at = rng() % d.size();
        switch (pick(rng)) {
        case 0:
            d.erase(d.begin() + static_cast<long>(at));
            break;
        case 1:
            d.insert(d.begin() + static_cast<long>(at), d[at]);
            break;
        case 2:
            d[at] = static_cast<int>(rng() % 30000);
            break;
        case 3:
            d[at] = 0;
            break;
        default:
            d = jitter(d, 15, static_cast<unsigned>(rng()));
            break;
        }
    }
    return d;
}

TEST(RandomFrames, RandomDurationsStayInBounds) {
    // The fixed seed repeats the same sequence in each run, so a failure can be reproduced.
    // Adding, removing or reordering rng calls changes all later cases.
    std::mt19937 rng(20261217);
    for (int n = 0; n < 1500; ++n) {
        int pairs = 2 + static_cast<int>(rng() % 80);
        std::vector<int> bursts;
        int scale = 200 + static_cast<int>(rng() % 3000);
        // The added 1 keeps durations above zero here; zeros are tried by mutate instead.
        for (int k = 0; k < 2 * pairs; ++k)
            bursts.push_back(static_cast<int>(rng() % static_cast<unsigned>(scale)) + 1);
        // About a third of the signals get a repeat part, always shorter than the whole, so at
        // least one single pair remains. Extra pairs, one to four, are added only when there is a
        // repeat part.
        int repeat = static_cast<int>(rng() % 3 == 0 ? rng() % static_cast<unsigned>(pairs) : 0);
        int extra = repeat && rng() % 2 ? 1 + static_cast<int>(rng() % 4) : 0;
        int contextSize = rng() % 2 ? 2 : 9;
        decodeEverything(bursts, pairs - repeat, repeat, contextSize, extra);
    }
}

TEST(RandomFrames, MutatedProtocolFramesStayInBounds) {
    std::mt19937 rng(7);
    const Durations seeds[] = {
        frames::nec(1, 2, 3, 0xFC),
        concat({frames::nec(1, 2, 3, 0xFC, 42000), frames::necRepeat(), frames::necRepeat()}),
        frames::jvc(3, 0x17, true),
        concat({frames::denon15(0x11, 0x33, 1), frames::denon15(0x11, 0x33 ^ 0xFF, 2)}),
        frames::rca(5, 0x3C),
        frames::kaseikyo({0x02, 0x20, 0x40, 0x01, 0x0D, 0x4C}),
        frames::sony(0x1A15, 12),
        frames::xmp({1, 11, 2, 15, 4, 4, 2, 9, 1, 14, 0, 2, 10, 5, 0, 0}),
        frames::nokia(0x12345A, 24),
        frames::directv(6, 0x9C, 3),
        Builder().biphase(0x3163, 14, BitOrder::MsbFirst, 889, false).space(90000).build(),
        Builder().mark(2664).space(888).biphase(0x11C3A, 17, BitOrder::MsbFirst, 444, true).space(90000).build(),
        Builder().mark(300).space(1500).biphase(0x1FF, 9, BitOrder::LsbFirst, 300, true).space(30000).build(),
    };
    const size_t count = sizeof seeds / sizeof seeds[0];
    for (int n = 0; n < 4000; ++n) {
        Durations d = mutate(seeds[static_cast<size_t>(n) % count], rng);
        // Erasing or duplicating one duration can leave a mark without its space. A closing gap
        // restores whole pairs, so halving the size loses nothing.
        if (d.size() % 2)
            d.push_back(999999);
        int pairs = static_cast<int>(d.size() / 2);
        // Every fourth signal has its second half passed as the repeat part, and every third uses
        // the nine-word context. With 13 seeds these cycles share no common factor, so each seed
        // meets all the combinations within 156 rounds.
        int repeat = n % 4 == 0 ? pairs / 2 : 0;
        decodeEverything(d, pairs - repeat, repeat, n % 3 ? 2 : 9, 0);
    }
}

}  // namespace
