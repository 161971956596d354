// The commands that need the receiver, against one that does not answer
// its version request, refuses it, or could not switch its IR stream on at
// start-up: one line says what failed, and the command fails.
#include "receiver_command.h"

#include <map>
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

// Resuming one character after a hit counts overlapping hits too. An exact count, unlike a plain
// find, catches a message that is said twice.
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
    // The fault strikes once, after c.answered exchanges have gone through: 0 silences the first
    // version request, 1 lets the first be answered and silences the second, as in sendir_kill.
    vr::fault(vr::Fault::NoReply, 0, 1, c.answered);
    EXPECT_EQ(run(c.command, c.args, [] {}), 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(count_of(err, "Error: the receiver did not answer\n"), 1u) << err;
    EXPECT_EQ(err.find("required"), std::string::npos) << err;
    // With answered at 1 the trace must be two getversion and nothing else, so a failed check is
    // neither retried nor followed by the command itself.
    EXPECT_EQ(vr::commands(), std::vector<std::string>(c.answered + 1, "getversion"));
}

INSTANTIATE_TEST_SUITE_P(Commands, VersionGate,
                         ::testing::Values(GateCase{"listen", "listen", {}, 0},
                                           GateCase{"decode_listen", "decode", {"--listen"}, 0},
                                           GateCase{"sendir_raw", "sendir", {"--raw=+9000,-4500,+560"}, 0},
                                           GateCase{"sendir_kill", "sendir", {"--kill"}, 1}),
                         [](const ::testing::TestParamInfo<GateCase> &i) { return i.param.name; });

struct MessageRow {
    const char *name;
    const char *command; // its start-up "usb_if" is the first exchange
    vr::Fault fault;
    int value, skip;
    const char *line;
};

class ReceiverMessages : public ReceiverCommand, public ::testing::WithParamInterface<MessageRow> {};

TEST_P(ReceiverMessages, SayWhatFailedOnceAndFail)
{
    const MessageRow &c = GetParam();
    static const std::map<std::string, std::vector<const char *>> args = {
        {"listen", {}}, {"decode", {"--listen"}}, {"sendir", {"--raw=+9000,-4500,+560"}}, {"version", {}}};
    // The fault is armed before start-up runs, so the skip counts from there: 0 hits "usb_if" and
    // 1 hits the exchange after it, the command's version request.
    id = plug_version("4.9.8");
    vr::fault(c.fault, c.value, 1, c.skip);
    set_loglevel(0);
    vyrel_init(&app);
    set_loglevel(2);
    EXPECT_EQ(run(c.command, args.at(c.command), [] {}), 1);
    EXPECT_EQ(count_of(err, c.line), 1u) << err;
    // Together with the count above this makes c.line the one error said, with no second one from
    // a deeper layer.
    EXPECT_EQ(count_of(err, "Error: "), 1u) << err;
    EXPECT_EQ(err.find("required"), std::string::npos) << err;
    EXPECT_EQ(out.find("FW Version"), std::string::npos) << out;
}

const char kNoStream[] = "Error: the receiver could not switch its IR stream on\n";
const char kNoAnswer[] = "Error: the receiver did not answer\n";
const char kRefused[] = "Error: the receiver answered with an error status\n";

// Four commands with four faults each give 16 rows. A start-up fault is reported as the missing
// stream whether it was refused or unanswered; a version fault keeps the two apart.
std::vector<MessageRow> message_rows()
{
    std::vector<MessageRow> rows;
    for (const char *command : {"listen", "decode", "sendir", "version"}) {
        rows.push_back({"usb_if_refused", command, vr::Fault::Status, 255, 0, kNoStream});
        rows.push_back({"usb_if_unanswered", command, vr::Fault::NoReply, 0, 0, kNoStream});
        rows.push_back({"version_refused", command, vr::Fault::Status, 255, 1, kRefused});
        rows.push_back({"version_unanswered", command, vr::Fault::NoReply, 0, 1, kNoAnswer});
    }
    return rows;
}

// Row names repeat for each command, so the command goes in front, as in listen_usb_if_refused, to
// keep the test names unique.
INSTANTIATE_TEST_SUITE_P(Commands, ReceiverMessages, ::testing::ValuesIn(message_rows()),
                         [](const ::testing::TestParamInfo<MessageRow> &i) {
                             return std::string(i.param.command) + "_" + i.param.name;
                         });

} // namespace
