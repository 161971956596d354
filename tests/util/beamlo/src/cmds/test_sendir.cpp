// sendir in-process against the virtual receiver: what goes over the wire.
#include "common/device.h"

#include "virtual_receiver.h"
#include "virtual_receiver_ir.h"

#include <cmds.h>
#include <logging.h>
#include <timelib.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Durations = std::vector<uint16_t>;
using Names = std::vector<std::string>;

// A virtual clock that moves a little at every reading, so that the busy
// waits between Pronto parts end without real time passing.
constexpr uint64_t TICK_US = 10;

// The clock moves before it is read, so two readings never give the same time and a loop that
// polls for a deadline must end: a wait of 1000 us takes about 100 readings.
uint64_t ticking_now_us()
{
    vr::advance_us(TICK_US);
    return vr::now_us();
}

// Sleeps move the same clock as the readings, so slept and polled time add up in vr::now_us(),
// which the Pronto timing test measures.
void virtual_sleep_us(uint64_t us)
{
    vr::advance_us(us);
}

// Each test calls start() first, then run() or sendir(), and then checks out, err, sent() and the
// receiver's transmissions. The bus, the clock and the log level are global, so TearDown() has to
// put them back for the next test.
class Sendir : public ::testing::Test {
protected:
    // start() closes this handle before it opens a new one, so the first start() of a test passes
    // it to vyrel_deinit while it is still null.
    appdata_priv app = {nullptr};
    int id = 0;
    std::string out, err;

    void SetUp() override
    {
        vr::reset_all();
        time_set_clock(ticking_now_us, virtual_sleep_us);
    }
    void TearDown() override
    {
        // The order matters: the counters are checked once the program's side is closed, and
        // before the bus is reset, so that they tell what this test left behind.
        vyrel_deinit(&app);
        EXPECT_TRUE(vr::counters().all_zero()) << vr::counters_text(vr::counters());
        time_set_clock(nullptr, nullptr);
        vr::reset_all();
        set_loglevel(2);
    }
    // A fresh bus with one receiver, opened as at start-up.
    void start(const char *version = "4.8.0")
    {
        // Tests call start() again for each table row or version, so the previous receiver is
        // closed before the bus it sits on is reset. The new plug also gives a new id, and
        // transmissions must be read with that one.
        vyrel_deinit(&app);
        vr::reset_all();
        vr::Plug p;
        p.version = version;
        id = vr::plug(p);
        vyrel_init(&app);
        // Drops what opening the receiver put in the trace, so that sent() shows the tested
        // command alone.
        vr::clear_trace();
    }
    // Runs sendir with its option words; 0 or 1 as run_cmd answers.
    int sendir(std::vector<const char *> args) { return run("sendir", args); }
    int run(const char *command, std::vector<const char *> args)
    {
        // The debug lines that some tests look for in err, such as "sendPronto intros: 68", need
        // this level; it is lowered again once the output is captured. out and err hold the last
        // run only.
        set_loglevel(5);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int rc = run_cmd(command, int(args.size()), args.data(), &app);
        out = ::testing::internal::GetCapturedStdout();
        err = ::testing::internal::GetCapturedStderr();
        set_loglevel(2);
        return rc;
    }
    // Named commands written, without the version queries.
    static Names sent()
    {
        Names n;
        for (const std::string &c : vr::commands())
            if (c != "getversion")
                n.push_back(c);
        return n;
    }
};

// One setup command, then n data chunks of up to 52 bytes at two bytes a duration: 4 durations are
// 8 bytes and one chunk, 100 durations are 200 bytes and four.
Names chunks_after_setup(size_t n)
{
    Names names{"irtranset"};
    names.insert(names.end(), n, "irtransraw");
    return names;
}

// The receiver's type text reaches the terminal with its control bytes as \xNN.
TEST_F(Sendir, VersionPrintsTheReceiverTypePrintable)
{
    start("4.9.8");
    // Scripted after start(), so that it answers the command's own request. The text begins at 'r'
    // and ends at the closing 0; ESC and BEL must come out escaped, while "[2J" is printable and
    // stays as it is.
    vr::script("getversion", {4, 0, 9, 0, 8, 0, 0, 0, 0, 0, 'r', 0x1B, '[', '2', 'J', 0x07, 0});
    EXPECT_EQ(run("version", {}), 0);
    const std::string config = "    Config:   r\\x1B[2J\\x07\n";
    // Stops the test on short output, where the subtraction below would wrap around and substr
    // would throw.
    ASSERT_GE(out.size(), config.size()) << out;
    EXPECT_EQ(out.substr(out.size() - config.size()), config);
}

// Three durations go in and four go out, 8 bytes in a single chunk. The echo shows the durations
// as typed, without the added zero, and closes with the delay as a negative number, "-0" when none
// is given.
TEST_F(Sendir, RawAddsTheLeadingZeroAndEchoes)
{
    start();
    EXPECT_EQ(sendir({"--raw=+9000 -4500 +560"}), 0);
    EXPECT_EQ(out, "Transmitting IR Pattern...\n+9000 -4500 +560\n-0\nDone!\n");
    EXPECT_EQ(sent(), chunks_after_setup(1));
    const auto t = vr::transmissions(id);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].durations, (Durations{0, 9000, 4500, 560}));
    EXPECT_EQ(t[0].ik, 0);
    EXPECT_EQ(t[0].repeat, 0);
}

// Commas separate as well as spaces do, and the echo uses spaces for both. The repeat count
// travels inside the one transmission, unlike Pronto, where each repeat is a transmission of its
// own.
TEST_F(Sendir, RawWithDelayAndRepeat)
{
    start();
    EXPECT_EQ(sendir({"--ik=23000", "--repeat=10", "--raw=+9000,-4500,+560"}), 0);
    EXPECT_EQ(out, "Transmitting IR Pattern...\n+9000 -4500 +560\n-23000\nDone!\n");
    const auto t = vr::transmissions(id);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].ik, 23000);
    EXPECT_EQ(t[0].repeat, 10);
}

std::string raw_text(size_t n)
{
    // Signs alternate from "+" and each value differs, so raw_text(3) is "+500 -501 +502".
    std::string s;
    for (size_t i = 0; i < n; i++)
        s += std::string(i ? " " : "") + (i % 2 ? "-" : "+") + std::to_string(500 + i);
    return s;
}

// The added zero takes one of the 100 places, so 99 durations still fit and 100 are refused.
TEST_F(Sendir, RawOfNinetyNineDurationsFillsTheBuffer)
{
    start();
    const std::string fits = "--raw=" + raw_text(99), over = "--raw=" + raw_text(100);
    EXPECT_EQ(sendir({fits.c_str()}), 0);
    EXPECT_EQ(sent(), chunks_after_setup(4)); // 200 bytes: 52, 52, 52, 44
    ASSERT_EQ(vr::transmissions(id).size(), 1u);
    EXPECT_EQ(vr::transmissions(id)[0].durations.size(), 100u);
    // Without this the chunks of the first run would still be in the trace and the last check
    // would fail.
    vr::clear_trace();
    EXPECT_EQ(sendir({over.c_str()}), 1);
    EXPECT_NE(err.find("Error: invalid pattern: too many values"), std::string::npos) << err;
    EXPECT_TRUE(sent().empty());
}

TEST_F(Sendir, CsvGoesOutAsGiven)
{
    struct Row {
        const char *arg;
        Durations sent; // empty: refused before sending
        const char *error;
    };
    // Nothing is added to CSV input, so a leading zero changes the parity that is required: with
    // it the count must be even, without it odd. "0,5" and "9000" both have the right parity and
    // are refused for their length alone.
    const Row rows[] = {
        {"--csv=9000,4500,560", {9000, 4500, 560}, nullptr},
        {"--csv=0,9000,4500,560", {0, 9000, 4500, 560}, nullptr},
        {"--csv=9000, 4500, 560", {9000, 4500, 560}, nullptr},
        {"--csv=0,9000,4500", {}, "Error: invalid length, must be even"},
        {"--csv=9000,4500", {}, "Error: invalid length, must be odd"},
        {"--csv=0,5", {}, "Error: buffer can't be less than 4"},
        {"--csv=9000", {}, "Error: buffer can't be less than 4"},
        {"--csv=9000,x,560", {}, "Error: invalid pattern: malformed pattern"},
    };
    for (const Row &r : rows) {
        start();
        const int rc = sendir({r.arg});
        if (r.error) {
            EXPECT_EQ(rc, 1) << r.arg;
            EXPECT_NE(err.find(r.error), std::string::npos) << r.arg << "\n" << err;
            EXPECT_TRUE(sent().empty()) << r.arg;
            continue;
        }
        EXPECT_EQ(rc, 0) << r.arg;
        EXPECT_EQ(out, "Transmitting IR Pattern...Done!\n") << r.arg;
        const auto t = vr::transmissions(id);
        ASSERT_EQ(t.size(), 1u) << r.arg;
        EXPECT_EQ(t[0].durations, r.sent) << r.arg;
    }
}

// An NEC code: once part of 67 durations and its gap, repeat part of 3.
std::string nec_pronto(const char *once_gap = "05F1", const char *repeat_gap = "0E4A")
{
    // The header counts pairs in hex: 0022 is 34 once pairs, made of the lead pair, 32 bits and
    // the final mark with its gap, 68 words in all; 0002 is the two repeat pairs. A changed number
    // of bits needs a changed header.
    std::string s = "0000 006D 0022 0002 0156 00AB";
    for (int bit = 0; bit < 32; bit++)
        s += bit % 3 ? " 0015 0015" : " 0015 0040";
    return s + " 0015 " + once_gap + " 0156 0056 0015 " + repeat_gap;
}

TEST_F(Sendir, ProntoOnceThenRepeatParts)
{
    start();
    const std::string arg = "--pronto=" + nec_pronto();
    const uint64_t begin = vr::now_us();
    EXPECT_EQ(sendir({"--repeat=2", arg.c_str()}), 0);
    const uint64_t took = vr::now_us() - begin;
    // The once part goes out one time and the repeat part once per --repeat, each with its own
    // setup command, which makes three transmissions.
    Names expected = chunks_after_setup(3); // 68 entries: 52, 52, 32 bytes
    for (int i = 0; i < 2; i++) {
        expected.push_back("irtranset");
        expected.push_back("irtransraw");
    }
    EXPECT_EQ(sent(), expected);
    const auto t = vr::transmissions(id);
    ASSERT_EQ(t.size(), 3u);
    // The 67 durations and the leading zero; the gap is left out of the data and becomes the delay
    // in ik. Words count 26 us each, so 0156 is 342 x 26 = 8892.
    EXPECT_EQ(t[0].durations.size(), 68u);
    EXPECT_EQ(t[0].durations[1], 8892);
    EXPECT_EQ(t[0].durations[2], 4446);
    EXPECT_EQ(t[0].ik, 39000); // 1521 x 26 us = 39 ms
    EXPECT_EQ(t[0].repeat, 1);
    for (int i = 1; i < 3; i++) {
        EXPECT_EQ(t[size_t(i)].durations, (Durations{0, 8892, 2236, 546}));
        // 3658 x 26 us = 95 ms: held to the 16-bit delay, waited in full.
        EXPECT_EQ(t[size_t(i)].ik, 65535);
    }
    // The same code with gaps below 1 ms costs the device work alone.
    start();
    // A gap of 0001 is 26 us, which is 0 in whole milliseconds, so this run waits for no gap.
    // Taking its time from the first run's cancels the cost of the transfers and leaves 229 ms of
    // gaps.
    const std::string gapless = "--pronto=" + nec_pronto("0001", "0001");
    const uint64_t begin_gapless = vr::now_us();
    EXPECT_EQ(sendir({"--repeat=2", gapless.c_str()}), 0);
    const uint64_t waited = took - (vr::now_us() - begin_gapless);
    // 39 ms once, then 95 ms twice, give or take a few clock readings.
    EXPECT_NEAR(double(waited), (39 + 95 + 95) * 1000.0, 10.0 * TICK_US);
    // err is now that of the gapless run; its parts have the same sizes, 68 and 4 entries.
    EXPECT_NE(err.find("sendPronto intros: 68"), std::string::npos) << err;
    EXPECT_NE(err.find("repeats= 4"), std::string::npos);
    EXPECT_NE(err.find("khz= 38"), std::string::npos);
    EXPECT_EQ(out.rfind("Done!\n"), out.size() - 6);
}

TEST_F(Sendir, ProntoPartsByRepeatCount)
{
    // Unused places in args are null and are left out of the call below. The rows show that a once
    // part always goes first, that --repeat=2 adds two more sends of it when there is no repeat
    // part, and that a repeat part alone is sent exactly twice.
    struct Row {
        const char *name;
        const char *args[2];
        std::vector<Durations> sent;
    };
    // Once part 8892 with a 4 ms gap; repeat part 546 with a 1 ms gap.
    const Row rows[] = {
        {"once only, no repeat", {"--pronto=0000 006D 0001 0000 0156 00AB", nullptr},
         {{0, 8892}}},
        {"once only, sent again per repeat",
         {"--repeat=2", "--pronto=0000 006D 0001 0000 0156 00AB"},
         {{0, 8892}, {0, 8892}, {0, 8892}}},
        {"repeat part without repeat option",
         {"--pronto=0000 006D 0001 0001 0156 00AB 0015 0040", nullptr}, {{0, 8892}}},
        {"repeat part only", {"--repeat=2", "--pronto=0000 006D 0000 0001 0015 0040"},
         {{0, 546}, {0, 546}}},
        {"unmodulated", {"--pronto=0100 006D 0001 0000 0156 00AB", nullptr}, {{0, 8892}}},
    };
    for (const Row &r : rows) {
        start();
        std::vector<const char *> args;
        for (const char *a : r.args)
            if (a)
                args.push_back(a);
        EXPECT_EQ(sendir(args), 0) << r.name;
        std::vector<Durations> got;
        for (const auto &t : vr::transmissions(id))
            got.push_back(t.durations);
        EXPECT_EQ(got, r.sent) << r.name;
    }
}

// A refused code fails the command; one of another type passes silently.
TEST_F(Sendir, RefusedProntoCodesSendNothing)
{
    struct Row {
        const char *arg;
        const char *log; // null: no message, and the command succeeds
    };
    // The size must match the header: 0001 0000 promises one pair, two words, and the first row
    // has three. In the duration row 0A00 is 2560 x 26 = 66560 us, more than 16 bits hold.
    const Row rows[] = {
        {"--pronto=0000 006D 0001 0000 0156 00AB 0001", "Pronto Hex is invalid, invalid size"},
        {"--pronto=0000 006D", "Pronto Hex is invalid, invalid size"},
        {"--pronto=0000 0000 0001 0000 0156 00AB", "Pronto Hex is invalid, invalid frequency"},
        {"--pronto=0000 006D 0000 0000", "Pronto Hex is invalid, no pairs"},
        {"--pronto=0000 006D 0001 0000 0A00 0010", "Pronto Hex is invalid, duration too long"},
        {"--pronto=5000 006D 0001 0000 0156 00AB", nullptr},
    };
    // One receiver serves all rows, since none of them may send anything; only the trace is
    // cleared between them.
    start();
    for (const Row &r : rows) {
        vr::clear_trace();
        EXPECT_EQ(sendir({r.arg}), r.log ? 1 : 0) << r.arg;
        EXPECT_EQ(out, "Transmitting IR Pattern...\nDone!\n") << r.arg;
        if (r.log) {
            EXPECT_NE(err.find(std::string("[E] vyrel_send_pronto(")), std::string::npos) << err;
            EXPECT_NE(err.find(r.log), std::string::npos) << r.arg << "\n" << err;
        } else {
            EXPECT_EQ(err.find("Pronto Hex is invalid"), std::string::npos) << err;
        }
        EXPECT_TRUE(sent().empty()) << r.arg;
    }
}

// Pronto text takes no commas, unlike raw and CSV, and a word of five hex digits such as 1006D
// exceeds 16 bits. Both are refused while the text is parsed.
TEST_F(Sendir, MalformedProntoTextIsRefused)
{
    start();
    EXPECT_EQ(sendir({"--pronto=0000, 006D"}), 1);
    EXPECT_NE(err.find("Error: invalid pattern: malformed pattern"), std::string::npos) << err;
    EXPECT_EQ(sendir({"--pronto=0000 1006D"}), 1);
    EXPECT_NE(err.find("Error: invalid pattern: value too large"), std::string::npos) << err;
    EXPECT_TRUE(sent().empty());
}

// A refused transmission keeps its messages and "Done!", and fails the command.
TEST_F(Sendir, TransmissionFaultEndsWithDoneAndFails)
{
    start();
    // Each kind of input reports a refused command with its own message, so raw, CSV, Pronto and
    // kill are run in turn. The Pronto call has no script line of its own and relies on the
    // refusals set before it.
    vr::script("irtranset", {}, 255);
    EXPECT_EQ(sendir({"--raw=+9000 -4500 +560"}), 1);
    EXPECT_EQ(out, "Transmitting IR Pattern...\n+9000 -4500 +560\n-0\nDone!\n");
    EXPECT_NE(err.find("Error sending pattern"), std::string::npos) << err;
    EXPECT_NE(err.find("Command error: 255"), std::string::npos) << err;
    vr::script("irtransraw", {}, 255);
    EXPECT_EQ(sendir({"--csv=9000,4500,560"}), 1);
    EXPECT_EQ(out, "Transmitting IR Pattern...Done!\n");
    EXPECT_NE(err.find("Error: could not transmit data"), std::string::npos) << err;
    EXPECT_EQ(sendir({"--pronto=0000 006D 0002 0000 0156 00AB 0015 0F00"}), 1);
    EXPECT_EQ(out.rfind("Done!\n"), out.size() - 6);
    vr::script("irtranskil", {}, 255);
    EXPECT_EQ(sendir({"--kill"}), 1);
    EXPECT_EQ(out, "Killing IR transmitter....Error\nDone!\n");
}

// With --kill the pattern is dropped even when it stands first on the command line: no
// "Transmitting" line and no irtranset. On 4.7.0 the version check fails before anything is
// written.
TEST_F(Sendir, KillComesFirstAndNeedsFourEight)
{
    start("4.8.0");
    EXPECT_EQ(sendir({"--raw=+9000 -4500 +560", "--kill"}), 0);
    EXPECT_EQ(out, "Killing IR transmitter....Done!\n");
    EXPECT_EQ(sent(), Names{"irtranskil"});
    EXPECT_EQ(vr::transmit_kills(id), 1);
    start("4.7.0");
    EXPECT_EQ(sendir({"-k"}), 1);
    EXPECT_NE(err.find("Error: version >= 4.8.x required"), std::string::npos) << err;
    EXPECT_TRUE(sent().empty());
}

} // namespace
