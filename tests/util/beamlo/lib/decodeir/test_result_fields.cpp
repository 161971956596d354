// No result field comes back below -1, even for frames far longer than the
// protocols define: a caller that passes the outputs back into the next call
// would otherwise declare a context or an extra part that does not exist.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "decode_helper.h"
#include "decoder_memory.h"

using namespace ir_synth;

namespace {

using Bits = std::vector<bool>;

// Decodes until nothing more is found, each call taking the previous call's
// device, subdevice, OBC and hex words as its entry values. Returns the
// protocols found; stops at the first field below -1, which must not occur.
std::vector<std::string> decodePassingOutputsBack(std::vector<int> bursts, int singlePairs, int repeatPairs,
                                                  const std::string &label) {
    uint32_t context[2] = {0, 0};
    int device = -1, subDevice = -1, obc = -1;
    int hex[4] = {-1, -1, -1, -1};
    std::vector<std::string> found;
    for (int k = 0; k < 64; ++k) {
        char protocol[255] = {}, misc[255] = {}, error[255] = {};
        _DecodeIR(context, bursts.data(), 38380, singlePairs, repeatPairs, protocol, &device, &subDevice, &obc, hex,
                  misc, error);
        if (!fieldsInRange(device, subDevice, obc, hex)) {
            ADD_FAILURE() << label << ": " << protocol << " D=" << device << " S=" << subDevice << " OBC=" << obc
                          << " hex " << hex[0] << " " << hex[1] << " " << hex[2] << " " << hex[3];
            return found;
        }
        if (!protocol[0])
            break;
        found.push_back(protocol);
    }
    return found;
}

// Bi-phase bits, most significant first.
Builder &appendBits(Builder &b, const Bits &bits, int halfUs, bool oneMarkFirst) {
    for (bool bit : bits)
        b.biphase(bit ? 1 : 0, 1, BitOrder::MsbFirst, halfUs, oneMarkFirst);
    return b;
}

// RC5: start bit 1, then the payload; a 1 is space then mark, 889 us each half.
Durations rc5(const Bits &payload) {
    Builder b;
    appendBits(b, {true}, 889, false);
    appendBits(b, payload, 889, false).space(90000);
    return b.build();
}

// RC5x: 8 bits, a 4-unit space, then the payload.
Durations rc5x(const Bits &payload) {
    Builder b;
    appendBits(b, {true, false, true, true, false, true, false, true}, 889, false).space(4 * 889);
    appendBits(b, payload, 889, false).space(90000);
    return b.build();
}

// RC6: 2664/888 leader, start bit, 3 mode bits, a double-width trailer bit,
// then the payload; a 1 is mark then space, 444 us each half.
Durations rc6(int mode, const Bits &payload) {
    Builder b;
    b.mark(2664).space(888);
    b.biphase(1, 1, BitOrder::MsbFirst, 444, true);
    b.biphase(static_cast<uint64_t>(mode), 3, BitOrder::MsbFirst, 444, true);
    b.biphase(0, 1, BitOrder::MsbFirst, 888, true);
    appendBits(b, payload, 444, true).space(90000);
    return b.build();
}

bool startsWithAny(const std::string &text, const std::vector<std::string> &prefixes) {
    for (const std::string &p : prefixes)
        if (text.rfind(p, 0) == 0)
            return true;
    return false;
}

struct Family {
    std::string label;
    int firstBits, lastBits;  // payload sizes the recogniser accepts
    std::function<Durations(const Bits &)> frame;
    std::vector<std::string> names;  // prefixes of the names it gives
};

class ResultFields : public testing::Test {
protected:
    void SetUp() override { decoder_memory().reset(); }
};

// Every payload size, with alternating bits (one duration a bit, the
// shortest frames) and with seeded random bits. Each size must reach the
// recogniser with one of the two (an earlier recogniser may take the other).
TEST_F(ResultFields, Rc5AndRc6EveryBitCount) {
    std::vector<Family> families = {
        {"RC5", 9, 126, rc5, {"RC5"}},
        {"RC5x", 1, 120, rc5x, {"RC5x"}},
    };
    for (int mode = 0; mode < 8; ++mode)
        families.push_back({"RC6 mode " + std::to_string(mode), 10, 111,
                            [mode](const Bits &payload) { return rc6(mode, payload); },
                            {"RC6", "Replay", "MCE"}});
    std::mt19937 rng(56);
    for (const Family &family : families)
        for (int size = family.firstBits; size <= family.lastBits; ++size) {
            const std::string label = family.label + " payload " + std::to_string(size);
            bool reached = false;
            for (bool alternating : {true, false}) {
                Bits payload;
                for (int k = 0; k < size; ++k)
                    payload.push_back(alternating ? k % 2 == 0 : rng() % 2 == 1);
                std::vector<int> bursts = family.frame(payload);
                auto found = decodePassingOutputsBack(bursts, static_cast<int>(bursts.size() / 2), 0, label);
                reached = reached || (!found.empty() && startsWithAny(found[0], family.names));
            }
            EXPECT_TRUE(reached) << label;
        }
}

// Random signals, also with a repeat part, through every recogniser.
TEST_F(ResultFields, RandomSignals) {
    std::mt19937 rng(20261218);
    for (int n = 0; n < 3000; ++n) {
        const int pairs = 2 + static_cast<int>(rng() % 90);
        const int scale = 150 + static_cast<int>(rng() % 4000);
        std::vector<int> bursts;
        for (int k = 0; k < 2 * pairs; ++k)
            bursts.push_back(1 + static_cast<int>(rng() % static_cast<unsigned>(scale)));
        const int repeat = rng() % 3 == 0 ? static_cast<int>(rng() % static_cast<unsigned>(pairs)) : 0;
        decodePassingOutputsBack(bursts, pairs - repeat, repeat, "random signal " + std::to_string(n));
    }
}

} // namespace
