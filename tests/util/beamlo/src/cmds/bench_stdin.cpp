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

// decode --read=/dev/stdin over piped frames: alone, and started from the
// shell.
void BM_DecodeStdin(benchmark::State &state)
{
    const auto n = size_t(state.range(0));
    run_program(state, {"decode", "--read=/dev/stdin"}, frame_lines(n), Feed::Pipe, n);
}
void BM_DecodeStdinInShell(benchmark::State &state)
{
    const auto n = size_t(state.range(0));
    run_program(state, {"shell"}, "decode --read=/dev/stdin\n" + frame_lines(n), Feed::Pipe, n);
}

// script - over piped decode lines: alone, and started from the shell.
void BM_ScriptStdin(benchmark::State &state)
{
    const auto n = size_t(state.range(0));
    run_program(state, {"script", "-"}, decode_time_lines(n), Feed::Pipe, n);
}
void BM_ScriptStdinInShell(benchmark::State &state)
{
    const auto n = size_t(state.range(0));
    run_program(state, {"shell"}, "script -\n" + decode_time_lines(n), Feed::Pipe, n);
}

// A file of decode lines as standard input: the shell against script -.
void BM_ShellOfFile(benchmark::State &state)
{
    const auto n = size_t(state.range(0));
    run_program(state, {"shell"}, decode_time_lines(n), Feed::File, n);
}
void BM_ScriptOfFile(benchmark::State &state)
{
    const auto n = size_t(state.range(0));
    run_program(state, {"script", "-"}, decode_time_lines(n), Feed::File, n);
}

#define STDIN_BENCHMARK(fn) \
    BENCHMARK(fn)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime()
STDIN_BENCHMARK(BM_DecodeStdin);
STDIN_BENCHMARK(BM_DecodeStdinInShell);
STDIN_BENCHMARK(BM_ScriptStdin);
STDIN_BENCHMARK(BM_ScriptStdinInShell);
STDIN_BENCHMARK(BM_ShellOfFile);
STDIN_BENCHMARK(BM_ScriptOfFile);

} // namespace

BENCHMARK_MAIN();
