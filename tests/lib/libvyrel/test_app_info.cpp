// Application-information header: layouts, printed summary, device copy.
#include <string.h>

#include <algorithm>

#include "app_info.h"
#include "driver_test.h"

namespace {

// Every byte is zeroed first, so each text copied in ends in NUL and fields not set here read as
// 0. Tests take a copy and alter just the fields they are about, so a change here moves the
// expected texts in the summary tests.
app_info_v2_t sample_v2()
{
    app_info_v2_t h;
    memset(&h, 0, sizeof h);
    h.signature = wib::APP_INFO_SIGNATURE;
    h.header_version = 2;
    h.header_size = 256;
    h.app_crc = 0xDEADBEEF;
    h.app_size = 0x2B00;
    h.app_major_version = 4;
    h.app_minor_version = 9;
    h.app_patch_version = 8;
    h.app_scm_hash = 0xabc123;
    strcpy(h.app_name, "Vyrel 2.0 [frint1]");
    strcpy(h.app_type, "release");
    strcpy(h.build_machine, "builder");
    strcpy(h.build_arch, "arm");
    strcpy(h.build_branch, "main");
    h.encrypted = 1;
    h.boot_flag = APP_INFO_BOOT_OK;
    // 31 days after the epoch, 2,678,400 seconds, which the summaries must print as Feb 01 00:00
    // 1970.
    h.build_timestamp = 86400 * 31;
    h.update_timestamp = 7;
    h.tested = 0xFF;
    return h;
}

// One row of the summary test: three raw header bytes, then the words the printed lines must show
// for them.
struct Flags {
    uint8_t boot_flag, encrypted, tested;
    const char *flag, *enc, *tested_text;
};

class Summary : public DeviceTest, public ::testing::WithParamInterface<Flags> {};

TEST_P(Summary, PrintsTheLinesInOrder)
{
    const Flags &f = GetParam();
    app_info_v2_t h = sample_v2();
    h.boot_flag = f.boot_flag;
    h.encrypted = f.encrypted;
    h.tested = f.tested;
    capture();
    print_info_v2(&h);
    const std::string &text = log();
    const std::string lines[] = {
        "Project: Vyrel 2.0 [frint1]\n",
        "Project Build: release\n",
        "Compiled: Feb 01 00:00 1970 on builder arm\n",
        "Header Version: 2\n",
        "Application CRC: 0xDEADBEEF\n",
        "Application Size: 0x2B00\n",
        "Application Version: 4.9.8 ::0xabc123:: (main)\n",
        std::string("Application Flag: ") + f.flag + "\n",
        std::string("Application Encrypted: ") + f.enc + "\n",
        std::string("Tested in Manufacturing: ") + f.tested_text + "\n",
    };
    // Searching from the previous hit enforces the order: a line that was printed too early is not
    // found again. The "): " in front ties the match to the end of the log prefix, so the text
    // must start the message.
    size_t at = 0;
    for (const std::string &line : lines) {
        size_t next = text.find("): " + line, at);
        ASSERT_NE(next, std::string::npos) << line << "\nin:\n" << text;
        // Steps back to the start of the log line to check its level. For the very first line
        // rfind gives npos, and adding 1 wraps to 0, the start of the text.
        EXPECT_EQ(text.compare(text.rfind("\n", next) + 1, 4, "[I] "), 0);
        at = next;
    }
}

// The manufacturing byte counts the other way round from the encrypted byte: 0xFF prints False and
// 0x00 prints True.
INSTANTIATE_TEST_SUITE_P(Flags, Summary,
                         ::testing::Values(Flags{0x55, 1, 0xFF, "Okay", "True", "False"},
                                           Flags{0x00, 0, 0x00, "Hold", "False", "True"}));

// Runs once, without a row, although the fixture takes parameters; GetParam must not be called
// here.
TEST_F(Summary, VersionOneHasSevenLinesAndBoundedTexts)
{
    app_info_v2_t v2 = sample_v2();
    app_info_v1_t h;
    // The leading 102 bytes of the version 2 sample fill the version 1 header. The fields the test
    // cares about are then overwritten.
    memcpy(&h, &v2, 102);
    h.header_version = 1;
    h.build_timestamp = 0;
    memset(h.app_name, 'N', sizeof h.app_name);   // no NUL in the field
    capture();
    print_info_v1(&h);
    const std::string &text = log();
    EXPECT_LOG(text, "[I]", "Project: " + std::string(30, 'N') + "\n");
    EXPECT_LOG(text, "[I]", "Compiled: Jan 01 00:00 1970 on builder arm\n");
    EXPECT_EQ(text.find("Application Flag"), std::string::npos);
    size_t lines = 0;
    // Counts log lines by their level tag. The at++ moves past each hit, or the search would find
    // the same one for ever. Seven is the ten lines of version 2 without the three flag lines.
    for (size_t at = 0; (at = text.find("[I] ", at)) != std::string::npos; at++)
        lines++;
    EXPECT_EQ(lines, 7u);
}

// Texts of a header, from an image or the receiver, are logged without
// their control bytes.
TEST_F(Summary, HeaderTextsArePrintable)
{
    app_info_v2_t h = sample_v2();
    strcpy(h.app_name, "Vy\x1b[2J");
    strcpy(h.app_type, "rel\a");
    strcpy(h.build_machine, "b\x1b");
    // The literal is split because a hex escape takes in every hex digit that follows: unsplit,
    // the 1 would become part of the escape.
    strcpy(h.build_arch, "\x9b""1m");
    memset(h.build_branch, '\r', sizeof h.build_branch);   // no NUL in the field
    capture();
    print_info_v2(&h);
    app_info_log_name_refusal("File\x1b", "Dev\a");
    const std::string &text = log();
    EXPECT_LOG(text, "[I]", "Project: Vy\\x1B[2J\n");
    EXPECT_LOG(text, "[I]", "Project Build: rel\\x07\n");
    EXPECT_LOG(text, "[I]", "Compiled: Feb 01 00:00 1970 on b\\x1B \\x9B1m\n");
    std::string branch;
    // Each carriage return grows to four characters, and the count stops at the field's size since
    // no NUL ends it.
    for (size_t i = 0; i < sizeof h.build_branch; i++)
        branch += "\\x0D";
    EXPECT_LOG(text, "[I]", "Application Version: 4.9.8 ::0xabc123:: (" + branch + ")\n");
    EXPECT_LOG(text, "[E]", "File\\x1B             Dev\\x07\n");
}

// Reads the header of a virtual receiver word by word. A test either lets the peeks reach the
// simulated flash or queues the answers itself with script_header, which must come after
// open_bootloader and before the read.
class DeviceHeader : public DriverTest {
protected:
    // Opens a generation-3 bootloader.
    void open_bootloader(const char *version, const char *sku = nullptr, bool has_app = true)
    {
        vr::Plug p;
        p.persona = "hid-bl";
        p.version = version;
        // A null sku keeps the default of the plug description.
        if (sku)
            p.sku = sku;
        p.has_app = has_app;
        id = vr::plug(p);
        ASSERT_EQ(open(), 1);
    }
    // The receiver answers the 64 peeks with these header bytes.
    static void script_header(const app_info_v2_t &h)
    {
        // The buffer is zeroed so that bytes the writer does not set are still defined. Answers
        // are queued in rising address order, four bytes each, so they fit only a reader that
        // peeks from the first word upwards.
        uint8_t bytes[APP_INFO_DEVICE_SIZE] = {0};
        wib::write_app_info_v2(bytes, h);
        for (size_t a = 0; a < sizeof bytes; a += 4)
            vr::script("peek", Bytes(bytes + a, bytes + a + 4));
    }

    int id = 0;
};

TEST_F(DeviceHeader, VersionTwoSkuIsSilent)
{
    open_bootloader("3.3.0", "Vyrel 2.0 [frint1]");
    app_info_device_t d = {APP_INFO_ADDR, {}, {}};
    capture();
    const char *sku = app_info_device_sku(&d);
    ASSERT_NE(sku, nullptr);
    EXPECT_STREQ(sku, "Vyrel 2.0 [frint1]");
    // A version 2 name is returned and nothing goes to standard output; the version 1 tests below
    // expect it printed as well.
    EXPECT_EQ(out(), "");
    auto names = vr::commands();
    EXPECT_EQ(std::count(names.begin(), names.end(), "peek"), 64);
    // Compares the stored copy word by word with the flash, which also proves that the peeked
    // words were laid down little-endian and in order.
    for (uint32_t a = 0; a < APP_INFO_DEVICE_SIZE; a += 4)
        EXPECT_EQ(wib::get_le32(d.header + a), vr::flash_word(id, APP_INFO_ADDR + a)) << a;
}

TEST_F(DeviceHeader, VersionOneSkuIsPrinted)
{
    open_bootloader("3.2.0");   // its stage-2 header at 0x4000 is version 1
    app_info_device_t d = {APP_INFO_ADDR, {}, {}};
    capture();
    const char *sku = app_info_device_sku(&d);
    ASSERT_NE(sku, nullptr);
    EXPECT_EQ(out(), std::string(sku) + "\n");
}

TEST_F(DeviceHeader, VersionOneSkuIsPrintedPrintable)
{
    open_bootloader("3.3.0");
    app_info_v2_t h = sample_v2();
    // The bytes are laid out as version 2, and the version word alone sends them down the version
    // 1 path.
    h.header_version = 1;
    strcpy(h.app_name, "Vy\x1b[2J");
    script_header(h);
    app_info_device_t d = {APP_INFO_ADDR, {}, {}};
    capture();
    // The caller gets the raw name, so comparisons with an image still work; only the printed copy
    // is escaped.
    EXPECT_STREQ(app_info_device_sku(&d), "Vy\x1b[2J");
    EXPECT_EQ(out(), "Vy\\x1B[2J\n");
}

TEST_F(DeviceHeader, OtherVersionsAndBadSignaturesGiveNoSku)
{
    open_bootloader("3.3.0");
    app_info_v2_t h = sample_v2();
    // An unknown version gives no name, yet the copy in d stays: the word at offset 4 still holds
    // the 3.
    h.header_version = 3;
    script_header(h);
    app_info_device_t d = {APP_INFO_ADDR, {}, {}};
    EXPECT_EQ(app_info_device_sku(&d), nullptr);
    EXPECT_EQ(wib::get_le32(d.header + 4), 3u);
}

TEST_F(DeviceHeader, MissingApplicationIsNotAValidImage)
{
    open_bootloader("3.3.0", nullptr, false);
    app_info_device_t d = {APP_INFO_ADDR, {}, {}};
    capture();
    EXPECT_EQ(app_info_device_sku(&d), nullptr);
    EXPECT_LOG(log(), "[E]", "not a valid image");
}

// A failed word is asked once more; one that fails again leaves the
// header unknown, and the read stops there.
TEST_F(DeviceHeader, FailedPeekIsAskedOnceMore)
{
    open_bootloader("3.3.0");
    for (int failures : {1, 2}) {
        SCOPED_TRACE(failures);
        vr::clear_trace();
        // Nine peeks pass and the tenth, the word at offset 36, fails once or twice. The trace is
        // cleared in each round so that the counts below start at zero.
        vr::fault(vr::Fault::Status, 255, failures, 9);
        app_info_device_t d = {APP_INFO_ADDR, {}, {}};
        capture();
        const uint8_t *h = vy_get_header(&d);
        EXPECT_LOG(log(), "[E]", "invalid address you idiot");
        auto names = vr::commands();
        if (failures == 1) {
            EXPECT_EQ(h, d.header);
            EXPECT_EQ(app_info_last_read(), APP_INFO_READ_WHOLE);
            // 64 words and one repeat. The error is logged even though the repeat succeeds.
            EXPECT_EQ(std::count(names.begin(), names.end(), "peek"), 65);
            for (uint32_t a = 0; a < APP_INFO_DEVICE_SIZE; a += 4)
                ASSERT_EQ(wib::get_le32(d.header + a), vr::flash_word(id, APP_INFO_ADDR + a)) << a;
            continue;
        }
        EXPECT_EQ(h, nullptr);
        EXPECT_EQ(app_info_last_read(), APP_INFO_READ_PARTIAL);
        EXPECT_EQ(wib::get_le32(d.header), 0xBABECAFEu);
        // Words 0 to 8 were read, so the signature is kept, and everything from 9 * 4 = 36 on is
        // filled with 0xFF.
        for (uint32_t a = 36; a < APP_INFO_DEVICE_SIZE; a += 4)
            ASSERT_EQ(wib::get_le32(d.header + a), 0xFFFFFFFFu) << a;
        // Nine good peeks and two failed ones; no later word is asked for.
        EXPECT_EQ(std::count(names.begin(), names.end(), "peek"), 11);
    }
}

// A signature word that cannot be read is no header, not a partial one.
TEST_F(DeviceHeader, UnreadableSignatureIsNoHeader)
{
    open_bootloader("3.3.0");
    // Both tries of the first word go unanswered, hence two peeks and a result of NONE, where the
    // test above gets PARTIAL after a good signature.
    vr::fault(vr::Fault::NoReply, 0, 2);
    app_info_device_t d = {APP_INFO_ADDR, {}, {}};
    EXPECT_EQ(app_info_device_sku(&d), nullptr);
    EXPECT_EQ(app_info_last_read(), APP_INFO_READ_NONE);
    const auto names = vr::commands();
    EXPECT_EQ(std::count(names.begin(), names.end(), "peek"), 2);
}

TEST_F(DeviceHeader, UnterminatedNameIsCutAtItsField)
{
    const char name[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";   // 30 characters
    open_bootloader("3.3.0");
    app_info_v2_t h = sample_v2();
    // Copies exactly 30 bytes, so the field has no terminator. The library has to end the string
    // itself, or the comparison would run on into the next field.
    memcpy(h.app_name, name, 30);
    script_header(h);
    app_info_device_t d = {APP_INFO_ADDR, {}, {}};
    const char *sku = app_info_device_sku(&d);
    ASSERT_NE(sku, nullptr);
    EXPECT_STREQ(sku, name);
}

}  // namespace
