// beamlo-virtual run as a program: exit codes and output of sendir and
// version with and without a receiver.
#include <subprocess.h>
#include <temp_dir.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include <string>
#include <vector>

namespace {

const std::string kProgram = BEAMLO_VIRTUAL_PATH;

// The arguments are taken by value because the program path has to go in front of them as argv[0];
// callers pass the command and its options alone.
ProcessResult run(std::vector<std::string> args, const char *receiver)
{
    args.insert(args.begin(), kProgram);
    std::vector<std::string> env;
    if (receiver)
        env.push_back(std::string("VYREL_VIRTUAL_RECEIVER=") + receiver);
    return run_process(kProgram, args, "", env);
}

struct ExitCase {
    const char *name;
    std::vector<std::string> args;
    const char *receiver; // null: none plugged
    int exit_code;
    const char *out;      // exact standard output, or null
    const char *err_part; // in standard error, or null
};

class SendirProgram : public ::testing::TestWithParam<ExitCase> {};

TEST_P(SendirProgram, ExitCodeAndOutput)
{
    const ExitCase &c = GetParam();
    const ProcessResult r = run(c.args, c.receiver);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    // An expected "" is a real demand, that nothing reached standard output, while null leaves the
    // output unchecked.
    if (c.out) {
        EXPECT_EQ(r.out, c.out);
    }
    if (c.err_part) {
        EXPECT_NE(r.err.find(c.err_part), std::string::npos) << r.err;
    }
}

const char *const k48 = "hid-fw,version=4.8.0";
const char *const kRaw = "--raw=+9000,-4500,+560";

// The delay limits are exclusive: 15000 and 65000 fail, 15001 and 64999 pass. The repeat limit is
// inclusive, 10 passing and 11 failing. The line before Done! is the gap after the pattern, -0
// without --ik and -64999 with --ik=64999. Refused delays and repeats print nothing to standard
// output, but pronto_wrong_size fails after the transmit heading is already out.
const ExitCase kCases[] = {
    {"no_receiver", {"sendir", kRaw}, nullptr, 1, "", "Error: version >= 4.7.x required"},
    {"too_old", {"sendir", kRaw}, "hid-fw,version=4.6.0", 1, "",
     "Error: version >= 4.7.x required"},
    {"raw", {"sendir", kRaw}, k48, 0, "Transmitting IR Pattern...\n+9000 -4500 +560\n-0\nDone!\n",
     nullptr},
    {"ik_15000", {"sendir", "--ik=15000", kRaw}, k48, 1, "",
     "interkey delay must be between 65000and 15000 us"},
    {"ik_15001", {"sendir", "--ik=15001", kRaw}, k48, 0, nullptr, nullptr},
    {"ik_64999", {"sendir", "--ik=64999", kRaw}, k48, 0,
     "Transmitting IR Pattern...\n+9000 -4500 +560\n-64999\nDone!\n", nullptr},
    {"ik_65000", {"sendir", "--ik=65000", kRaw}, k48, 1, "", "interkey delay must be between"},
    {"ik_not_a_number", {"sendir", "--ik=2x000", kRaw}, k48, 1, "",
     "interkey delay must be between"},
    {"ik_without_value", {"sendir", "--ik", kRaw}, k48, 1, "",
     "must specify an interkey delay >= 15000\n"},
    {"repeat_10", {"sendir", "--repeat=10", kRaw}, k48, 0, nullptr, nullptr},
    {"repeat_11", {"sendir", "--repeat=11", kRaw}, k48, 1, "", "must specify a repeat <= 10\n"},
    {"repeat_negative", {"sendir", "--repeat=-1", kRaw}, k48, 1, "",
     "must specify a repeat >= 0\n"},
    {"repeat_without_value", {"sendir", "--repeat=", kRaw}, k48, 1, "",
     "must specify a repeat count\n"},
    {"no_action", {"sendir", "--ik=20000"}, k48, 1, "Error: must specify an option\n", nullptr},
    {"pattern_without_value", {"sendir", "--raw"}, k48, 1, "", "must specify a pattern\n"},
    {"kill_48", {"sendir", "-k"}, k48, 0, "Killing IR transmitter....Done!\n", nullptr},
    {"kill_47", {"sendir", "--kill"}, "hid-fw,version=4.7.0", 1, "",
     "Error: version >= 4.8.x required\n"},
    {"pronto_wrong_size", {"sendir", "--pronto=0000,006D,0001,0000,0156"}, k48, 1,
     "Transmitting IR Pattern...\nDone!\n", "Pronto Hex is invalid, invalid size\n"},
};

// The case name becomes the test name, so it must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Beamlo, SendirProgram, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(VersionProgram, ReceiverLines)
{
    const ProcessResult with = run({"version"}, "hid-fw,version=4.9.8");
    const ProcessResult without = run({"version"}, nullptr);
    EXPECT_EQ(with.exit_code, 0);
    EXPECT_EQ(without.exit_code, 0);
    // The run without a receiver supplies the tool's own lines, so the test spells out just what a
    // receiver adds and holds for whatever version the tool reports.
    EXPECT_EQ(with.out, without.out + " FW Version: v4.9.8\n    Git Hash: 0x00000000\n"
                                      "    Config:   release\n");
}

// The Pronto gaps are waited on the host; an interrupt ends the wait and the
// program cleans up (the receiver is closed) and exits 1.
TEST(SendirTerminal, InterruptDuringProntoRepeats)
{
    std::string code = "--pronto=0000 006D 0001 0001 0156 00AB 0156 0E4A"; // 95 ms gaps
    PtyProcess p(kProgram, {kProgram, "sendir", "--repeat=10", code},
                 {"TERM=dumb", "DEBUG=true", "VYREL_VIRTUAL_RECEIVER=hid-fw,version=4.8.0"});
    // Waiting for the first printed pattern puts the interrupt after sending has begun rather than
    // during start-up.
    ASSERT_TRUE(p.read_until("-65535")) << p.output();
    p.signal(SIGINT);
    const ProcessResult r = p.wait();
    EXPECT_EQ(r.exit_code, 1) << r.out;
    // The terminal turns a newline into a carriage return and newline, hence \r\n here and plain
    // \n in the cases above.
    EXPECT_NE(r.out.find("\r\nCleaning up....\r\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("closing serial device"), std::string::npos) << r.out;
    size_t sends = 0;
    for (size_t at = 0; (at = r.out.find("-65535", at)) != std::string::npos; at++)
        sends++;
    // Left alone, --repeat=10 would send the pattern once and ten times more, 11 in all; fewer
    // shows that the interrupt cut the run short.
    EXPECT_LT(sends, 11u) << r.out;
}

// A script line that holds a NUL byte is no text: skipped whole and named,
// nothing of it transmitted, and the script fails at its end.
TEST(SendirScript, LineWithANulByteIsSkipped)
{
    using namespace std::string_literals;
    // The s suffix keeps the NUL and what follows it in the string. Read as C text, the first line
    // would be a valid, shorter sendir and the second an empty line, so neither would be noticed.
    for (const std::string &line : {"sendir --csv=9000,4500,560\0,560,1690,560,1690"s,
                                    "\0sendir --csv=9000,4500,560"s}) {
        TempDir dir;
        const std::string path = dir.file("s");
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before the program opens it. The second script line shows that the script goes
        // on after the skipped one.
        std::ofstream(path, std::ios::binary) << line << "\nversion -b\n";
        const ProcessResult r = run({"script", path}, k48);
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_EQ(r.out.find("Transmitting"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("(release)"), std::string::npos) << r.out;
        EXPECT_NE(r.err.find("script: line #1 holds a NUL byte, skipped\n"), std::string::npos) << r.err;
    }
}

} // namespace
