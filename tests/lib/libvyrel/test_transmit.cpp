// Raw and Pronto transmission entry points, and the product variant.
#include <stdlib.h>

#include "driver_test.h"
#include "timelib.h"

namespace {

struct Sent {
    std::vector<uint16_t> seq;
    uint16_t ik;
    uint8_t repeat;
    uint64_t at;
};
std::vector<Sent> sent;
int transmit_result;
uint64_t ticks;

// Stands in for the table's transmit member. It copies the timings, so a record doesn't depend on
// the caller's buffer after the return, and hands back `transmit_result` so that a test can make
// sends fail.
int fake_transmit(uint16_t *timings, uint16_t len, uint16_t ik, uint8_t repeat)
{
    sent.push_back({std::vector<uint16_t>(timings, timings + len), ik, repeat, ticks});
    return transmit_result;
}

// A virtual clock that only sleeping moves on.
uint64_t ticking_now()
{
    return ticks;
}
void no_sleep(uint64_t us)
{
    ticks += us;
}

class Transmit : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        // These globals outlive a test, so records, result and time are reset before each one.
        sent.clear();
        transmit_result = 0;
        ticks = 0;
        time_set_clock(ticking_now, no_sleep);
    }

    // calloc leaves the table's members null, so `with_member = false` gives a table that is
    // installed but has no transmit function. The tests tell that case (-12) from no table at all
    // (-19).
    void install_table(bool with_member = true)
    {
        vy_iface_t *t = static_cast<vy_iface_t *>(calloc(1, sizeof(vy_iface_t)));
        if (with_member)
            t->vy_transmit_raw = fake_transmit;
        vy_seam_install(t, nullptr, 2);
    }
};

using Seq = std::vector<uint16_t>;

TEST_F(Transmit, OddSequenceGetsItsLeadingZero)
{
    install_table();
    Seq s = {9000, 4500, 560};
    EXPECT_EQ(vy_transmit_raw(s.data(), 3, 100, 2), 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].seq, (Seq{0, 9000, 4500, 560}));
    EXPECT_EQ(sent[0].ik, 100);
    EXPECT_EQ(sent[0].repeat, 2);
}

TEST_F(Transmit, EvenSequenceMustCarryItsLeadingZero)
{
    install_table();
    Seq s = {0, 9000, 4500, 560};
    EXPECT_EQ(vy_transmit_raw(s.data(), 4, 0, 1), 0);
    EXPECT_EQ(sent.at(0).seq, s);

    // Two ways to break the rule: an even length whose first entry isn't zero, and an odd length
    // that already starts with zero.
    Seq bad = {9000, 4500, 560, 560};
    Seq zero_first = {0, 4500, 560};
    capture();
    EXPECT_EQ(vy_transmit_raw(bad.data(), 4, 0, 1), -1);
    EXPECT_EQ(vy_transmit_raw(zero_first.data(), 3, 0, 1), -1);
    EXPECT_EQ(vy_transmit_raw(nullptr, 3, 0, 1), -1);
    EXPECT_EQ(vy_transmit_raw(s.data(), 0, 0, 1), -1);
    EXPECT_LOG(log(), "[E]", "Invalid ir signal");
    // The one record is from the valid send above; none of the refused calls reached the table.
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(Transmit, LengthIsCheckedBeforeTheTable)
{
    // No table is installed yet, so -1 for 257 entries shows that the length is judged first. 255
    // entries pass that check and get as far as the table; with the added zero they make 256.
    Seq s(257, 1);
    capture();
    EXPECT_EQ(vy_transmit_raw(s.data(), 257, 0, 1), -1);
    EXPECT_LOG(log(), "[E]", "buf size is too large");
    EXPECT_EQ(vy_transmit_raw(s.data(), 255, 0, 1), -19);
    install_table(false);
    EXPECT_EQ(vy_transmit_raw(s.data(), 255, 0, 1), -12);
    install_table();
    EXPECT_EQ(vy_transmit_raw(s.data(), 255, 0, 1), 0);
    EXPECT_EQ(sent.at(0).seq.size(), 256u);
}

TEST_F(Transmit, ProntoExampleSendsTheIntroWithItsGap)
{
    install_table();
    // One intro pair and no repeat pairs. The carrier period comes to 26 us, so 0x0156 (342) gives
    // 342 * 26 = 8892. The closing gap, 0x00AB (171), gives 4446; it isn't part of the sequence
    // but is passed as `ik`, cut to whole milliseconds: 4000.
    Seq w = {0x0000, 0x006D, 1, 0, 0x0156, 0x00AB};
    capture();
    EXPECT_EQ(vyrel_send_pronto(w.data(), 6, 0), 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].seq, (Seq{0, 8892}));
    EXPECT_EQ(sent[0].ik, 4000);
    EXPECT_EQ(sent[0].repeat, 1);
    const std::string &text = log();
    EXPECT_LOG(text, "[D]", "sendPronto intros: 2");
    EXPECT_LOG(text, "[D]", "repeats= 0");
    EXPECT_LOG(text, "[D]", "khz= 38");
    EXPECT_LOG(text, "[D]", "-4000\n");
}

TEST_F(Transmit, ProntoWaitsOutEachGapOnTheClock)
{
    install_table();
    // Gap of 95 ms: the ik saturates, the wait does not.
    Seq w = {0x0000, 0x006D, 1, 0, 0x0156, 0x0E4A};
    const uint64_t before = ticks;
    EXPECT_EQ(vyrel_send_pronto(w.data(), 6, 0), 0);
    EXPECT_EQ(sent.at(0).ik, 65535);
    EXPECT_GE(ticks - before, 95000u);
    EXPECT_LT(ticks - before, 96000u);
}

// A loaded host: each sleep overshoots by a millisecond, reading the clock
// takes a microsecond.
uint64_t reading_now()
{
    // Moving time on at each reading lets a loop that polls the clock come to an end.
    return ++ticks;
}
void late_sleep(uint64_t us)
{
    ticks += us + 1000;
}

TEST_F(Transmit, ProntoGapsEndOnTimeWhenSleepsOvershoot)
{
    install_table();
    time_set_clock(reading_now, late_sleep);
    // With rep 2 the parts are the intro and then the repeat part twice, so the first interval is
    // the intro's gap and the second the repeat's.
    Seq w = {0x0000, 0x006D, 1, 1, 0x0156, 0x0E4A, 0x0010, 0x0100};   // gaps of 95 and 6 ms
    EXPECT_EQ(vyrel_send_pronto(w.data(), 8, 2), 0);
    ASSERT_EQ(sent.size(), 3u);
    const uint64_t gaps[] = {95000, 6000};
    for (size_t i = 0; i < 2; i++) {
        const uint64_t between = sent[i + 1].at - sent[i].at;
        EXPECT_GE(between, gaps[i]) << i;
        // The margin of 100 us is far below the 1000 us overshoot: one sleep for the whole 6000 us
        // would end at 7000 and fail. The wait has to sleep short and make up the rest by reading
        // the clock.
        EXPECT_LT(between, gaps[i] + 100) << i;
    }
}

TEST_F(Transmit, ProntoRepeatsAndUnmodulated)
{
    install_table();
    // Only repeat pairs: nothing once, the repeat part rep times.
    Seq rep_only = {0x0100, 0x006D, 0, 1, 0x0010, 0x0100};
    capture();
    EXPECT_EQ(vyrel_send_pronto(rep_only.data(), 6, 2), 0);
    EXPECT_LOG(log(), "[D]", "khz= 0");
    ASSERT_EQ(sent.size(), 2u);
    // An unmodulated code still takes its time unit from the second word: 0x0010 is 16 periods of
    // 26 us.
    EXPECT_EQ(sent[0].seq, (Seq{0, 16 * 26}));

    // No repeat part: the intro again, rep times.
    sent.clear();
    Seq intro_only = {0x0000, 0x006D, 1, 0, 0x0156, 0x00AB};
    EXPECT_EQ(vyrel_send_pronto(intro_only.data(), 6, 3), 0);
    EXPECT_EQ(sent.size(), 4u);

    sent.clear();
    Seq both = {0x0000, 0x006D, 1, 1, 0x0156, 0x00AB, 0x0010, 0x0100};
    EXPECT_EQ(vyrel_send_pronto(both.data(), 8, 1), 0);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].seq, (Seq{0, 16 * 26}));
}

TEST_F(Transmit, ProntoRefusalsSendNothing)
{
    install_table();
    // `length` is kept apart from `words` so that it can disagree with them: the first case claims
    // 7 words where one pair needs 4 + 2 = 6. In the duration case 0x0A00 is 2560 periods, 66560
    // us, more than 16 bits hold.
    struct Case {
        Seq words;
        uint32_t length;
        const char *line;   // null: refused silently
    } cases[] = {
        {{0x0000, 0x006D, 1, 0, 0x0156, 0x00AB}, 7, "Pronto Hex is invalid, invalid size"},
        {{0x0000, 0x006D, 0}, 3, "Pronto Hex is invalid, invalid size"},
        {{0x0000, 0x006D, 0, 0}, 4, "Pronto Hex is invalid, no pairs"},
        {{0x0000, 0x0000, 1, 0, 1, 1}, 6, "Pronto Hex is invalid, invalid frequency"},
        {{0x0000, 0x006D, 2, 0, 0x0A00, 1, 1, 1}, 8, "Pronto Hex is invalid, duration too long"},
        {{0x7000, 0x006D, 1, 0, 1, 1}, 6, nullptr},
    };
    for (const Case &c : cases) {
        // Captured anew for each case, as the silent one expects no "[E]" at all and would trip
        // over a line from an earlier case.
        capture();
        EXPECT_EQ(vyrel_send_pronto(const_cast<uint16_t *>(c.words.data()), c.length, 1), -1);
        if (c.line) {
            EXPECT_LOG(log(), "[E]", c.line);
        } else {
            EXPECT_EQ(log().find("[E]"), std::string::npos);
        }
    }
    EXPECT_EQ(vyrel_send_pronto(nullptr, 6, 1), -1);

    // 129 pairs are 258 words after the four of the header; without the closing gap 257 durations
    // are left.
    Seq big = {0x0000, 0x006D, 129, 0};
    big.resize(4 + 258, 1);
    capture();
    EXPECT_EQ(vyrel_send_pronto(big.data(), big.size(), 1), -1) << "257 durations do not fit";
    EXPECT_LOG(log(), "[E]", "Pronto Hex is invalid, too many pairs");
    EXPECT_TRUE(sent.empty());
}

TEST_F(Transmit, ProntoSendsEveryPartAndReportsTheFirstFailure)
{
    install_table();
    transmit_result = -5;
    Seq w = {0x0000, 0x006D, 1, 1, 0x0156, 0x00AB, 0x0010, 0x0100};
    EXPECT_EQ(vyrel_send_pronto(w.data(), 8, 2), -5);
    // The intro and both repeats go out although each send fails; an error doesn't cut the code
    // short.
    EXPECT_EQ(sent.size(), 3u);

    vy_close_device();
    EXPECT_EQ(vyrel_send_pronto(w.data(), 8, 0), -19);
}

class Product : public DriverTest {};

TEST_F(Product, KestleSetsTheVariantFieldOfTheSettingsMemory)
{
    EXPECT_EQ(vy_initialize_product(3), -19);
    const int id = plug("usb-fw");
    ASSERT_EQ(open(), 2);
    vr::set_eeprom(id, 3, {0xFF});
    EXPECT_EQ(vy_initialize_product(3), 0);
    // From 0xFF to 0xFD only bit 1 changes; the other bits of the byte must survive the update.
    EXPECT_EQ(vr::eeprom(id)[3], 0xFD);

    // Product 2 succeeds without any exchange with the receiver, so the trace is emptied first to
    // prove it.
    vr::clear_trace();
    EXPECT_EQ(vy_initialize_product(2), 0);
    EXPECT_TRUE(vr::trace().empty()) << vr::trace_text();
}

TEST_F(Product, FailuresAreReported)
{
    const int id = plug("usb-fw");
    ASSERT_EQ(open(), 2);
    vr::set_eeprom(id, 3, {0x06});
    capture();
    EXPECT_EQ(vy_initialize_product(7), -1);
    vr::fault(vr::Fault::ControlFail);
    EXPECT_EQ(vy_initialize_product(3), -16);
    // The last two arguments let one exchange pass and fail the next: the read of the byte works
    // and the write fails, so the memory keeps 0x06.
    vr::fault(vr::Fault::ControlFail, 0, 1, 1);
    EXPECT_EQ(vy_initialize_product(3), -16);
    EXPECT_EQ(vr::eeprom(id)[3], 0x06);
    const std::string &text = log();
    EXPECT_LOG(text, "[E]", "Unknown Product ID");
    EXPECT_LOG(text, "[E]", "Error reading byte");
    EXPECT_LOG(text, "[E]", "failed to update settings");
}

// Receivers whose settings have another layout: nothing is sent.
class ProductElsewhere : public Product, public ::testing::WithParamInterface<const char *> {};

TEST_P(ProductElsewhere, KestleIsNotThisReceiversOperation)
{
    const int id = plug(GetParam());
    ASSERT_GT(open(), 0);
    // Taken before the call, to show that the refusal leaves the whole settings image as it was,
    // not just one byte.
    const Bytes image = vr::config_image(id);
    vr::clear_trace();
    EXPECT_EQ(vy_initialize_product(3), -12);
    EXPECT_TRUE(vr::commands().empty()) << vr::trace_text();
    EXPECT_EQ(vr::config_image(id), image);
    EXPECT_EQ(vy_initialize_product(2), 0);
}

INSTANTIATE_TEST_SUITE_P(Personas, ProductElsewhere, ::testing::Values("hid-fw", "hid-bl"));

}  // namespace
