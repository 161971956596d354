// Named commands that firmware 4.1 to 4.9 add: record modes and the 4.9 key
// packing, toggle recording, the secondary interface, the debug-pipe query,
// the last hash, the build texts and the 64-byte log.
#include <string.h>

#include "fw4_test.h"

namespace {

// One case for RecordMode: the arguments of vy_set_record_api, then what must follow on both
// sides, the request bytes and the record the receiver stores. In these rows mode 0 means
// "record", 1 "record_m" and 2 "record_lp".
struct ModeRow {
    const char *version;
    int mode, modifier, key;
    const char *command;
    Bytes sent;   // report, modifier, key
    Bytes stored; // lp, report, modifier, key of the record the press makes
};

class RecordMode : public Fw4Test, public ::testing::WithParamInterface<ModeRow> {};

// Follows one call from its arguments to the stored record. The whole command list is compared, so
// a stray state poll after DONT_WAIT would fail the case as surely as a wrong command name.
TEST_P(RecordMode, SendsTheModesCommandAndTheVersionsPacking)
{
    const ModeRow &r = GetParam();
    open_fw(r.version);
    ASSERT_EQ(vy_set_record_api(r.mode, r.modifier, r.key, DONT_WAIT), 0);
    EXPECT_EQ(vr::commands(), std::vector<std::string>{r.command});
    const Bytes sent = requests(r.command).at(0);
    EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 3), r.sent);
    EXPECT_EQ(vy_get_state(), STATE_RECORD);

    // The press has to come before the return to normal mode, because it is what turns the pending
    // triple into a stored record.
    vr::press(id_, 0xCAFE0001, 60);
    EXPECT_EQ(vy_set_interrupt(5), 0);
    const Bytes img = vr::config_image(id_);
    ASSERT_EQ(img.size(), 44u);
    // The image is a 28-byte header and one 16-byte record, 44 bytes in all. A record begins with
    // its hash and ends with the four bytes checked here, at 28 + 12 = 40.
    EXPECT_EQ(Bytes(img.begin() + 40, img.end()), r.stored);
}

// Take modifier 0x0223 with key 0x66. On 4.4 the request is 2, 0x23, 0x66, yet the record stores
// key 0. On 4.9 the high byte 0x02 takes the key's place and is stored too, so 0x66 is never sent.
// Report 1 keeps the real key on both: key 0x1E5 goes out as its low byte 0xE5.
INSTANTIATE_TEST_SUITE_P(Fw4x, RecordMode, ::testing::Values(
    // 4.4-4.8: the key byte is the key's low byte.
    ModeRow{"4.4.0", 0, 0x0223, 0x66, "record", {2, 0x23, 0x66}, {0, 2, 0x23, 0}},
    ModeRow{"4.4.0", 1, 0x02, 0x04, "record_m", {1, 0x02, 0x04}, {0, 1, 0x02, 0x04}},
    ModeRow{"4.8.0", 2, 0x01B8, 0x67, "record_lp", {3, 0xB8, 0x67}, {1, 3, 0xB8, 0}},
    // 4.9: reports 2-4 carry the modifier's high byte as the key byte.
    ModeRow{"4.9.0", 0, 0x0223, 0x66, "record", {2, 0x23, 0x02}, {0, 2, 0x23, 0x02}},
    ModeRow{"4.9.0", 2, 0x01B8, 0x67, "record_lp", {3, 0xB8, 0x01}, {1, 3, 0xB8, 0x01}},
    ModeRow{"4.10.0", 1, 0x0224, 0x68, "record_m", {4, 0x24, 0x02}, {0, 4, 0x24, 0x02}},
    ModeRow{"4.9.0", 0, 0x0102, 0x04, "record", {1, 0x02, 0x04}, {0, 1, 0x02, 0x04}},
    ModeRow{"4.9.0", 0, 0x00, 0x1E5, "record", {1, 0x00, 0xE5}, {0, 1, 0x00, 0xE5}}));

// Modes just outside 0 to 2 must be refused before anything is sent, waiting or not. Both versions
// are run because 4.9 has its own vy_set_record_api.
TEST_F(Fw4Test, UnknownRecordModeSendsNothingAndFails)
{
    for (const char *version : {"4.4.0", "4.9.0"}) {
        open_fw(version);
        EXPECT_EQ(vy_set_record_api(3, 0, 4, DONT_WAIT), -1) << version;
        EXPECT_EQ(vy_set_record_api(-1, 0, 4, WAIT), -1) << version;
        EXPECT_TRUE(vr::commands().empty()) << version;
        // The next pass opens a receiver of another version, so this one is closed and unplugged
        // first.
        vy_close_device();
        vr::unplug(id_);
    }
}

// The same triple is logged in two notations: 0x23 is 35 and 0x66 is 102 on 4.4. On 4.9 the key
// line shows 0x02, the packed high byte, so the log reports what is sent and not the caller's key.
TEST_F(Fw4Test, TripleDebugLinesAreDecimalBefore49AndHexFrom49)
{
    open_fw("4.4.0");
    capture();
    vy_set_record_api(0, 0x0223, 0x66, DONT_WAIT);
    std::string text = log();
    EXPECT_LOG(text, "[D]", "r_id: 2\n");
    EXPECT_LOG(text, "[D]", "mod: 35\n");
    EXPECT_LOG(text, "[D]", "key: 102\n");
    vy_close_device();
    vr::unplug(id_);

    open_fw("4.9.0");
    capture();
    vy_set_record_api(0, 0x0223, 0x66, DONT_WAIT);
    text = log();
    EXPECT_LOG(text, "[D]", "r_id: 2\n");
    EXPECT_LOG(text, "[D]", "mod: 0x23\n");
    EXPECT_LOG(text, "[D]", "key: 0x02\n");
}

// A refused command must end the call at once. WAIT would otherwise go on to poll "ir_state", and
// the zero count proves that no wait was begun.
TEST_F(Fw4Test, RefusedModeRecordReportsCommandError)
{
    open_fw("4.9.0");
    vr::fault(vr::Fault::Status, 255);
    capture();
    EXPECT_EQ(vy_set_record_api(1, 0, 4, WAIT), -1);
    EXPECT_LOG(log(), "[E]", "command error\n");
    EXPECT_EQ(count_of("ir_state"), 0u);
}

// The three by-name calls look up one key and differ only in the command they send, so their
// payloads must be identical.
TEST_F(Fw4Test, LongPressAndMacroByNameSendTheKeyTablesTriple)
{
    open_fw("4.4.0");
    ASSERT_EQ(vy_set_record("a", DONT_WAIT), 0);
    ASSERT_EQ(vy_set_record_lp("a", DONT_WAIT), 0);
    // No press happens during the plain "record", so this one is answered by the long-press mode
    // set last. That makes the first stored record the long-press one, whose flag is read below at
    // 28 + 12.
    vr::press(id_, 0x0A0A0A0A);
    // The macro call waits, so a press must already be scheduled or it would have nothing to wait
    // for.
    vr::set_autopress(id_, 200);
    ASSERT_EQ(vy_set_record_macro("a", WAIT), 0);
    const std::vector<std::string> cmds = vr::commands();
    ASSERT_GE(cmds.size(), 4u);
    // Only the first four commands are compared, since the number of "ir_state" polls depends on
    // how long the wait lasts.
    EXPECT_EQ(std::vector<std::string>(cmds.begin(), cmds.begin() + 4),
              (std::vector<std::string>{"record", "record_lp", "record_m", "ir_state"}));
    EXPECT_EQ(requests("record_lp").at(0), requests("record").at(0));
    EXPECT_EQ(requests("record_m").at(0), requests("record").at(0));
    // The long-press record carries its flag.
    EXPECT_EQ(vr::config_image(id_).at(28 + 12), 1);

    vr::clear_trace();
    // An unknown key name fails in the lookup with -8, before a command is built.
    EXPECT_EQ(vy_set_record_lp("no such key", DONT_WAIT), -8);
    EXPECT_TRUE(vr::commands().empty());
}

// The scheduled press lets the waiting call end with one stored record, 28 + 16 = 44 bytes. When
// the command is refused, the list holds "record_t" alone: no polling follows.
TEST_F(Fw4Test, ToggleRecordWaitsForThePress)
{
    open_fw("4.6.0");
    vr::set_autopress(id_, 300);
    EXPECT_EQ(vy_record_toggle(5), 0);
    EXPECT_EQ(vr::commands().at(0), "record_t");
    EXPECT_EQ(vr::config_image(id_).size(), 44u);

    vr::clear_trace();
    vr::fault(vr::Fault::Status, 255);
    EXPECT_EQ(vy_record_toggle(5), -1);
    EXPECT_EQ(vr::commands(), std::vector<std::string>{"record_t"});
}

// An interface type other than MORVANE is accepted as a no-op: it returns 0 and sends nothing. For
// MORVANE the receiver's own stream flag is checked after both switches, so a well-formed request
// without effect would also fail.
TEST_F(Fw4Test, SecondaryInterfaceSwitch)
{
    open_fw("4.6.0");
    EXPECT_EQ(vy_usb_iface_en(usb_iface_type(1), 1), 0);
    EXPECT_TRUE(vr::commands().empty());

    EXPECT_EQ(vy_usb_iface_en(MORVANE, 1), 0);
    EXPECT_EQ(requests("usb_if").at(0), (Bytes{1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(vr::ir_stream(id_));
    EXPECT_EQ(vy_usb_iface_en(MORVANE, 0), 0);
    EXPECT_FALSE(vr::ir_stream(id_));

    vr::fault(vr::Fault::Status, 255);
    capture();
    EXPECT_EQ(vy_usb_iface_en(MORVANE, 1), -1);
    EXPECT_LOG(log(), "[E]", "error enaling interface\n");
}

// Setting and querying share the command name "debug_pipe", so index 0 is the set request and the
// queries are at 1 and 2. A query starts with a zero byte and then carries the pipe number, low
// byte first.
TEST_F(Fw4Test, DebugPipeQueryNamesThePipeFrom41)
{
    open_fw("4.1.0");
    ASSERT_EQ(vy_set_debug_pipe(5, 1), 0);
    EXPECT_EQ(vy_get_debug_pipe(5), 1);
    EXPECT_EQ(vy_get_debug_pipe(6), 0);
    const std::vector<Bytes> q = requests("debug_pipe");
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(Bytes(q[1].begin(), q[1].begin() + 9), (Bytes{0, 5, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Bytes(q[2].begin(), q[2].begin() + 9), (Bytes{0, 6, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(vy_get_debug_pipe(33), -12); // the receiver refuses pipes above 32
}

// The hash comes back as an int, with -1 for failure. 0x1234ABCD stays positive as an int, so the
// two results can't be confused here.
TEST_F(Fw4Test, LastHashIsTheLastSignalSeen)
{
    open_fw("4.5.0");
    vr::press(id_, 0x1234ABCD);
    EXPECT_EQ(vy_last_hash(), 0x1234ABCD);
    EXPECT_EQ(requests("irhist").at(0).size(), 20u);
    vr::fault(vr::Fault::Status, 255);
    capture();
    EXPECT_EQ(vy_last_hash(), -1);
    EXPECT_LOG(log(), "[E]", "couldn't get previous ir info\n");
}

// Branch and dirty texts arrive together in one "versionx" reply and are kept by the library. The
// returned pointers refer to that kept storage, so a text obtained earlier changes when the other
// function is called.
TEST_F(Fw4Test, BuildTextsAreRefreshedByEitherVersionxCall)
{
    open_fw("4.5.0");
    vr::set_build_texts(id_, "feature-ir", "dirty");
    const char *branch = vy_fw_branch();
    ASSERT_NE(branch, nullptr);
    EXPECT_STREQ(branch, "feature-ir");

    // Thirteen characters fill the field unterminated: twelve are kept.
    vr::set_build_texts(id_, "release-4.5.x", "clean-and-ok!");
    const char *dirty = vy_fw_dirty();
    ASSERT_NE(dirty, nullptr);
    EXPECT_STREQ(dirty, "clean-and-ok");
    EXPECT_STREQ(branch, "release-4.5."); // refreshed by the dirty call
    EXPECT_EQ(count_of("versionx"), 2u);
    EXPECT_EQ(requests("versionx").at(0).size(), 52u);

    // The configuration text comes from "getversion", a separate command with a 20-byte payload,
    // and is therefore no part of the "versionx" refresh.
    const char *type = vy_fw_config();
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type, "release");
    EXPECT_EQ(requests("getversion").at(0).size(), 20u);

    // A failed refresh returns null but must leave the kept texts alone, because callers may still
    // hold pointers to them.
    vr::fault(vr::Fault::Status, 255);
    EXPECT_EQ(vy_fw_branch(), nullptr);
    EXPECT_STREQ(branch, "release-4.5.");
    EXPECT_STREQ(dirty, "clean-and-ok");
}

// Reads until vy_log returns 0 and joins the pieces. The text has 10 lines of 18 characters and 2
// of 19, 218 in all, so one piece of 52 can't hold it and the joins between pieces are tested too.
TEST_F(Fw4Test, LogIsReadIn52CharacterPiecesFrom45)
{
    open_fw("4.5.0");
    std::string text;
    for (int i = 0; i < 12; i++)
        text += "line " + std::to_string(i) + " of the log\n";
    vr::append_log(id_, text);
    std::string got;
    char buf[65];
    int n;
    std::vector<int> sizes;
    while ((n = vy_log(buf)) > 0) {
        // The returned length must match the terminator's place, or appending buf as a string
        // would lose or add characters.
        EXPECT_EQ(strlen(buf), size_t(n));
        sizes.push_back(n);
        got += buf;
    }
    EXPECT_EQ(n, 0);
    EXPECT_EQ(got, text);
    ASSERT_GE(sizes.size(), 2u);
    EXPECT_EQ(sizes[0], 52);
    for (const Bytes &p : requests("dmesg_wib"))
        EXPECT_EQ(p, Bytes(52, 0));

    vr::fault(vr::Fault::Status, 255);
    EXPECT_EQ(vy_log(buf), -1);
    EXPECT_EQ(vy_log(nullptr), -1);
}

} // namespace
