// Readers of standard input inside `beamlo shell' against the same readers
// outside it, and the shell fed a file against `script' of that file: whole
// program runs over the same lines, with the read and write system calls of
// each run.
#include "decode_frames.h"

#include <io_calls.h>
#include <subprocess.h>
#include <temp_dir.h>

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace {

const std::string kProgram = BEAMLO_PATH;

std::string frame_lines(size_t count)
{
    const std::vector<Frame> mix = mixed_frames();
    std::string text;
    for (size_t k = 0; k < count; k++)
        text += comma_line(mix[k % mix.size()]) + "\n";
    return text;
}

std::string decode_time_lines(size_t count)
{
    const std::vector<Frame> mix = mixed_frames();
    std::string text;
    for (size_t k = 0; k < count; k++)
        text += "decode --time=" + comma_line(mix[k % mix.size()]) + "\n";
    return text;
}

// How one run gets its input.
enum class Feed { Pipe, File };

// Runs the program with args over input (a pipe, or a file as standard
// input) and checks that every frame was decoded; reports the system calls
// of the last run.
void run_program(benchmark::State &state, std::vector<std::string> args, const std::string &input,
                 Feed feed, size_t frames)
{
    TempDir dir;
    const std::string path = dir.file("input");
    std::ofstream(path) << input;
    const std::string calls = dir.file("calls");
    args.insert(args.begin(), kProgram);
    for (auto _ : state) {
        // cat writes the pipe; only the program is counted.
        const char *command = feed == Feed::Pipe
                                  ? "(unset LD_PRELOAD IO_CALLS_FILE; exec cat \"$0\") | exec \"$@\""
                                  : "exec \"$@\" < \"$0\"";
        std::vector<std::string> sh = {"sh", "-c", command, path};
        sh.insert(sh.end(), args.begin(), args.end());
        const ProcessResult r = run_process("/bin/sh", sh, "", io_calls_env(calls));
        size_t decoded = 0;
        for (size_t at = 0; (at = r.out.find("++++\n", at)) != std::string::npos; at++)
            decoded++;
        if (r.exit_code != 0 || decoded != frames) {
            state.SkipWithError("not every frame was decoded");
            break;
        }
    }
    const IoCalls last = io_calls_of(calls);
    state.counters["reads"] = double(last.reads);
    state.counters["writes"] = double(last.writes);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(frames));
}

// One way to run: the words, what comes before the lines, the lines, and
// how they are fed.
struct Run {
    std::vector<std::string> args;
    const char *head;
    std::string (*lines)(size_t);
    Feed feed;
};

void BM_Stdin(benchmark::State &state, const Run &run)
{
    const auto n = size_t(state.range(0));
    run_program(state, run.args, run.head + run.lines(n), run.feed, n);
}

// decode --read=/dev/stdin over piped frames, and script - over piped decode
// lines: alone, and started from the shell. Then a file of decode lines as
// standard input: the shell against script -.
#define STDIN_BENCHMARK(name, ...)                                                          \
    BENCHMARK_CAPTURE(BM_Stdin, name, Run{__VA_ARGS__})->Arg(1000)->Arg(20000)->Unit(      \
        benchmark::kMillisecond)->UseRealTime()
STDIN_BENCHMARK(decode, {"decode", "--read=/dev/stdin"}, "", frame_lines, Feed::Pipe);
STDIN_BENCHMARK(decode_in_shell, {"shell"}, "decode --read=/dev/stdin\n", frame_lines, Feed::Pipe);
STDIN_BENCHMARK(script, {"script", "-"}, "", decode_time_lines, Feed::Pipe);
STDIN_BENCHMARK(script_in_shell, {"shell"}, "script -\n", decode_time_lines, Feed::Pipe);
STDIN_BENCHMARK(shell_of_file, {"shell"}, "", decode_time_lines, Feed::File);
STDIN_BENCHMARK(script_of_file, {"script", "-"}, "", decode_time_lines, Feed::File);

} // namespace

BENCHMARK_MAIN();
