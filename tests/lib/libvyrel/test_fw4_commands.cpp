// Firmware 4.0 named commands on the virtual receiver: record, erase, the
// result wait, state, format, log, peek and poke, debug pipes, SKU, DFU.
#include <string.h>

#include <wib/app_info.h>

#include "firmware/firmware.h"
#include "firmware/fw4_commands.h"
#include "fw4_test.h"
#include "timelib.h"

namespace {

// The tests write their application headers at this flash address, and vy_get_sku reads them back
// from there.
constexpr uint32_t APP_HEADER = 0x4000; // behind bootloader 3.3

// One call and its two outcomes. sent and stored differ where the firmware drops the key byte: the
// rows with report 2, 3 or 4 are stored with key 0.
struct Triple {
    int mode, modifier, key;
    Bytes sent; // report, modifier, key
    Bytes stored; // report, modifier, key of the record kept by firmware 4.0
};

class RecordTriple : public Fw4Test, public ::testing::WithParamInterface<Triple> {};

TEST_P(RecordTriple, SendsTheTripleAndTheReceiverStoresIt)
{
    const Triple &t = GetParam();
    open_fw();
    // DONT_WAIT returns once the request is accepted, which lets the test inspect the request and
    // press the button itself before it asks for the result.
    ASSERT_EQ(vy_set_record_api(t.mode, t.modifier, t.key, DONT_WAIT), 0);
    const std::vector<Bytes> sent = requests("record");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Bytes(sent[0].begin(), sent[0].begin() + 3), t.sent);
    // The payload is 20 bytes long, and the 17 behind the triple must be zero.
    EXPECT_EQ(Bytes(sent[0].begin() + 3, sent[0].end()), Bytes(17, 0));
    EXPECT_EQ(vy_get_state(), STATE_RECORD);

    vr::press(id_, 0x1234ABCD, 55);
    EXPECT_EQ(vy_set_interrupt(5), 0);
    const Bytes img = vr::config_image(id_);
    // 28 bytes without buttons plus one record of 16. The triple is the end of that record, bytes
    // 41 to 43.
    ASSERT_EQ(img.size(), 44u);
    EXPECT_EQ(Bytes(img.begin() + 41, img.end()), t.stored);
    EXPECT_TRUE(vr::config_crc_ok(id_));
}

// Keys 0x66, 0x67 and 0x68 go out with report 2, 3 and 4, and the other rows with report 1. Values
// wider than a byte lose their upper part: modifier 0x1E9 is sent as 0xE9 and key 0x128 as 0x28.
INSTANTIATE_TEST_SUITE_P(Fw4, RecordTriple,
    ::testing::Values(Triple{0, 0x02, 0x04, {1, 0x02, 0x04}, {1, 0x02, 0x04}},
                      Triple{0, 0xE9, 0x66, {2, 0xE9, 0x66}, {2, 0xE9, 0}},
                      Triple{0, 0x1E9, 0x67, {3, 0xE9, 0x67}, {3, 0xE9, 0}},
                      Triple{0, 0x10, 0x68, {4, 0x10, 0x68}, {4, 0x10, 0}},
                      Triple{0, 0x00, 0x128, {1, 0x00, 0x28}, {1, 0x00, 0x28}}));

TEST_F(Fw4Test, RecordWithAnotherModeSendsNothing)
{
    open_fw();
    // Mode 1 is turned down before any exchange, so even with WAIT there is nothing to wait for.
    EXPECT_EQ(vy_set_record_api(1, 0, 4, WAIT), -1);
    EXPECT_EQ(count_of("record"), 0u);
}

TEST_F(Fw4Test, RecordApiNewKeepsTheReportAsGiven)
{
    open_fw();
    // Modifier and key are cut to their low bytes, 0xB8 and 0x66, but report 3 stays. Through
    // vy_set_record_api the key 0x66 goes out with report 2.
    EXPECT_EQ(vy_set_record_api_new(3, 0x1B8, 0x266, DONT_WAIT), 0);
    const Bytes sent = requests("record").at(0);
    EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 3), (Bytes{3, 0xB8, 0x66}));
}

TEST_F(Fw4Test, RecordByNameLooksUpTheKeyTable)
{
    open_fw();
    EXPECT_EQ(vy_set_record("a", DONT_WAIT), 0);
    EXPECT_EQ(vy_set_record("MOVIESEL1", DONT_WAIT), 0);
    const std::vector<Bytes> sent = requests("record");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(Bytes(sent[0].begin(), sent[0].begin() + 3), (Bytes{1, 0, 0x04}));
    // The name alone selects report, modifier and key: this one becomes a report 2 triple with
    // 0x01 in the key byte, whereas "a" is a plain report 1 key.
    EXPECT_EQ(Bytes(sent[1].begin(), sent[1].begin() + 3), (Bytes{2, 0xB8, 0x01}));
}

TEST_F(Fw4Test, UnknownKeyNamesSendNothing)
{
    open_fw();
    // Names missing from the table give -8 before anything is sent. The lookup does not take "K"
    // for a key, and a null pointer gets the same answer.
    for (const char *name : {"no such key", "", "K"})
        EXPECT_EQ(vy_set_record(name, DONT_WAIT), -8) << name;
    EXPECT_EQ(vy_set_record(nullptr, DONT_WAIT), -8);
    EXPECT_EQ(count_of("record"), 0u);
}

TEST_F(Fw4Test, RefusedRecordReportsCommandError)
{
    open_fw();
    vr::fault(vr::Fault::Status, 255);
    capture();
    EXPECT_EQ(vy_set_record_api(0, 0, 4, WAIT), -1);
    EXPECT_LOG(log(), "[E]", "command error\n");
    // The receiver refused the request, so no state may be polled although WAIT was asked for. A
    // wait here would run until its limit.
    EXPECT_EQ(count_of("ir_state"), 0u);
}

// What happens between the request and the wait, and the wait's result.
struct WaitCase {
    const char *name;
    bool erase;
    // These fill the memory beforehand and give the hashes that "exists" and "erased" press again.
    int buttons_before; // stored with hashes 1, 2, ...
    size_t capacity;
    uint32_t press; // 0: no press
    int result;
    // Read from the virtual receiver directly. For the finished cases the receiver stays in its
    // result state; after a timeout it must be back at 0.
    int state_after_wait;
};

class WaitResult : public Fw4Test, public ::testing::WithParamInterface<WaitCase> {};

// Prepares the memory, starts a record or an erase, optionally presses a button, and then checks
// the code that vy_set_interrupt makes of the receiver's state.
TEST_P(WaitResult, MapsTheReceiverState)
{
    const WaitCase &c = GetParam();
    open_fw();
    vr::set_config_capacity(id_, c.capacity);
    for (int i = 1; i <= c.buttons_before; ++i) {
        ASSERT_EQ(vy_set_record_api(0, 0, 4 + i, DONT_WAIT), 0);
        vr::press(id_, uint32_t(i));
        // Waiting here completes one button before the next is requested, so the case under test
        // starts from finished records.
        ASSERT_EQ(vy_set_interrupt(1), 0);
    }
    ASSERT_EQ(c.erase ? vy_set_delete(DONT_WAIT) : vy_set_record_api(0, 0, 4, DONT_WAIT), 0);
    if (c.press)
        vr::press(id_, c.press);
    const uint64_t start = vr::now_us();
    EXPECT_EQ(vy_set_interrupt(7), c.result);
    EXPECT_EQ(vr::ir_state(id_), c.state_after_wait);
    if (c.result == -ETIMEOUT) {
        // Time is read from the virtual receiver's clock, and 7 seconds are 7000000 microseconds.
        // The final clearstate matters because the receiver would otherwise stay in record mode
        // and store the next press.
        EXPECT_GE(vr::now_us() - start, 7000000u);
        EXPECT_EQ(vr::commands().back(), "clearstate");
    }
}

// For "no_space" the capacity is 28 + 2 * 16 + 15 = 75. Two buttons take 60 bytes and a third
// would need 76, so it misses by one byte. States 4, 5 and 6 come back as -4, -5 and -6, and state
// 3 as 0.
INSTANTIATE_TEST_SUITE_P(Fw4, WaitResult,
    ::testing::Values(WaitCase{"recorded", false, 0, 8192, 0x77, 0, 3},
                      WaitCase{"no_space", false, 2, 28 + 2 * 16 + 15, 0x77, -4, 4},
                      WaitCase{"exists", false, 2, 8192, 2, -5, 5},
                      WaitCase{"erased", true, 2, 8192, 1, 0, 3},
                      WaitCase{"no_such_button", true, 2, 8192, 0x77, -6, 6},
                      WaitCase{"timeout", false, 0, 8192, 0, -ETIMEOUT, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Fw4Test, WaitWithoutResultAfterACancelFails)
{
    open_fw();
    vr::script("ir_state", {1});
    vr::script("ir_state", {1});
    // The receiver says twice that it is still recording and then that it is back in normal mode,
    // with no result state between. The wait must end at this third answer and not use up its 10
    // seconds.
    vr::script("ir_state", {0});
    capture();
    EXPECT_EQ(vy_set_interrupt(10), -VY_ECANCELED);
    EXPECT_EQ(count_of("ir_state"), 3u);
}

TEST_F(Fw4Test, WaitLimitIsOneToHundredSeconds)
{
    open_fw();
    // All three values lie outside the range and end in the same limit of 100 seconds. The upper
    // bound below lets the wait overrun by less than one second.
    for (int timeout : {0, 500, -3}) {
        vr::clear_trace();
        // The timeout ends the record mode, so it has to be entered again for the next value.
        ASSERT_EQ(vy_set_record_api(0, 0, 4, DONT_WAIT), 0);
        const uint64_t start = vr::now_us();
        EXPECT_EQ(vy_set_interrupt(timeout), -ETIMEOUT);
        const uint64_t waited = vr::now_us() - start;
        EXPECT_GE(waited, 100000000u) << timeout;
        EXPECT_LT(waited, 101000000u) << timeout;
    }
}

TEST_F(Fw4Test, WaitedRecordIsAnsweredByThePress)
{
    open_fw();
    // The press comes by itself 700 ms into the wait, which the 700000 microseconds below confirm.
    // The same setting then answers the erase, taking the image from 44 bytes back to 28.
    vr::set_autopress(id_, 700);
    const uint64_t start = vr::now_us();
    EXPECT_EQ(vy_set_record("b", WAIT), 0);
    EXPECT_GE(vr::now_us() - start, 700000u);
    EXPECT_EQ(vr::config_image(id_).size(), 44u);
    EXPECT_EQ(vy_set_delete(WAIT), 0);
    EXPECT_EQ(vr::config_image(id_).size(), 28u);
}

TEST_F(Fw4Test, StatesAndClear)
{
    open_fw();
    EXPECT_EQ(vy_get_state(), STATE_PLAYBACK);
    EXPECT_EQ(vy_set_delete(DONT_WAIT), 0);
    EXPECT_EQ(vy_get_state(), STATE_DELETE);
    EXPECT_EQ(vy_clear_state(), 0);
    EXPECT_EQ(vy_get_state(), STATE_PLAYBACK);
    EXPECT_EQ(vy_set_record_api(0, 0, 4, DONT_WAIT), 0);
    EXPECT_EQ(vy_set_normal(), 0);
    EXPECT_EQ(vr::ir_state(id_), 0);
    // A missing reply must come out as an error and not be mistaken for a state, since 0 is a
    // valid one.
    vr::fault(vr::Fault::NoReply);
    EXPECT_EQ(vy_get_state(), -12);
}

// A mode left unended is said: the next press would erase or store a button.
TEST_F(Fw4Test, RefusedClearStateFails)
{
    open_fw();
    ASSERT_EQ(vy_set_delete(DONT_WAIT), 0);
    // The fault covers two writes, so both calls below fail with -16 and the third gets through.
    // Until then the receiver is still in delete mode, which is why the failure has to be
    // reported.
    vr::fault(vr::Fault::WriteFail, 0, 2);
    EXPECT_EQ(vy_set_normal(), -16);
    EXPECT_EQ(vy_clear_state(), -16);
    EXPECT_EQ(vr::ir_state(id_), STATE_DELETE);
    EXPECT_EQ(vy_set_normal(), 0);
    EXPECT_EQ(vr::ir_state(id_), STATE_PLAYBACK);
}

TEST_F(Fw4Test, RefusedDeleteFails)
{
    open_fw();
    vr::fault(vr::Fault::Status, 255);
    // As with a refused record, WAIT does not lead to polling when the request itself was turned
    // down.
    EXPECT_EQ(vy_set_delete(WAIT), -1);
    EXPECT_EQ(count_of("ir_state"), 0u);
}

TEST_F(Fw4Test, FormatErasesButtonsAndKeepsSettings)
{
    open_fw();
    ASSERT_EQ(vy_set_record_api(0, 0, 4, DONT_WAIT), 0);
    // The virtual receiver stores the button on the press itself, so no wait is needed before the
    // image is read.
    vr::press(id_, 9);
    const Bytes before = vr::config_image(id_);
    ASSERT_EQ(before.size(), 44u);
    EXPECT_EQ(vy_format_config(), 0);
    const Bytes after = vr::config_image(id_);
    ASSERT_EQ(after.size(), 28u);
    // The last 12 of the 28 bytes must survive the format. The first 16 are left out of the
    // comparison, and the checksum is tested on its own.
    EXPECT_EQ(Bytes(after.begin() + 16, after.end()), Bytes(before.begin() + 16, before.begin() + 28));
    EXPECT_TRUE(vr::config_crc_ok(id_));
    vr::fault(vr::Fault::Status, 255);
    EXPECT_EQ(vy_format_config(), -1);
}

TEST_F(Fw4Test, AlwaysSuccessfulCommands)
{
    open_fw();
    // A count of -1 keeps the fault in force, so both calls below meet the error status and must
    // still give their fixed results.
    vr::fault(vr::Fault::Status, 255, -1);
    EXPECT_EQ(vy_set_boot_flag(), 0);
    EXPECT_EQ(vy_fw_scm_hash(), 1u);
}

TEST_F(Fw4Test, LogIsReadInPiecesUntilEmpty)
{
    open_fw();
    const std::string text = "boot ok\nhash table 0x1F loaded\nready for input\n";
    vr::append_log(id_, text);
    std::string got;
    char buf[33];
    // Filling the buffer with 'x' makes a missing terminator visible: strlen would then run past
    // the n bytes returned.
    memset(buf, 'x', sizeof buf);
    int n;
    // A positive result is the length of a piece, at most 20 bytes, and 0 means that the log is
    // empty. The pieces joined must give the text without loss or repetition.
    while ((n = vy_log(buf)) > 0) {
        EXPECT_LE(n, 20);
        EXPECT_EQ(strlen(buf), size_t(n));
        got += buf;
    }
    EXPECT_EQ(n, 0);
    EXPECT_EQ(got, text);
    for (const Bytes &p : requests("dmesg_wib"))
        EXPECT_EQ(p, Bytes(20, 0));
}

TEST_F(Fw4Test, PeekAndPokeConfigurationBytes)
{
    open_fw();
    EXPECT_EQ(vy_eeprom_poke(300, 0xAB), 0);
    EXPECT_EQ(vy_eeprom_peek(300), 0xAB);
    // The address is sent as four bytes, lowest first: 300 is 0x012C and becomes 2C 01 00 00. The
    // value follows, then zeros up to 20 bytes.
    EXPECT_EQ(requests("cfg1_poke")[0], (Bytes{0x2C, 0x01, 0, 0, 0xAB, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(vy_eeprom_peek(0), 0xEF);
    capture();
    EXPECT_EQ(vy_eeprom_peek(1000000), -1);
    // Unlike the peek above, the poke has its own log text, so both messages are checked.
    EXPECT_EQ(vy_eeprom_poke(9000, 1), -1);
    EXPECT_LOG(log(), "[E]", "invalid address you idiot\n");
    EXPECT_LOG(log(), "[E]", "can't write to address\n");
}

TEST_F(Fw4Test, DebugPipes)
{
    open_fw();
    // 32 is the highest pipe accepted. 33 is refused before anything is sent, as the empty count
    // shows.
    EXPECT_EQ(vy_set_debug_pipe(33, 1), -1);
    EXPECT_EQ(count_of("debug_pipe"), 0u);
    EXPECT_EQ(vy_set_debug_pipe(32, 1), 0);
    EXPECT_TRUE(vr::debug_pipe(id_, 32));
    // The on/off flag comes first and the pipe number second, the reverse of the argument order.
    EXPECT_EQ(requests("debug_pipe")[0], (Bytes{1, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(vy_set_debug_pipe(0, 1), 0);
    EXPECT_EQ(vy_get_debug_pipe(7), 1); // 4.0 asks for pipe 0 whatever the argument
    EXPECT_EQ(requests("debug_pipe").back(), Bytes(20, 0));
    EXPECT_EQ(vy_set_debug_pipe(0, 0), 0);
    EXPECT_EQ(vy_get_debug_pipe(0), 0);
    vr::fault(vr::Fault::Status, 254);
    // Status 254 gives -12, where 255 gives -1 in the other tests.
    EXPECT_EQ(vy_set_debug_pipe(1, 1), -12);
}

TEST_F(Fw4Test, PressInNormalModeFeedsPipeZero)
{
    open_fw();
    ASSERT_EQ(vy_set_debug_pipe(0, 1), 0);
    vr::press(id_, 0xCAFE);
    char buf[33];
    EXPECT_GT(vy_log(buf), 0);
    // In normal mode a press may be logged but must not be stored, so the image keeps its 28 bytes
    // without buttons.
    EXPECT_EQ(vr::config_image(id_).size(), 28u);
}

TEST_F(Fw4Test, DfuRestartsIntoTheBootloaderQuietly)
{
    open_fw();
    set_loglevel(3);
    EXPECT_EQ(vy_device_set_dfu(), 0);
    // The call may lower the log level while the receiver restarts, but it must hand back the
    // caller's value. The level is then set to 0, as it would otherwise carry over into later
    // tests.
    EXPECT_EQ(get_loglevel(), 3);
    set_loglevel(0);
    EXPECT_EQ(vr::commands(), (std::vector<std::string>{"bflag_stay", "reset"}));
    vy_close_device();
    // The restart takes time on the virtual clock, and the bootloader is there once it has passed.
    time_sleep_ms(2000);
    EXPECT_EQ(vr::persona(id_), "hid-bl");
}

TEST(Fw4Table, HoldsTheOperationsOf40)
{
    vy_iface_t *t = vy_fw_ver4p0_init();
    ASSERT_NE(t, nullptr);
// Puts the member's name into the failure message, so an empty entry can be identified in the long
// list.
#define FILLED(m) EXPECT_NE(t->m, nullptr) << #m
    FILLED(vy_set_delete); FILLED(vy_set_record); FILLED(vy_set_record_api);
    FILLED(vy_set_record_api_new); FILLED(vy_set_normal); FILLED(vy_set_interrupt);
    FILLED(vy_get_state); FILLED(vy_clear_state); FILLED(vy_display_config);
    FILLED(vy_format_config); FILLED(vy_save_config); FILLED(vy_load_config);
    FILLED(vy_device_set_dfu); FILLED(vy_set_boot_flag); FILLED(vy_eeprom_peek);
    FILLED(vy_eeprom_poke); FILLED(vy_log); FILLED(vy_get_sku); FILLED(vy_enable_rom_table);
    FILLED(vy_get_rom_table); FILLED(vy_set_debug_pipe); FILLED(vy_get_debug_pipe);
    FILLED(vy_fw_scm_hash);
#undef FILLED
    // Both entries point to the same function, so a change to one operation changes the other.
    EXPECT_EQ(t->vy_clear_state, t->vy_set_normal);
    EXPECT_EQ(t->vy_reboot, nullptr);
    EXPECT_EQ(t->vy_keys_recorded, nullptr);
    EXPECT_EQ(t->vy_normalize_config, nullptr);
    EXPECT_EQ(t->vy_transmit_raw, nullptr);
    EXPECT_EQ(t->vy_upload_fw, nullptr);
    EXPECT_EQ(t->dev, nullptr);
    // The init function returns a heap block that the caller owns.
    free(t);
}

TEST_F(Fw4Test, TableOf40LacksLaterOperations)
{
    open_fw();
    EXPECT_EQ(vy_delete_buttons("a"), -12);
    EXPECT_EQ(vy_get_noise_cancel(), -12);
    // The entry for this operation is null in the 4.0 table, and the public call turns that into
    // -12 instead of jumping through it.
    EXPECT_EQ(vy_normalize_config(), -12);
    EXPECT_EQ(vy_product_type(), 2);
    EXPECT_EQ(vy_fw_branch(), nullptr);
}

// Application headers for the SKU.
Bytes header(uint32_t version, const char *name, size_t name_len, uint32_t signature = 0xBABECAFE)
{
    // 256 bytes are the 64 words that the SKU call reads.
    Bytes h(256, 0);
    app_info_v2_t info{};
    info.signature = signature;
    info.header_version = version;
    // Copies no terminator: the end of the name comes from the zeros of info{}. name_len must stay
    // within the 30 characters of the field.
    memcpy(info.app_name, name, name_len);
    wib::write_app_info_v2(h.data(), info);
    return h;
}

TEST_F(Fw4Test, SkuOfHeaderVersion2IsReturnedSilently)
{
    open_fw();
    vr::write_flash(id_, APP_HEADER, header(2, "Vyrel 2.0 [pemby]", 17));
    capture();
    const char *sku = vy_get_sku();
    ASSERT_NE(sku, nullptr);
    EXPECT_STREQ(sku, "Vyrel 2.0 [pemby]");
    EXPECT_EQ(out(), "");
    std::vector<Bytes> peeks = requests("h_peek");
    ASSERT_EQ(peeks.size(), 64u);
    // The last peek starts at 63 * 4 = 252, so the header is read in full, four bytes at a time.
    EXPECT_EQ(peeks[63][0], 252);
}

TEST_F(Fw4Test, SkuOfHeaderVersion1IsPrinted)
{
    open_fw();
    vr::write_flash(id_, APP_HEADER, header(1, "Vyrel 1.0 [old]", 15));
    capture();
    EXPECT_STREQ(vy_get_sku(), "Vyrel 1.0 [old]");
    // A version 1 name is returned and also written to standard output with a newline, where
    // version 2 prints nothing.
    EXPECT_EQ(out(), "Vyrel 1.0 [old]\n");
}

// Texts from the receiver reach the terminal and the log without their
// control bytes.
TEST_F(Fw4Test, ReceiverTextsArePrintedPrintable)
{
    id_ = plug("hid-fw", "4.0.24");
    // Scripted before the open, which reads the version, so the receiver is plugged by hand here.
    // The text begins at byte 10 and carries an escape and a bell.
    vr::script("getversion", {4, 0, 0, 0, 24, 0, 0, 0, 0, 0, 'r', 'e', 'l', 0x1B, '[', '2', 'J', 0x07});
    vr::write_flash(id_, APP_HEADER, header(1, "Vyrel\x1b[2J\a", 10));
    capture();
    ASSERT_EQ(open(), 2);
    vy_fw_scm_hash();
    vy_get_sku();
    // The two control bytes appear as \x1B and \x07, while the printable "[2J" between them stays
    // as it is.
    EXPECT_LOG(log(), "[V]", "Version: 4.0.24 0x0 [rel\\x1B[2J\\x07]\n");
    EXPECT_LOG(log(), "[V]", "BUILD: rel\\x1B[2J\\x07\n");
    EXPECT_EQ(out(), "Vyrel\\x1B[2J\\x07\n");
}

TEST_F(Fw4Test, SkuOfAFullNameFieldStopsAtThirtyCharacters)
{
    open_fw();
    Bytes h = header(2, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", 30);
    // The name fills all 30 bytes of its field, so byte 62 follows it directly. A copy that relied
    // on a terminator would return the 'Z' as well.
    h[62] = 'Z'; // app_type follows without a terminator
    vr::write_flash(id_, APP_HEADER, h);
    EXPECT_STREQ(vy_get_sku(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
}

TEST_F(Fw4Test, SkuRefusesBadHeaders)
{
    open_fw();
    // The signature is off by one in its last digit, with version and name in order, so the
    // signature check alone decides.
    vr::write_flash(id_, APP_HEADER, header(2, "x", 1, 0xBABECAFF));
    capture();
    EXPECT_EQ(vy_get_sku(), nullptr);
    EXPECT_EQ(out(), "not a valid image\n");

    vr::write_flash(id_, APP_HEADER, header(3, "x", 1));
    EXPECT_EQ(vy_get_sku(), nullptr);

    vr::write_flash(id_, APP_HEADER, header(2, "x", 1));
    vr::fault(vr::Fault::Status, 255, 2); // the signature word cannot be read
    capture();
    EXPECT_EQ(vy_get_sku(), nullptr);
    EXPECT_LOG(log(), "[E]", "invalid address you idiot\n");
}

} // namespace
