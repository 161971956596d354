// Every dispatch function over a hand-made table: -19 without a receiver,
// -12 (or its exception) for an empty member, and the call passed through.
#include <stdint.h>
#include <stdlib.h>

#include <functional>
#include <type_traits>

#include "driver_test.h"
#include "wait_tick.h"

namespace {

// One call that reached a stub: the number of the member, and its arguments widened to a common
// type so that calls of any signature can be compared.
struct Call {
    int member;
    std::vector<long long> args;
};
// Global because the table holds plain C function pointers, which cannot carry a capture. The
// fixtures empty it before each test.
std::vector<Call> calls;

// A pointer has to pass through intptr_t, and other types convert directly. if constexpr compiles
// just the branch that fits T.
template <typename T>
long long as_number(T v)
{
    if constexpr (std::is_pointer_v<T>)
        return (long long)(intptr_t)v;
    else
        return (long long)v;
}

// Answers are compared by address, so a text function must hand back this very pointer and not a
// copy.
const char TEXT[] = "member text";

// A stub for a member type, numbered N: records its arguments and answers
// 1000 + N (or TEXT).
template <typename T>
struct stub_of;
// Takes a pointer to a table member apart into return type and parameters, so the stub gets
// exactly the signature of the member it replaces.
template <typename R, typename... P>
struct stub_of<R (*vy_iface_t::*)(P...)> {
    // Each number yields a function of its own, which lets members of equal signature be told
    // apart.
    template <int N>
    static R fn(P... args)
    {
        calls.push_back({N, {as_number(args)...}});
        if constexpr (std::is_pointer_v<R>)
            return TEXT;
        else
            return R(1000 + N);
    }
};

// The member is a template argument, so each instance is an ordinary function that fits Op::fill,
// and a wrong signature fails to compile.
template <auto Member, int N>
void install(vy_iface_t *t)
{
    t->*Member = &stub_of<decltype(Member)>::template fn<N>;
}

// Names the way a function answers when it cannot reach its member; expect() turns it into values.
enum Rule { STD, FW, EEPROM, LOG, DELETE_INDEX, PRODUCT, SKU, TEXT_OP };

// A line of three characters asks for a message of that level; a longer one also fixes the text.
struct Expect {
    long long no_table;
    const char *no_table_line;
    long long missing;
    const char *missing_line;
};

// The usual answers are -19 without a table and -12 for an empty member. For SKU and TEXT_OP, 0
// stands for a null pointer, and PRODUCT answers 2 when the member is empty.
Expect expect(Rule r)
{
    const char *h = "pointer to handle is invalid\n";
    const char *m = "invalid operation for this device or version\n";
    switch (r) {
    case FW: return {-19, "[D]", -12, "[D] invalid operation for this device or fw version\n"};
    case EEPROM: return {-19, "[E]", -12, "[E]"};
    case LOG: return {-1, "[E]", -12, "[E]"};
    case DELETE_INDEX: return {-1, "[E]", -12, "[D]"};
    case PRODUCT: return {-19, "[D]", 2, "[D]"};
    case SKU: return {0, "[D] pointer to handle is invalidn", 0, "[E]"};
    case TEXT_OP: return {0, "[D]", 0, "[D]"};
    default: (void)h; (void)m; return {-19, "[D]", -12, "[D]"};
    }
}

// Ties a dispatch function to its member: fill puts the stub into a table, call invokes the
// function with fixed arguments, and args lists what should arrive.
struct Op {
    const char *name;
    int member;
    void (*fill)(vy_iface_t *);
    std::function<long long()> call;
    std::vector<long long> args;   // what the member receives
    Rule rule;
};

void PrintTo(const Op &op, std::ostream *os)
{
    *os << op.name;
}

// These need static storage: the lambdas in the table capture nothing, and their addresses serve
// as expected argument values.
char key[] = "KEY_A";
char buf[64];
uint16_t timings[4];
uint32_t wake;
uint8_t high, low;
long long P(const void *p) { return (long long)(intptr_t)p; }

// The function's name supplies the test name, the member and the call. The arguments after args
// are those passed to the function; the two lists differ where a constant such as MORVANE is
// expected as 0.
#define OP(fn, n, rule, args, ...) \
    Op{#fn, n, install<&vy_iface_t::fn, n>, [] { return as_number(fn(__VA_ARGS__)); }, args, rule}
// The parentheses keep the commas of the list together while the arguments of OP are being split.
#define ARGS(...) std::vector<long long>{__VA_ARGS__}

// The numbers are labels for the stubs: member 4 answers 1004. vy_record_toggle is spelled out
// because its member is called vy_set_record_toggle, and vy_ir_transmit_kill because it shares
// member 59 with vy_transmit_kill.
const Op ops[] = {
    OP(vy_leave_bootloader, 2, STD, ARGS()),
    OP(vy_reboot, 3, STD, ARGS()),
    OP(vy_set_delete, 4, STD, ARGS(1), 1),
    OP(vy_set_record, 5, STD, ARGS(P(key), 0), key, 0),
    OP(vy_set_record_api, 6, STD, ARGS(2, 3, 4, 1), 2, 3, 4, 1),
    OP(vy_set_record_api_new, 7, STD, ARGS(3, 0x40, 0x66, 0), 3, 0x40, 0x66, 0),
    OP(vy_set_normal, 8, STD, ARGS()),
    OP(vy_set_interrupt, 9, STD, ARGS(100), 100),
    OP(vy_delete_buttons, 10, STD, ARGS(P(key)), key),
    OP(vy_set_noise_cancel, 11, STD, ARGS(1), 1),
    OP(vy_get_noise_cancel, 12, STD, ARGS()),
    OP(vy_set_sensitivity, 13, STD, ARGS(5), 5),
    OP(vy_get_sensitivity, 14, STD, ARGS()),
    OP(vy_set_interkey_delay, 15, STD, ARGS(7), 7),
    OP(vy_get_interkey_delay, 16, STD, ARGS()),
    OP(vy_get_sleep_detect, 17, FW, ARGS()),
    OP(vy_set_sleep_detect, 18, FW, ARGS(1), 1),
    OP(vy_get_builtin_profile_support, 19, FW, ARGS()),
    OP(vy_set_builtin_profile_support, 20, FW, ARGS(0), 0),
    OP(vy_get_state, 22, STD, ARGS()),
    OP(vy_clear_state, 23, STD, ARGS()),
    OP(vy_display_config, 24, STD, ARGS()),
    OP(vy_format_config, 25, STD, ARGS()),
    OP(vy_save_config, 26, STD, ARGS(P(buf)), buf),
    OP(vy_load_config, 27, STD, ARGS(P(buf)), buf),
    OP(vy_keys_recorded, 28, STD, ARGS()),
    OP(vy_keys_remaining, 29, STD, ARGS()),
    OP(vy_last_upgrade_attempt, 32, STD, ARGS()),
    OP(vy_delete_index, 33, DELETE_INDEX, ARGS(9), 9),
    OP(vy_set_sequence_modifiers, 34, FW, ARGS(3), 3),
    OP(vy_get_sequence_modifiers, 35, FW, ARGS()),
    OP(vy_product_type, 36, PRODUCT, ARGS()),
    OP(vy_set_boot_flag, 37, STD, ARGS()),
    OP(vy_eeprom_peek, 38, EEPROM, ARGS(0x12345678), 0x12345678),
    OP(vy_eeprom_poke, 39, EEPROM, ARGS(0x1234, 0xBEEF), 0x1234, 0xBEEF),
    OP(vy_log, 42, LOG, ARGS(P(buf)), buf),
    OP(vy_get_sku, 43, SKU, ARGS()),
    OP(vy_fw_branch, 44, TEXT_OP, ARGS()),
    OP(vy_fw_config, 45, TEXT_OP, ARGS()),
    OP(vy_fw_dirty, 46, TEXT_OP, ARGS()),
    OP(vy_enable_rom_table, 47, STD, ARGS(4, 1), 4, 1),
    OP(vy_get_rom_table, 48, STD, ARGS(2), 2),
    OP(vy_set_debug_pipe, 49, STD, ARGS(32, 1), 32, 1),
    OP(vy_get_debug_pipe, 50, STD, ARGS(5), 5),
    OP(vy_normalize_config, 51, STD, ARGS()),
    OP(vy_unit_test, 53, STD, ARGS()),
    OP(vy_set_record_lp, 54, STD, ARGS(P(key), 1), key, 1),
    OP(vy_set_record_macro, 55, STD, ARGS(P(key), 0), key, 0),
    OP(vy_last_hash, 56, STD, ARGS()),
    Op{"vy_record_toggle", 57, install<&vy_iface_t::vy_set_record_toggle, 57>,
       [] { return as_number(vy_record_toggle(1)); }, ARGS(1), STD},
    OP(vy_usb_iface_en, 58, STD, ARGS(0, 1), MORVANE, 1),
    OP(vy_transmit_kill, 59, STD, ARGS()),
    Op{"vy_ir_transmit_kill", 59, install<&vy_iface_t::vy_transmit_kill, 59>,
       [] { return as_number(vy_ir_transmit_kill()); }, ARGS(), STD},
    OP(vy_mo_settings_set, 60, STD, ARGS(0x11, 0x22, 0x33), 0x11, 0x22, 0x33),
    OP(vy_mo_settings_get, 61, STD, ARGS(P(&wake), P(&high), P(&low)), &wake, &high, &low),
    OP(vy_mo_wake_sig, 62, STD, ARGS(P(timings), 4), timings, 4),
    OP(vy_fw_scm_hash, 64, STD, ARGS()),
};

class Dispatch : public DriverTest, public ::testing::WithParamInterface<Op> {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        calls.clear();
    }

    // Installs a table, empty or with only this operation's member.
    void install_table(bool with_member)
    {
        // Zeroed memory leaves every member null, which is the state that MissingMember needs. It
        // comes from the C heap like the tables of determine_iface.
        vy_iface_t *t = static_cast<vy_iface_t *>(calloc(1, sizeof(vy_iface_t)));
        if (with_member)
            GetParam().fill(t);
        // No transport is given, since the stubs do not talk to a device; 2 marks the state as
        // firmware.
        vy_seam_install(t, nullptr, 2);
    }

    static long long answer(const Op &op, long long value)
    {
        // Reduces a returned text to null or not null, to match the 0 in expect().
        if (op.rule == SKU || op.rule == TEXT_OP)
            return value ? 1 : 0;
        if (op.member == 64)
            return (int32_t)value;   // the hash travels as uint32
        return value;
    }
};

void expect_line(const std::string &text, const std::string &line)
{
    // With a bare level the trailing space is included, so that it matches a message prefix.
    if (line.size() == 3) {
        EXPECT_NE(text.find(line + " "), std::string::npos) << text;
        return;
    }
    EXPECT_LOG(text, line.substr(0, 3), line.substr(4));
}

TEST_P(Dispatch, NoReceiver)
{
    const Op &op = GetParam();
    const Expect e = expect(op.rule);
    capture();
    EXPECT_EQ(answer(op, op.call()), e.no_table);
    expect_line(log(), e.no_table_line);
    EXPECT_TRUE(calls.empty());
}

TEST_P(Dispatch, MissingMember)
{
    const Op &op = GetParam();
    const Expect e = expect(op.rule);
    install_table(false);
    capture();
    EXPECT_EQ(answer(op, op.call()), e.missing);
    expect_line(log(), e.missing_line);
}

TEST_P(Dispatch, PassesThrough)
{
    const Op &op = GetParam();
    install_table(true);
    const long long result = op.call();
    ASSERT_EQ(calls.size(), 1u);
    // A dispatch function wired to a neighbour of the same signature would still pass its
    // arguments on; the number gives it away.
    EXPECT_EQ(calls[0].member, op.member);
    EXPECT_EQ(calls[0].args, op.args);
    if (op.rule == SKU || op.rule == TEXT_OP)
        EXPECT_EQ(result, P(TEXT));
    else
        EXPECT_EQ(result, 1000 + op.member);
}

// A call made from inside a callback of the library (a wait tick, a
// progress report) reaches no member and answers as if no receiver were
// open, with its own line.
TEST_P(Dispatch, RefusedInsideACallback)
{
    const Op &op = GetParam();
    install_table(true);
    capture();
    // Marks the thread of control as inside a callback. No assertion stands between enter and
    // leave, because an early return would leave the mark set for later tests.
    time_callback_enter();
    const long long result = op.call();
    time_callback_leave();
    // The result is the one for no receiver even though the table is full; just the logged line
    // differs.
    EXPECT_EQ(answer(op, result), expect(op.rule).no_table);
    EXPECT_TRUE(calls.empty());
    EXPECT_LOG(log(), "[E]", "called from inside a wait or progress callback: refused");
    EXPECT_EQ(vy_fw_state(), 2) << "the receiver stays open";
}

INSTANTIATE_TEST_SUITE_P(AllMembers, Dispatch, ::testing::ValuesIn(ops),
                         [](const auto &info) { return std::string(info.param.name); });

class DispatchExceptions : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        calls.clear();
        // Allocated but not yet installed, so that each test can fill in its members and choose
        // the state first.
        table = static_cast<vy_iface_t *>(calloc(1, sizeof(vy_iface_t)));
    }
    vy_iface_t *table = nullptr;
};

TEST_F(DispatchExceptions, BootloaderStateIsZeroWhileOpen)
{
    // The member is filled in to show that a bootloader's state is answered without calling it.
    install<&vy_iface_t::vy_get_state, 22>(table);
    vy_seam_install(table, nullptr, 1);
    EXPECT_EQ(vy_get_state(), 0);
    EXPECT_TRUE(calls.empty());
    // The 0 holds while the bootloader is open; once closed, the general -19 applies.
    vy_close_device();
    EXPECT_EQ(vy_fw_state(), 0) << "a closed bootloader leaves no state behind";
    EXPECT_EQ(vy_get_state(), -19) << "a closed bootloader is no receiver";
}

TEST_F(DispatchExceptions, BootloaderStateIsRefusedInsideACallback)
{
    install<&vy_iface_t::vy_get_state, 22>(table);
    vy_seam_install(table, nullptr, 1);
    time_callback_enter();
    // The check for a callback has to come before the bootloader's fixed answer, or this would
    // give 0.
    EXPECT_EQ(vy_get_state(), -19);
    time_callback_leave();
    EXPECT_EQ(vy_get_state(), 0);
}

TEST_F(DispatchExceptions, PacketPollGetsTheTableFirstAndRefusesNull)
{
    install<&vy_iface_t::vy_ir_packet_poll, 63>(table);
    vy_seam_install(table, nullptr, 2);
    capture();
    // The null buffer is refused before the member is reached, which the single recorded call
    // below confirms.
    EXPECT_EQ(vy_ir_packet_poll(nullptr), -1);
    EXPECT_LOG(log(), "[E]", "invalid pointer to buffer");
    // The buffer lends just its address, as the stub records the pointer without reading through
    // it.
    auto *pkt = reinterpret_cast<struct ir_packet *>(buf);
    EXPECT_EQ(vy_ir_packet_poll(pkt), 1063);
    ASSERT_EQ(calls.size(), 1u);
    // This member also receives the table, ahead of the packet. The extra parentheses are needed
    // because braces do not shield commas from the macro.
    EXPECT_EQ(calls[0].args, (ARGS(P(table), P(pkt))));
}

TEST_F(DispatchExceptions, PacketPollWithoutReceiverOrMember)
{
    auto *pkt = reinterpret_cast<struct ir_packet *>(buf);
    // The table is not installed yet, so this is the answer without a receiver; the empty member
    // follows with -12.
    EXPECT_EQ(vy_ir_packet_poll(pkt), -19);
    vy_seam_install(table, nullptr, 2);
    EXPECT_EQ(vy_ir_packet_poll(pkt), -12);
}

TEST_F(DispatchExceptions, SendMessagesNeedATransport)
{
    // A table without a transport: the send functions look for the transport, so they give -6 and
    // not the -19 of a missing table.
    vy_seam_install(table, nullptr, 2);
    uint8_t data[32] = {0};
    capture();
    EXPECT_EQ(_vy_send_msg("getversion", data, 32), -6);
    EXPECT_EQ(_vy_send_data(data, 32), -6);
    EXPECT_LOG(log(), "[E]", "no device found");
}

}  // namespace
