// Command tables of firmware 4.0 to 4.10: which operations each version
// has, which it replaces, and what dispatch answers for the missing ones.
#include <stdlib.h>

#include <map>
#include <set>
#include <string>

#include "config_transfer.h"
#include "firmware/firmware.h"
#include "fw4_test.h"
#include "ir_packet.h"

namespace {

// Every member of the table, by name.
#define VY_MEMBERS(X)                                                                              \
    X(vy_version_str) X(vy_leave_bootloader) X(vy_reboot) X(vy_set_delete) X(vy_set_record)        \
    X(vy_set_record_api) X(vy_set_record_api_new) X(vy_set_normal) X(vy_set_interrupt)             \
    X(vy_delete_buttons) X(vy_set_noise_cancel) X(vy_get_noise_cancel) X(vy_set_sensitivity)       \
    X(vy_get_sensitivity) X(vy_set_interkey_delay) X(vy_get_interkey_delay)                        \
    X(vy_get_sleep_detect) X(vy_set_sleep_detect) X(vy_get_builtin_profile_support)                \
    X(vy_set_builtin_profile_support) X(vy_fw_state) X(vy_get_state) X(vy_clear_state)             \
    X(vy_display_config) X(vy_format_config) X(vy_save_config) X(vy_load_config)                   \
    X(vy_keys_recorded) X(vy_keys_remaining) X(vy_open_device) X(vy_device_set_dfu)                \
    X(vy_last_upgrade_attempt) X(vy_delete_index) X(vy_set_sequence_modifiers)                     \
    X(vy_get_sequence_modifiers) X(vy_product_type) X(vy_set_boot_flag) X(vy_eeprom_peek)          \
    X(vy_eeprom_poke) X(vy_translate) X(vy_translate_word) X(vy_log) X(vy_get_sku)                 \
    X(vy_fw_branch) X(vy_fw_config) X(vy_fw_dirty) X(vy_enable_rom_table) X(vy_get_rom_table)      \
    X(vy_set_debug_pipe) X(vy_get_debug_pipe) X(vy_normalize_config) X(vy_transmit_raw)            \
    X(vy_unit_test) X(vy_set_record_lp) X(vy_set_record_macro) X(vy_last_hash)                     \
    X(vy_set_record_toggle) X(vy_usb_iface_en) X(vy_transmit_kill) X(vy_mo_settings_set)           \
    X(vy_mo_settings_get) X(vy_mo_wake_sig) X(vy_ir_packet_poll) X(vy_fw_scm_hash) X(vy_upload_fw)

// Name -> the member's function pointer as a plain address.
std::map<std::string, const void *> members_of(const vy_iface_t *t)
{
    // Converting the pointers to plain addresses lets members with different signatures share one
    // map and be compared with one another. The macro's # operator makes the key from the member's
    // own name, so the names in the sets below must match exactly.
    std::map<std::string, const void *> m;
#define VY_ADD(name) m[#name] = reinterpret_cast<const void *>(t->name);
    VY_MEMBERS(VY_ADD)
#undef VY_ADD
    return m;
}

using Names = std::set<std::string>;

// The starting set: filled_in() builds the expectation for later versions by adding to it. A
// member missing here and from the later added sets is expected to be null in 4.0 to 4.10.
const Names kFw40 = {"vy_set_delete",     "vy_set_record",       "vy_set_record_api",
                     "vy_set_record_api_new", "vy_set_normal",   "vy_set_interrupt",
                     "vy_get_state",      "vy_clear_state",      "vy_display_config",
                     "vy_format_config",  "vy_save_config",      "vy_load_config",
                     "vy_device_set_dfu", "vy_set_boot_flag",    "vy_eeprom_peek",
                     "vy_eeprom_poke",    "vy_log",              "vy_get_sku",
                     "vy_enable_rom_table", "vy_get_rom_table",  "vy_set_debug_pipe",
                     "vy_get_debug_pipe", "vy_fw_scm_hash"};

// What each version adds to the one before, and what it replaces.
struct Step {
    // Must equal the row's index in kSteps, because the comparison with the version before uses
    // kSteps[minor - 1].
    int minor;
    // Returns a newly allocated table, which the caller releases with free().
    vy_iface_t *(*build)(void);
    // Members that are null in the version before and filled from this one on.
    Names added;
    // Members that were filled already but point to another function from this version on. They
    // are not repeated in added.
    Names replaced;
};

// Rows must stay in order without gaps. A member can be replaced more than once: vy_load_config
// starts in 4.0 and changes in 4.3 and again in 4.5. Whatever a row names in neither set must keep
// the pointer of the row before.
const Step kSteps[] = {
    {0, vy_fw_ver4p0_init, kFw40, {}},
    {1, vy_fw_ver4p1_init, {"vy_normalize_config"}, {"vy_get_debug_pipe"}},
    {2, vy_fw_ver4p2_init, {"vy_transmit_raw", "vy_unit_test"}, {}},
    {3, vy_fw_ver4p3_init, {}, {"vy_load_config"}},
    {4, vy_fw_ver4p4_init, {"vy_set_record_lp", "vy_set_record_macro"}, {"vy_set_record_api"}},
    {5, vy_fw_ver4p5_init, {"vy_last_hash", "vy_fw_branch", "vy_fw_config", "vy_fw_dirty"},
     {"vy_log", "vy_load_config", "vy_save_config"}},
    {6, vy_fw_ver4p6_init, {"vy_set_record_toggle", "vy_usb_iface_en"}, {}},
    {7, vy_fw_ver4p7_init, {}, {"vy_transmit_raw"}},
    {8, vy_fw_ver4p8_init,
     {"vy_mo_settings_set", "vy_mo_settings_get", "vy_transmit_kill", "vy_mo_wake_sig"}, {}},
    {9, vy_fw_ver4p9_init, {"vy_ir_packet_poll"}, {"vy_set_record_api"}},
    {10, vy_fw_ver4p10_init, {}, {"vy_transmit_raw"}},
};

// Members filled in 4.minor.
Names filled_in(int minor)
{
    // Replaced members need no handling, since an earlier row has already added them. For minor 1
    // the result is kFw40 plus vy_normalize_config.
    Names all;
    for (const Step &s : kSteps)
        if (s.minor <= minor)
            all.insert(s.added.begin(), s.added.end());
    return all;
}

// Uses gtest's plain parameter fixture because a table can be built and compared without an open
// receiver.
class Fw4Tables : public ::testing::TestWithParam<Step> {};

// Both comparisons work in two directions. A member filled too early fails just as a missing one
// does, and an undeclared replacement fails just as a declared one that changed nothing.
TEST_P(Fw4Tables, AddAndReplaceOnlyTheirOwnMembers)
{
    const Step &s = GetParam();
    vy_iface_t *t = s.build();
    ASSERT_NE(t, nullptr);
    const auto now = members_of(t);
    const Names filled = filled_in(s.minor);
    for (const auto &[name, fn] : now)
        EXPECT_EQ(fn != nullptr, filled.count(name) == 1) << "4." << s.minor << " " << name;
    // A new table is tied to no device yet.
    EXPECT_EQ(t->dev, nullptr);
    if (s.minor > 0) {
        vy_iface_t *before = kSteps[s.minor - 1].build();
        const auto prev = members_of(before);
        for (const auto &[name, fn] : now) {
            // Null members have nothing to compare, and added ones were null before, so their
            // pointer differs without being a replacement.
            if (!fn || s.added.count(name))
                continue;
            // For example, vy_log must differ between 4.4 and 4.5, while vy_set_record must keep
            // its function all the way from 4.0.
            EXPECT_EQ(fn != prev.at(name), s.replaced.count(name) == 1) << "4." << s.minor << " " << name;
        }
        free(before);
    }
    free(t);
}

INSTANTIATE_TEST_SUITE_P(Fw4, Fw4Tables, ::testing::ValuesIn(kSteps),
                         [](const ::testing::TestParamInfo<Step> &i) {
                             // A gtest name can't contain a dot, so minor 10 becomes "fw4_10" and
                             // not "4.10".
                             return "fw4_" + std::to_string(i.param.minor);
                         });

TEST(Fw4Tables, ConfigurationTransfersOfEachRange)
{
    struct Row {
        vy_iface_t *(*build)(void);
        int (*load)(const char *);
        int (*save)(const char *);
        int (*normalize)(void);
    } rows[] = {
        {vy_fw_ver4p0_init, vy_ver4_load_config, vy_ver4_save_config, nullptr},
        {vy_fw_ver4p2_init, vy_ver4_load_config, vy_ver4_save_config, _vy_normalize_config},
        {vy_fw_ver4p4_init, vy_ver4p3_load_config, vy_ver4_save_config, _vy_normalize_config},
        {vy_fw_ver4p10_init, vy_ver_load_config, vy_ver_save_config, _vy_normalize_config},
    };
    for (const Row &r : rows) {
        vy_iface_t *t = r.build();
        EXPECT_EQ(t->vy_load_config, r.load);
        EXPECT_EQ(t->vy_save_config, r.save);
        EXPECT_EQ(t->vy_normalize_config, r.normalize);
        free(t);
    }
}

// Dispatch on an opened receiver: a missing operation answers -12 (text
// operations null) and sends nothing.
class Fw4Missing : public Fw4Test, public ::testing::WithParamInterface<int> {};

// Goes through the public functions and not the table, so it is dispatch that must notice the null
// member. Expectations come from the same filled_in() sets as the table test and so can't drift
// from them.
TEST_P(Fw4Missing, OperationsBeyondTheVersionAnswerMinus12)
{
    const int minor = GetParam();
    open_fw(("4." + std::to_string(minor) + ".0").c_str());
    const Names filled = filled_in(minor);
    auto missing = [&](const char *name) { return filled.count(name) == 0; };
    uint16_t seq[2] = {0, 500};
    uint32_t wake;
    uint8_t high, low;
    ir_packet p = {};
    struct Call {
        const char *member;
        int (*call)(void *);
    };
    // The lambdas below capture nothing, so that they convert to plain function pointers. Whatever
    // arguments they need therefore travel through this struct as a void pointer.
    struct Ctx {
        uint16_t *seq;
        uint32_t *wake;
        uint8_t *high, *low;
        ir_packet *p;
    } ctx{seq, &wake, &high, &low, &p};
    // Holds operations that 4.0 lacks and that return an int; the text operations are checked
    // after the loop. The list shrinks as versions rise: on 4.8 only vy_ir_packet_poll is still
    // missing, and on 4.10 nothing is.
    const Call calls[] = {
        {"vy_normalize_config", [](void *) { return vy_normalize_config(); }},
        {"vy_transmit_raw", [](void *c) { return vy_transmit_raw(static_cast<Ctx *>(c)->seq, 2, 0, 1); }},
        {"vy_unit_test", [](void *) { return vy_unit_test(); }},
        {"vy_set_record_lp", [](void *) { return vy_set_record_lp("a", 0); }},
        {"vy_set_record_macro", [](void *) { return vy_set_record_macro("a", 0); }},
        {"vy_last_hash", [](void *) { return vy_last_hash(); }},
        {"vy_set_record_toggle", [](void *) { return vy_record_toggle(0); }},
        {"vy_usb_iface_en", [](void *) { return vy_usb_iface_en(MORVANE, 1); }},
        {"vy_transmit_kill", [](void *) { return vy_transmit_kill(); }},
        {"vy_mo_settings_set", [](void *) { return vy_mo_settings_set(1, 2, 3); }},
        {"vy_mo_settings_get", [](void *c) {
             Ctx *x = static_cast<Ctx *>(c);
             return vy_mo_settings_get(x->wake, x->high, x->low);
         }},
        {"vy_mo_wake_sig", [](void *c) { return vy_mo_wake_sig(static_cast<Ctx *>(c)->seq, 2); }},
        {"vy_ir_packet_poll", [](void *c) { return vy_ir_packet_poll(static_cast<Ctx *>(c)->p); }},
    };
    for (const Call &c : calls) {
        // An operation the version does have would really send its command, so it is passed over.
        if (!missing(c.member))
            continue;
        // Clearing before the call ties the empty command list to this operation alone.
        vr::clear_trace();
        EXPECT_EQ(c.call(&ctx), -12) << "4." << minor << " " << c.member;
        EXPECT_TRUE(vr::commands().empty()) << c.member;
    }
    // Checked in both directions: null on versions before 4.5, and a real text from 4.5 on.
    EXPECT_EQ(vy_fw_branch() == nullptr, missing("vy_fw_branch"));
    EXPECT_EQ(vy_fw_dirty() == nullptr, missing("vy_fw_dirty"));
    EXPECT_EQ(vy_fw_config() == nullptr, missing("vy_fw_config"));
}

// Range leaves out its end value, so this covers minors 0 to 10.
INSTANTIATE_TEST_SUITE_P(Fw4, Fw4Missing, ::testing::Range(0, 11));

} // namespace
