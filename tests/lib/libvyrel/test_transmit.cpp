// Raw and Pronto transmission entry points, and the product variant.
#include <stdlib.h>

#include "driver_test.h"
#include "timelib.h"

namespace {

struct Sent {
    std::vector<uint16_t> seq;
    uint16_t ik;
    uint8_t repeat;
};
std::vector<Sent> sent;
int transmit_result;

int fake_transmit(uint16_t *timings, uint16_t len, uint16_t ik, uint8_t repeat)
{
    sent.push_back({std::vector<uint16_t>(timings, timings + len), ik, repeat});
    return transmit_result;
}

// A virtual clock that only sleeping moves on.
uint64_t ticks;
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
        sent.clear();
        transmit_result = 0;
        ticks = 0;
        time_set_clock(ticking_now, no_sleep);
    }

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

    Seq bad = {9000, 4500, 560, 560};
    Seq zero_first = {0, 4500, 560};
    capture();
    EXPECT_EQ(vy_transmit_raw(bad.data(), 4, 0, 1), -1);
    EXPECT_EQ(vy_transmit_raw(zero_first.data(), 3, 0, 1), -1);
    EXPECT_EQ(vy_transmit_raw(nullptr, 3, 0, 1), -1);
    EXPECT_EQ(vy_transmit_raw(s.data(), 0, 0, 1), -1);
    EXPECT_LOG(log(), "[E]", "Invalid ir signal");
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(Transmit, LengthIsCheckedBeforeTheTable)
{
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

TEST_F(Transmit, ProntoRepeatsAndUnmodulated)
{
    install_table();
    // Only repeat pairs: nothing once, the repeat part rep times.
    Seq rep_only = {0x0100, 0x006D, 0, 1, 0x0010, 0x0100};
    capture();
    EXPECT_EQ(vyrel_send_pronto(rep_only.data(), 6, 2), 0);
    EXPECT_LOG(log(), "[D]", "khz= 0");
    ASSERT_EQ(sent.size(), 2u);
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
        capture();
        EXPECT_EQ(vyrel_send_pronto(const_cast<uint16_t *>(c.words.data()), c.length, 1), -1);
        if (c.line) {
            EXPECT_LOG(log(), "[E]", c.line);
        } else {
            EXPECT_EQ(log().find("[E]"), std::string::npos);
        }
    }
    EXPECT_EQ(vyrel_send_pronto(nullptr, 6, 1), -1);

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
    EXPECT_EQ(sent.size(), 3u);

    vy_close_device();
    EXPECT_EQ(vyrel_send_pronto(w.data(), 8, 0), -19);
}

class Product : public DriverTest {
protected:
    static int peek(uint32_t address)
    {
        peeked = address;
        return peek_result;
    }
    static int poke(uint32_t address, uint32_t data)
    {
        poked.push_back({address, data});
        return poke_result;
    }

    void install_table()
    {
        vy_iface_t *t = static_cast<vy_iface_t *>(calloc(1, sizeof(vy_iface_t)));
        t->vy_eeprom_peek = peek;
        t->vy_eeprom_poke = poke;
        vy_seam_install(t, nullptr, 2);
        peek_result = 0xFF;
        poke_result = 0;
        poked.clear();
    }

    static inline uint32_t peeked;
    static inline int peek_result, poke_result;
    static inline std::vector<std::pair<uint32_t, uint32_t>> poked;
};

TEST_F(Product, KestleSetsTheVariantField)
{
    EXPECT_EQ(vy_initialize_product(3), -19);
    install_table();
    EXPECT_EQ(vy_initialize_product(3), 0);
    EXPECT_EQ(peeked, 3u);
    ASSERT_EQ(poked.size(), 1u);
    EXPECT_EQ(poked[0], (std::pair<uint32_t, uint32_t>{3, 0xFD}));

    poked.clear();
    EXPECT_EQ(vy_initialize_product(2), 0);
    EXPECT_TRUE(poked.empty());
}

TEST_F(Product, FailuresAreReported)
{
    install_table();
    capture();
    EXPECT_EQ(vy_initialize_product(7), -1);
    peek_result = -16;
    EXPECT_EQ(vy_initialize_product(3), -16);
    peek_result = 0x06;
    poke_result = -9;
    EXPECT_EQ(vy_initialize_product(3), -9);
    EXPECT_EQ(poked.back().second, 0x04u);
    const std::string &text = log();
    EXPECT_LOG(text, "[E]", "Unknown Product ID");
    EXPECT_LOG(text, "[E]", "Error reading byte");
    EXPECT_LOG(text, "[E]", "failed to update settings");
}

}  // namespace
