// beamlo decode run as a program, without a receiver: standard output
// against golden files, exit codes and the log lines of refused input; and
// beamlo-virtual decode --listen on a receiver that plays a file of frames.
#include "decode_frames.h"
#include "frame_file_program.h"
#include "golden.h"

#include <read_fault.h>
#include <write_count.h>
#include <subprocess.h>
#include <temp_dir.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kProgram = BEAMLO_PATH;

// Pronto words of an NEC frame: the bytes LSB first as 0015 0015 (0) or
// 0015 0040 (1) behind the 0156 00AB header, then a stop mark and the gap.
std::string nec_pronto_words(std::vector<int> bytes, const char *gap)
{
    std::string words = " 0156 00AB";
    for (int byte : bytes)
        for (int bit = 0; bit < 8; bit++)
            words += byte >> bit & 1 ? " 0015 0040" : " 0015 0015";
    return words + " 0015 " + gap;
}

// 04 FB 08 F7: address 0x04, command 0x08. The once part (67 durations of
// 8892/4446/546/1664 us) reads as NEC on all three decoders: DECODEIR
// device 4, no subdevice (04 + FB = FF), hex rev8(F7) = EF; VYREL
// F7 08 FB 04; ARDUINO the 32 bits in arrival order, 20 DF 10 EF.
const std::string kNecOnce = nec_pronto_words({0x04, 0xFB, 0x08, 0xF7}, "05F1");
// With the repeat part (8892/2236/546 us and its gap).
const std::string kNecCode = "0000 006D 0022 0002" + kNecOnce + " 0156 0056 0015 0E4A";
// Without a repeat part: the once part is decoded twice.
const std::string kNecOnceOnly = "0000 006D 0022 0000" + kNecOnce;

// A file as listen -c and -a write it, with comments, an empty line, CRLF
// line ends, a line without commas and a line with a 20000 us duration.
std::string frames_file()
{
    return "# captured with listen -c\r\n" + comma_line(nec_frame()) +
           "\r\n"
           "\r\n"
           "#9000,4500,560\r\n"
           "45 ms\r\n"
           "560,20000,560\r\n"
           "0,9045, 4456, 610\r\n" +
           comma_line(nec_repeat_frame());
}

// Count comma-separated values of 9000.
std::string many_values(int count)
{
    std::string line = "9000";
    for (int k = 1; k < count; k++)
        line += ",9000";
    return line;
}

std::string many_raw_values(int count)
{
    std::string text;
    for (int k = 0; k < count; k++)
        text += (k ? (k % 2 ? ",-" : ",+") : "+") + std::string("900");
    return text;
}

// One log line: "<tag> <func>(<line>): <message>"; without a tag the
// message alone.
struct LogLine {
    const char *tag;
    const char *func;
    const char *message;
};

bool has_log_line(const std::string &log, const LogLine &l)
{
    if (!l.tag)
        return log.find(l.message) != std::string::npos;
    const std::string start = std::string(l.tag) + " " + l.func + "(";
    for (size_t at = 0; (at = log.find(start, at)) != std::string::npos; at++) {
        size_t p = at + start.size();
        while (p < log.size() && isdigit((unsigned char)log[p]))
            p++;
        const std::string rest = std::string("): ") + l.message;
        if (log.compare(p, rest.size(), rest) == 0)
            return true;
    }
    return false;
}

struct ProgramCase {
    const char *name;
    std::vector<std::string> args; // after the program; "{file}": the input file
    std::string file;              // content of the input file
    int exit_code;
    const char *golden; // golden file of standard output; null: no output
    LogLine log;        // a line the log must hold; no message: an empty log
};

void PrintTo(const ProgramCase &c, std::ostream *os)
{
    *os << c.name;
}

class DecodeProgram : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(DecodeProgram, Prints)
{
    const ProgramCase &c = GetParam();
    TempDir dir;
    const std::string path = dir.file("frames.csv");
    std::ofstream(path, std::ios::binary) << c.file;
    std::vector<std::string> args = {kProgram, "decode"};
    for (std::string arg : c.args) {
        const size_t at = arg.find("{file}");
        args.push_back(at == std::string::npos ? arg : arg.replace(at, 6, path));
    }
    const ProcessResult r = run_process(kProgram, args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    if (c.golden)
        expect_golden(c.golden, r.out);
    else
        EXPECT_EQ(r.out, "");
    if (c.log.message)
        EXPECT_TRUE(has_log_line(r.err, c.log)) << r.err;
    else
        EXPECT_EQ(r.err, "");
}

const LogLine kNoLog = {nullptr, nullptr, nullptr};

const ProgramCase kCases[] = {
    {"read", {"--read={file}"}, frames_file(), 0, "read.out",
     {"[E]", "csv_to_buf", "worst CSV ever, not a single comma\n"}},
    {"read_short", {"-r", "--read={file}"}, "9000,4500,560", 0, "short_frame.out", kNoLog},
    // A file that cannot be opened fails the command, named.
    {"read_missing_file", {"--read=/nonexistent/frames.csv"}, "", 1, nullptr,
     {nullptr, nullptr, "could not open timing file: /nonexistent/frames.csv: No such file or directory\n"}},
    {"read_directory", {"--read=/"}, "", 1, nullptr,
     {nullptr, nullptr, "could not open timing file: /: Is a directory\n"}},
    {"read_unreadable_file", {"--read=/proc/self/mem"}, "", 1, nullptr,
     {"[E]", "decode_file", "could not read /proc/self/mem: Input/output error\n"}},
    {"read_long_line", {"--read={file}"}, many_values(300) + "\n9000,4500,560\n", 0,
     "short_frame.out", {"[E]", "decode_file", "line #1 longer than 1023 characters, skipped\n"}},
    // 1023 characters fill the line buffer exactly: one whole line, and the
    // next line is read as its own.
    {"read_line_of_1023", {"--read={file}"}, "9000,4500,560" + std::string(1010, ' ') + "\r\n9000",
     0, "short_frame.out", {"[E]", "csv_to_buf", "worst CSV ever, not a single comma\n"}},
    // A line holding a NUL byte is no text: skipped whole, named.
    {"read_nul_inside", {"--read={file}"}, std::string("9000,4500,560\0,560,1690\n9000,4500,560\n", 38),
     0, "short_frame.out", {"[E]", "decode_file", "line #1 holds a NUL byte, skipped\n"}},
    {"read_nul_first", {"--read={file}"}, std::string("\0009000,4500,560\n9000,4500,560\n", 29), 0,
     "short_frame.out", {"[E]", "decode_file", "line #1 holds a NUL byte, skipped\n"}},
    {"time", {"--time=9000,4500,560"}, "", 0, "short_frame.out", kNoLog},
    {"time_leading_zero", {"--time=0,9000,4500,560"}, "", 0, "short_frame.out", kNoLog},
    {"time_no_comma", {"--time=9000"}, "", 1, nullptr,
     {"[E]", "csv_to_buf", "worst CSV ever, not a single comma\n"}},
    // A frame the decoders cannot take fails a value given on the command
    // line; in a file it only skips its line.
    {"time_20000", {"--time=560,20000,560"}, "", 1, "invalid_packet.out", kNoLog},
    {"raw_20000", {"--raw=+560,-20000,+560"}, "", 1, "invalid_packet.out", kNoLog},
    {"pronto_19968", {"--pronto=0000 006D 0002 0000 0015 0300 0015 0015"}, "", 1,
     "invalid_packet_twice.out", kNoLog},
    {"read_20000", {"--read={file}"}, "560,20000,560\n", 0, "invalid_packet.out", kNoLog},
    {"time_300_values", {"--time=" + many_values(300)}, "", 1, nullptr,
     {"[E]", "csv_to_buf", "too many values: 300, at most 100\n"}},
    // 70000 would wrap to 4464: with 4500 and 560 a NEC repeat frame.
    {"time_above_16_bits", {"--time=70000,4500,560"}, "", 1, nullptr,
     {"[E]", "csv_to_buf", "value 1 out of range 0 to 65535\n"}},
    {"read_negative_value", {"--read={file}"}, "9000,-4500,560\n9000,4500,560\n", 0,
     "short_frame.out", {"[E]", "csv_to_buf", "value 2 out of range 0 to 65535\n"}},
    // A line refused by the conversion is named by its number.
    {"read_refused_line_named", {"--read={file}"}, "9000,4500,560\n9000,4500,70000\n", 0,
     "short_frame.out", {"[E]", "decode_file", "line #2 skipped\n"}},
    {"read_line_without_comma_named", {"--read={file}"}, frames_file(), 0, "read.out",
     {"[E]", "decode_file", "line #5 skipped\n"}},
    {"time_elapsed", {"-e", "--time=9000,4500,560"}, "", 0, "short_frame_elapsed.out", kNoLog},
    {"raw", {"--raw=+9000,-4500,+560"}, "", 0, "short_frame.out", kNoLog},
    {"raw_blanks", {"--raw=+9000 -4500 +560"}, "", 0, "short_frame.out", kNoLog},
    {"raw_300_values", {"--raw=" + many_raw_values(300)}, "", 1, nullptr,
     {"[E]", "decode_raw", "Error: invalid pattern: too many values\n"}},
    {"raw_malformed", {"--raw=+9000,4500"}, "", 1, nullptr,
     {"[E]", "decode_raw", "Error: invalid pattern: malformed pattern\n"}},
    {"pronto_nec", {"--pronto=" + kNecCode}, "", 0, "pronto_nec.out", kNoLog},
    {"pronto_once_only", {"--pronto=" + kNecOnceOnly}, "", 0, "pronto_once_only.out", kNoLog},
    {"pronto_wrong_size", {"--pronto=0000 006D 0001 0000 0156"}, "", 1, nullptr,
     {"[E]", "pronto_buf_to_raw", "Pronto Hex is invalid, invalid size\n"}},
    {"pronto_malformed", {"--pronto=0000,,006D"}, "", 1, nullptr,
     {"[E]", "decode_pronto", "Error: invalid pattern: malformed pattern\n"}},
    {"pronto_other_type", {"--pronto=5000 006D 0001 0000 0156 00AB"}, "", 0, nullptr, kNoLog},
    {"no_option", {}, "", 1, "no_option.out", kNoLog},
    {"no_value", {"--time"}, "", 1, nullptr, {"[E]", "decode", "invalide file path\n"}},
    {"empty_value", {"--read="}, "", 1, nullptr, {"[E]", "decode", "invalide file path\n"}},
    {"listen_without_receiver", {"--listen"}, "", 1, nullptr,
     {"[E]", "decode_listen", "Error: version >= 4.7.x required\n"}},
};

INSTANTIATE_TEST_SUITE_P(Decode, DecodeProgram, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ProgramCase> &info) {
                             return std::string(info.param.name);
                         });

// A refused line is reported once: its reason, then one line naming it;
// a --time value has no line to name.
TEST(DecodeRead, EachSkippedLineIsNamedOnce)
{
    const struct {
        std::vector<std::string> args;
        std::string file;
        int skipped; // lines "skipped" in the log
    } cases[] = {
        {{"--read={file}"}, "9000,4500,70000\n9000,4500,560\n", 1},
        {{"--read={file}"}, "9000\n9000,-1,560\n9000,4500,560\n", 2},
        {{"--time=9000,4500,70000"}, "", 0},
        {{"--time=9000"}, "", 0},
    };
    for (const auto &c : cases) {
        TempDir dir;
        const std::string path = dir.file("frames.csv");
        std::ofstream(path, std::ios::binary) << c.file;
        std::vector<std::string> args = {kProgram, "decode"};
        for (std::string arg : c.args)
            args.push_back(arg == "--read={file}" ? "--read=" + path : arg);
        const ProcessResult r = run_process(kProgram, args);
        // A refused --time value fails the command; a file's skipped line not.
        EXPECT_EQ(r.exit_code, c.file.empty() ? 1 : 0) << r.err;
        size_t skipped = 0;
        for (size_t at = 0; (at = r.err.find("skipped", at)) != std::string::npos; at++)
            skipped++;
        EXPECT_EQ(skipped, size_t(c.skipped)) << r.err;
        for (int k = 1; k <= c.skipped; k++)
            EXPECT_NE(r.err.find("line #" + std::to_string(k) + " skipped\n"), std::string::npos) << r.err;
    }
}

// Reading fails with EIO after a number of bytes: the lines read whole are
// decoded, the one cut short is not, the file is named and the command
// fails. From a path and from standard input.
TEST(DecodeRead, ReadErrorFailsTheCommand)
{
    const std::string line1 = "9000,4500,560,560,560\n";
    const std::string text = line1 + "9000,4500,560,560,1690,560,1690\n9000,4500,560\n";
    const struct {
        size_t after;
        size_t frames;
        const char *where;
    } cases[] = {
        {0, 0, ": Input/output error\n"},
        {4, 0, ": Input/output error\n"},
        {line1.size(), 1, " after line #1: Input/output error\n"},
        {line1.size() + 7, 1, " after line #1: Input/output error\n"},
    };
    for (const bool from_stdin : {false, true}) {
        for (const auto &c : cases) {
            TempDir dir;
            const std::string path = dir.file("frames.csv");
            std::ofstream(path, std::ios::binary) << text;
            const std::string file = from_stdin ? "/dev/stdin" : std::filesystem::canonical(path).string();
            const std::string label = std::to_string(c.after) + (from_stdin ? " stdin" : " path");
            const ProcessResult r = run_process(kProgram, {kProgram, "decode", "--read=" + file},
                                                from_stdin ? text : "",
                                                read_fault_env(from_stdin ? "-" : file, c.after));
            EXPECT_EQ(r.exit_code, 1) << label << "\n" << r.err;
            size_t frames = 0;
            for (size_t at = 0; (at = r.out.find("++++\n", at)) != std::string::npos; at++)
                frames++;
            EXPECT_EQ(frames, c.frames) << label << "\n" << r.out;
            EXPECT_TRUE(has_log_line(r.err, {"[E]", "decode_file",
                                             ("could not read " + file + c.where).c_str()}))
                << label << "\n" << r.err;
            EXPECT_EQ(r.err.find("csv_to_buf"), std::string::npos) << label << "\n" << r.err;
        }
    }
}

// listen -c | decode --read=/dev/stdin: each frame is decoded as soon as its
// line has come, whatever its line end; the writer sends the next line only
// after the output of the one before.
TEST(DecodeRead, DecodesEachLineAsItArrives)
{
    const std::string frame = comma_line(nec_frame());
    ChildProcess child(kProgram, {kProgram, "decode", "--read=/dev/stdin"}, {}, "", true);
    for (const char *end : {"\n", "\r\n", "\n\r", "\r"}) {
        child.write_input(frame + end);
        EXPECT_TRUE(child.read_until("++++\n")) << end << "\n" << child.output().out;
    }
    child.close_input();
    const ProcessResult r = child.wait();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
}

// Decodes a file of text with the write calls counted: their number, and
// the run in r.
size_t counted_writes(const std::string &text, ProcessResult &r)
{
    TempDir dir;
    const std::string path = dir.file("frames.csv");
    std::ofstream(path, std::ios::binary) << text;
    const std::string count_file = dir.file("writes");
    r = run_process(kProgram, {kProgram, "decode", "--read=" + path}, "", write_count_env(count_file));
    size_t writes = 0;
    std::ifstream(count_file) >> writes;
    return writes;
}

// A file is read at full speed: its results are written a buffer at a time,
// not a write (or two) for every line.
TEST(DecodeRead, FileIsNotFlushedLineByLine)
{
    const size_t lines = 2000;
    std::string text;
    for (size_t k = 0; k < lines; k++)
        text += comma_line(nec_frame()) + "\n";
    ProcessResult r;
    const size_t writes = counted_writes(text, r);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Whole buffers of output, and some room for a sanitizer's own writes.
    EXPECT_GT(writes, 0u);
    EXPECT_LT(writes, r.out.size() / 4096 + lines / 10) << r.out.size() << " bytes";
}

// decode --read of path with standard output and standard error in one
// pipe, as `2>&1' gives them.
ProcessResult decode_into_one_log(const std::string &path, const std::vector<std::string> &env = {})
{
    return run_process("/bin/sh", {"sh", "-c", "exec \"$0\" decode --read=\"$1\" 2>&1", kProgram, path}, "",
                       env);
}

const char *const kRefusedLine = "9000,4500,70000";

// In one log, a refused line's messages stand between the results of the
// lines before it and those after it; so does a read error, after the
// results of the lines read.
TEST(DecodeRead, MessagesStandInPlaceInOneLog)
{
    const std::string first = comma_line(nec_frame()), third = comma_line(nec_repeat_frame());
    TempDir dir;
    const std::string path = dir.file("frames.csv");
    std::ofstream(path, std::ios::binary) << first << "\n" << kRefusedLine << "\n" << third << "\n";
    const ProcessResult apart = run_process(kProgram, {kProgram, "decode", "--read=" + path});
    ASSERT_NE(apart.err.find("line #2 skipped\n"), std::string::npos) << apart.err;
    // The results of the first frame end at its "++++" and blank line.
    const std::string results = apart.out.substr(0, apart.out.find("++++\n\n") + 6);
    const ProcessResult merged = decode_into_one_log(path);
    EXPECT_EQ(merged.exit_code, 0);
    EXPECT_EQ(merged.out, results + apart.err + apart.out.substr(results.size()));

    const ProcessResult cut = decode_into_one_log(path, read_fault_env(path, first.size() + 1));
    EXPECT_EQ(cut.exit_code, 1);
    EXPECT_EQ(cut.out.substr(0, results.size()), results);
    EXPECT_TRUE(has_log_line(cut.out.substr(results.size()),
                             {"[E]", "decode_file", ("could not read " + path + " after line #1: Input/output error\n").c_str()}))
        << cut.out.substr(results.size());
}

// Many results with refused lines among them, in one log: the results are
// those of standard output alone, no line of them cut by a message, and
// each line's message stands after the frames of the lines before it.
TEST(DecodeRead, MessagesCutNoResultLine)
{
    const size_t lines = 3000;
    const std::string good = comma_line(nec_frame());
    std::string text;
    std::vector<size_t> frames_before(lines + 1, 0); // frames of the lines before line n
    for (size_t n = 1; n <= lines; n++) {
        const bool refused = n % 7 == 2;
        text += (refused ? kRefusedLine : good) + "\n";
        if (n < lines)
            frames_before[n + 1] = frames_before[n] + (refused ? 0 : 1);
    }
    TempDir dir;
    const std::string path = dir.file("frames.csv");
    std::ofstream(path, std::ios::binary) << text;
    const ProcessResult apart = run_process(kProgram, {kProgram, "decode", "--read=" + path});
    const ProcessResult merged = decode_into_one_log(path);
    ASSERT_EQ(merged.exit_code, 0);
    std::istringstream log(merged.out);
    std::string results;
    size_t frames = 0, messages = 0, named = 0;
    for (std::string line; std::getline(log, line);) {
        if (line.rfind("[E] ", 0) != 0) {
            results += line + "\n";
            frames += line == "++++";
            continue;
        }
        messages++;
        int n = 0;
        if (sscanf(line.c_str(), "[E] decode_file(%*d): line #%d skipped", &n) == 1) {
            named++;
            ASSERT_TRUE(n > 0 && size_t(n) <= lines) << line;
            EXPECT_EQ(frames, frames_before[size_t(n)]) << line;
        }
    }
    EXPECT_EQ(results, apart.out);
    EXPECT_EQ(named, lines / 7 + 1);
    EXPECT_EQ(messages, 2 * named);
}

// Messages cost a write each, and the results before one a flush: the
// results are still written a buffer at a time.
TEST(DecodeRead, MessagesAddAWriteEach)
{
    const size_t lines = 2000;
    std::string text;
    size_t refused = 0;
    for (size_t n = 1; n <= lines; n++) {
        const bool refuse = n % 50 == 0;
        refused += refuse;
        text += (refuse ? kRefusedLine : comma_line(nec_frame())) + "\n";
    }
    ProcessResult r;
    const size_t writes = counted_writes(text, r);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const size_t messages = 2 * refused;
    // Whole buffers, a flush before each refused line's first message, the
    // messages, and a little room for a sanitizer's own writes.
    EXPECT_LE(writes, r.out.size() / 4096 + 1 + refused + messages + 10) << r.out.size() << " bytes";
}

// The line with blanks up to length characters.
std::string padded(const std::string &line, size_t length)
{
    return line + std::string(length - line.size(), ' ');
}

// A file read by its path and the same file read through a pipe give the
// same frames and the same messages: lines up to 1023 characters are
// decoded, longer ones skipped.
TEST(DecodeRead, PathAndPipeReadAlike)
{
    const std::string frame = comma_line(nec_frame());
    const std::string text = padded(frame, 1022) + "\n" + padded(frame, 1023) + "\r\n" + padded(frame, 1024) +
                             "\n" + padded(frame, 1 << 20) + "\r\n" + frame;
    TempDir dir;
    const std::string path = dir.file("frames.csv");
    std::ofstream(path, std::ios::binary) << text;
    const ProcessResult by_path = run_process(kProgram, {kProgram, "decode", "--read=" + path});
    const ProcessResult by_pipe = run_process(kProgram, {kProgram, "decode", "--read=/dev/stdin"}, text);
    EXPECT_EQ(by_path.exit_code, 0);
    EXPECT_EQ(by_pipe.exit_code, 0);
    EXPECT_EQ(by_pipe.out, by_path.out);
    EXPECT_EQ(by_pipe.err, by_path.err);
    size_t frames = 0;
    for (size_t at = 0; (at = by_pipe.out.find("++++\n", at)) != std::string::npos; at++)
        frames++;
    EXPECT_EQ(frames, 3u);
    for (const char *skipped : {"line #3 longer than 1023 characters, skipped\n",
                                "line #4 longer than 1023 characters, skipped\n"})
        EXPECT_TRUE(has_log_line(by_pipe.err, {"[E]", "decode_file", skipped})) << by_pipe.err;
}

// A frame of 300 durations: the receiver layer keeps 255, more than the
// decoders take.
Frame long_frame()
{
    return Frame(300, 500);
}

struct ListenCase {
    const char *name;
    std::vector<std::string> args;
};

class DecodeListen : public ::testing::TestWithParam<ListenCase> {};

// Each frame: its raw line behind "RAW:    ", the recogniser's line and the
// Pronto words behind "PRONTO: ", then the three decoders' lines and
// "++++". Frames the decoders cannot take print "error: invalid packet"
// twice (Pronto printer, then decoding).
TEST_P(DecodeListen, PrintsAndDecodesEveryFrame)
{
    const Frame too_long_duration = {560, 20000, 560};
    std::string frames;
    for (const Frame &f : {nec_frame(), nec_repeat_frame(), long_frame(), too_long_duration})
        frames += "45 ms\n" + comma_line(f) + "\n";
    std::vector<std::string> args = {"decode"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    FrameFileProgram program(args, "hid-fw,ir={frames},irgap=100", frames);
    const std::string golden = std::string(GetParam().name) + ".out";
    const std::string printed = golden_text(golden);
    const ProcessResult r =
        program.interrupt_after(printed.substr(0, printed.size() - strlen(kInterruptEnding)));
    EXPECT_EQ(r.exit_code, 1) << r.err;
    expect_golden(golden, r.out);
}

const ListenCase kListenCases[] = {
    {"listen", {"--listen"}},
    {"listen_elapsed", {"-le"}},
};

INSTANTIATE_TEST_SUITE_P(Options, DecodeListen, ::testing::ValuesIn(kListenCases),
                         [](const ::testing::TestParamInfo<ListenCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
