// A reply that comes after its wait ended (it is sent only when the next
// report is written) is never taken for the answer of a later request:
// every later call of the library gets its own answer.
#include <functional>

#include "driver_test.h"

namespace {

const char FRINT[] = "Vyrel 2.0 [frint]";

// A request that gets its reply late, and the call that sends it.
struct LateRow {
    const char *name;
    const char *persona;
    const char *command;
    std::function<void()> call;
};

const LateRow LATE_ROWS[] = {
    {"FirmwareVersion", "hid-fw", "getversion", [] { EXPECT_LT(vy_major_version(), 0); }},
    {"FirmwareState", "hid-fw", "ir_state", [] { EXPECT_LT(vy_get_state(), 0); }},
    {"FirmwareHeaderWord", "hid-fw", "h_peek", [] { vy_get_sku(); }},
    {"BootloaderVersion", "hid-bl", "getversion", [] { EXPECT_LT(vy_minor_version(), 0); }},
    {"BootloaderHeaderWord", "hid-bl", "peek", [] { vy_get_sku(); }},
    {"BootloaderLog", "hid-bl", "get_log", [] {
         char log[64];
         EXPECT_EQ(vy_log(log), 0);
     }},
};

class LateReply : public DriverTest, public ::testing::WithParamInterface<LateRow> {};

TEST_P(LateReply, IsNeverTheAnswerOfALaterRequest)
{
    const LateRow &r = GetParam();
    const bool fw = std::string(r.persona) == "hid-fw";
    vr::Plug p;
    p.persona = r.persona;
    p.version = fw ? "4.9.8" : "3.3.0";
    p.sku = FRINT;
    vr::plug(p);
    ASSERT_EQ(open(), fw ? 2 : 1);
    vr::fault_on(r.command, vr::Fault::LateReply);
    r.call();
    // Later requests, each of another command than the one before it, and
    // the same command twice in a row.
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        EXPECT_EQ(vy_major_version(), fw ? 4 : 3);
        EXPECT_EQ(vy_minor_version(), fw ? 9 : 3);
        EXPECT_EQ(vy_minor_version(), fw ? 9 : 3);
        EXPECT_EQ(vy_get_state(), 0);
        const char *sku = vy_get_sku();
        EXPECT_STREQ(sku ? sku : "(null)", FRINT);
        EXPECT_EQ(vy_sku_unreadable(), 0);
        EXPECT_STREQ(vy_version_str(), fw ? "4.9.8" : "3.3.0");
    }
    EXPECT_EQ(vr::pending_reports(1), 0u) << "no reply left for a later exchange";
}

INSTANTIATE_TEST_SUITE_P(Rows, LateReply, ::testing::ValuesIn(LATE_ROWS),
                         [](const ::testing::TestParamInfo<LateRow> &i) { return i.param.name; });

} // namespace
