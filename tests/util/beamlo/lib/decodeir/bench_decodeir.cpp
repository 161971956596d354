// Frames per second of the general decoder over a mix of synthesised frames.
#include <benchmark/benchmark.h>

#include <random>

#include "decode_helper.h"

using namespace ir_synth;

namespace {

std::vector<std::vector<int>> mixedFrames() {
    std::vector<Durations> frames = {
        frames::nec(0x04, 0xFB, 0x08, 0xF7),
        concat({frames::nec(1, 2, 3, 0xFC, 42000), frames::necRepeat(), frames::necRepeat()}),
        frames::jvc(3, 0x17, true),
        frames::denon15(0x02, 0x5A, 0),
        frames::rca(5, 0x3C),
        frames::kaseikyo({0x02, 0x20, 0x40, 0x01, 0x0D, 0x4C}),
    };
    // The fixed seed gives the same noise frame on every run, which keeps timings comparable; its
    // 60 durations range from 200 to 3199.
    std::mt19937 rng(1);
    Durations noise;
    for (int k = 0; k < 60; ++k)
        noise.push_back(200 + static_cast<int>(rng() % 3000));
    frames.push_back(noise);
    std::vector<std::vector<int>> out;
    for (auto &f : frames) {
        std::vector<int> bursts(f.begin(), f.end());
        // The decoder is given a count of mark and space pairs, so an odd list gets a closing gap
        // of 50; otherwise size() / 2 would drop the final mark.
        if (bursts.size() % 2)
            bursts.push_back(50);
        out.push_back(bursts);
    }
    return out;
}

// One decoder call per frame, laid out as the tool passes a captured frame.
void BM_DecodeFrame(benchmark::State &state) {
    auto frames = mixedFrames();
    size_t next = 0;
    for (auto _ : state) {
        auto &bursts = frames[next++ % frames.size()];
        // Cleared for each call because the decoder keeps its position here; a context carried
        // over would resume after an earlier result instead of decoding the next frame from its
        // start.
        uint32_t context[2] = {0, 0};
        char protocol[255], misc[255], error[255];
        int device = -1, subDevice = -1, obc = -1, hex[4];
        _DecodeIR(context, bursts.data(), 38380, static_cast<int>(bursts.size() / 2), 0, protocol, &device,
                  &subDevice, &obc, hex, misc, error);
        benchmark::DoNotOptimize(protocol[0]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeFrame);

}  // namespace

BENCHMARK_MAIN();
