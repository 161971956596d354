// The commands that need a firmware version, against a receiver that does
// not answer its version request: one line says so, and the command fails.
#include "receiver_command.h"

#include <string>
#include <vector>

namespace {

struct GateCase {
    const char *name;
    const char *command;
    std::vector<const char *> args;
    int answered; // version requests answered before the silent one
};

class VersionGate : public ReceiverCommand, public ::testing::WithParamInterface<GateCase> {};

size_t count_of(const std::string &text, const std::string &part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

TEST_P(VersionGate, ASilentReceiverIsNamedOnceAndNotCalledTooOld)
{
    const GateCase &c = GetParam();
    start();
    vr::fault(vr::Fault::NoReply, 0, 1, c.answered);
    EXPECT_EQ(run(c.command, c.args, [] {}), 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(count_of(err, "Error: the receiver did not answer\n"), 1u) << err;
    EXPECT_EQ(err.find("required"), std::string::npos) << err;
    EXPECT_EQ(vr::commands(), std::vector<std::string>(c.answered + 1, "getversion"));
}

INSTANTIATE_TEST_SUITE_P(Commands, VersionGate,
                         ::testing::Values(GateCase{"listen", "listen", {}, 0},
                                           GateCase{"decode_listen", "decode", {"--listen"}, 0},
                                           GateCase{"sendir_raw", "sendir", {"--raw=+9000,-4500,+560"}, 0},
                                           GateCase{"sendir_kill", "sendir", {"--kill"}, 1}),
                         [](const ::testing::TestParamInfo<GateCase> &i) { return i.param.name; });

} // namespace
