// Frames per second of the whole `beamlo decode --read` command (start-up,
// file reading, printing and the three decoders) over a file of mixed
// frames, with the read and write system calls of a run.
#include "decode_frames.h"

#include <io_calls.h>
#include <subprocess.h>
#include <temp_dir.h>

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace {

const std::string kProgram = BEAMLO_PATH;

void BM_DecodeFile(benchmark::State &state)
{
    const auto frame_count = size_t(state.range(0));
    const std::vector<Frame> mix = mixed_frames();
    TempDir dir;
    const std::string path = dir.file("frames.csv");
    {
        std::ofstream file(path);
        for (size_t k = 0; k < frame_count; k++)
            file << comma_line(mix[k % mix.size()]) << "\n";
    }
    const std::string calls = dir.file("calls");
    for (auto _ : state) {
        const ProcessResult r =
            run_process(kProgram, {kProgram, "decode", "--read=" + path}, "", io_calls_env(calls));
        size_t decoded = 0;
        for (size_t at = 0; (at = r.out.find("++++\n", at)) != std::string::npos; at++)
            decoded++;
        if (r.exit_code != 0 || decoded != frame_count) {
            state.SkipWithError("not every frame was decoded");
            break;
        }
    }
    const IoCalls last = io_calls_of(calls);
    state.counters["reads"] = double(last.reads);
    state.counters["writes"] = double(last.writes);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(frame_count));
}
BENCHMARK(BM_DecodeFile)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
