/*
 * Checks the two key translators, v1 and v2, in both directions: from a character or word to the
 * codes to send, and from a memory image to the printed list of recorded keys. The table tests
 * come first because the expected lookups and dumps rest on the row order they pin down. Lookups
 * and dumps run inside a helper that collects what they print, so texts are compared whole or
 * searched for a part. Memory images come from the fixture builders and are then cut short or
 * given a false record count to try the bounds.
 */
#include "config_images.h"
#include "translate_v1.h"
#include "translate_v2.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using fixtures::Bytes;

namespace {

// Both translators print this same text on standard output when a key is not found, while the
// error line goes to standard error. It is compared byte for byte, so a change of wording or
// spacing in either translator has to be made here too.
const char *const kUsage = "usage:\n vyrel record 'word'Available Options:\t\n"
                           "  escape, return, enter, escape, backspace, delete, \n"
                           "  tab, space, F[1-12], printscreen, scroll, pause, \n"
                           "  insert, home, pageup, pagedown, end, right, left, \n"
                           "  down, up, wake, media keys:\n"
                           "  eject, vol_up, vol_down, mute, play/pause, stop, \n"
                           "  fastforward, rewind\n";

// Standard output and standard error of one call.
struct Captured {
    std::string out, err;
};

// Runs `f` with both streams redirected and returns what it printed. The result of `f` is dropped,
// so a caller that needs a return code assigns it inside a lambda that captures by reference.
// Calls must not be nested, as gtest allows one capture of a stream at a time.
template <class F>
Captured capture(F f)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    f();
    Captured c;
    c.err = testing::internal::GetCapturedStderr();
    c.out = testing::internal::GetCapturedStdout();
    return c;
}

// --- Tables ---------------------------------------------------------------

TEST(KeyTables, CharacterRowsInOrder)
{
    // The position in this string is the row number in the table. K, k, the space and ~ have no
    // row, which is why the lookups below expect them to fail.
    const std::string chars = "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJLMNOPQRSTUVWXYZ"
                              "abcdefghijlmnopqrstuvwxyz[\\]^_`{|}";
    // Guards the literal itself: 91 characters fill rows 0 to 90, and the word rows start at 91.
    ASSERT_EQ(chars.size(), 91u);
    // The characters that need shift on a US keyboard; 0x02 is the left shift bit of the modifier
    // byte.
    const std::string shifted = "!\"#$%&()*+:<>?@^_{|}ABCDEFGHIJLMNOPQRSTUVWXYZ";
    for (size_t i = 0; i < chars.size(); i++) {
        const auto &row = keys_v1::key_table_p[i];
        EXPECT_STREQ(row.opt, "-") << i;
        EXPECT_EQ(row.ascii, static_cast<uint8_t>(chars[i])) << i;
        bool shift = shifted.find(chars[i]) != std::string::npos;
        EXPECT_EQ(row.key_mod, shift ? 0x02 : 0x00) << chars[i];
        // Both cases of a letter share one usage and differ by the modifier alone: 'C' and 'c'
        // both give 0x04 + 2 = 0x06.
        char lower = static_cast<char>(tolower(chars[i]));
        if (isalpha(chars[i])) {
            EXPECT_EQ(row.usb_hid, 0x04 + (lower - 'a')) << chars[i];
        }
        // Zero is left out because its usage follows that of 9 instead of preceding that of 1: '1'
        // to '9' are 0x1E to 0x26 and '0' is 0x27. TellingRows checks it.
        if (chars[i] >= '1' && chars[i] <= '9') {
            EXPECT_EQ(row.usb_hid, 0x1E + (chars[i] - '1')) << chars[i];
        }
    }
}

struct TellingRow {
    int row;
    char c;
    uint8_t mod, key;
};

// Spot checks with literal codes for rows the formulas above do not reach, mostly punctuation,
// plus '0'. The row numbers also catch a row inserted or dropped in the middle of the table.
TEST(KeyTables, TellingRows)
{
    const TellingRow rows[] = {{0, '!', 0x02, 0x1E}, {6, '\'', 0x00, 0x34}, {15, '0', 0x00, 0x27},
                               {31, '@', 0x02, 0x1F}, {83, '\\', 0x00, 0x31}, {89, '|', 0x02, 0x31},
                               {82, '[', 0x00, 0x2F}, {87, '`', 0x00, 0x35}, {90, '}', 0x02, 0x30}};
    for (const auto &t : rows) {
        const auto &r = keys_v1::key_table_p[t.row];
        EXPECT_EQ(r.ascii, static_cast<uint8_t>(t.c)) << t.row;
        EXPECT_EQ(r.key_mod, t.mod) << t.row;
        EXPECT_EQ(r.usb_hid, t.key) << t.row;
    }
}

TEST(KeyTables, SharedRowsAgreeAndWordRowsCarryZero)
{
    // Rows 0 to 124 are common to both tables; after "wake" at 124 they may differ. In v2 the
    // shared rows all carry report 1.
    for (int i = 0; i < 125; i++) {
        const auto &a = keys_v1::key_table_p[i];
        const auto &b = keys_v2::key_table_p[i];
        EXPECT_STREQ(a.opt, b.opt) << i;
        EXPECT_EQ(a.ascii, b.ascii) << i;
        EXPECT_EQ(a.key_mod, b.key_mod) << i;
        EXPECT_EQ(a.usb_hid, b.usb_hid) << i;
        EXPECT_EQ(b.report_id, 1) << i;
    }
    // Word rows hold the character '0' as a filler, so a search by character has to meet the real
    // '0' at row 15 first. The lookup of '0' below expects 0x27, that row's usage.
    for (int i = 91; i < 137; i++)
        EXPECT_EQ(keys_v1::key_table_p[i].ascii, '0') << i;
    for (int i = 91; i < 155; i++)
        EXPECT_EQ(keys_v2::key_table_p[i].ascii, '0') << i;
    // Pins the first word row, the last shared row and the last row checked in each table.
    EXPECT_STREQ(keys_v1::key_table_p[91].opt, "return");
    EXPECT_STREQ(keys_v1::key_table_p[124].opt, "wake");
    EXPECT_STREQ(keys_v1::key_table_p[136].opt, "browser_back");
    EXPECT_STREQ(keys_v2::key_table_p[154].opt, "MOVIESEL1");
}

// --- Lookups --------------------------------------------------------------

struct V1Lookup {
    const char *word; // null: look up `c`
    int c;
    int result, usage, mod;
};

TEST(TranslateV1, Lookups)
{
    // A missing character gives 0 but a missing word gives -22. Words match by exact case, so
    // "Vol_up" fails. "-" succeeds because it is the word stored in the character rows: the first
    // of them is row 0, '!', hence 0x1E with 0x02.
    const V1Lookup cases[] = {
        {nullptr, 'A', 1, 0x04, 0x02},  {nullptr, 'a', 1, 0x04, 0x00},
        {nullptr, '0', 1, 0x27, 0x00},  {nullptr, '|', 1, 0x31, 0x02},
        {nullptr, 'k', 0, 0, 0},        {nullptr, 'K', 0, 0, 0},
        {nullptr, '~', 0, 0, 0},        {nullptr, ' ', 0, 0, 0},
        {"vol_up", 0, 1, 0x66, 0xE9},   {"-", 0, 1, 0x1E, 0x02},
        {"F5", 0, 1, 0x3E, 0x00},       {"suspend", 0, 1, 0x67, 0x01},
        {"browser_back", 0, 1, 0x68, 0x80}, {"rewind", 0, 1, 0x66, 0xB4},
        {"menu_pick", 0, -22, 0, 0},    {"MOVIESEL1", 0, -22, 0, 0},
        {"Vol_up", 0, -22, 0, 0},       {"", 0, -22, 0, 0},
    };
    for (const auto &t : cases) {
        // Starts from values no case expects, so a failed lookup passes only if it writes zeros to
        // both places itself.
        int report[2] = {-5, -5};
        int rc = 0;
        capture([&] { rc = t.word ? translate_word_v1(t.word, report) : translate_v1(t.c, report); });
        std::string what = t.word ? t.word : std::string(1, static_cast<char>(t.c));
        EXPECT_EQ(rc, t.result) << what;
        EXPECT_EQ(report[0], t.usage) << what;
        EXPECT_EQ(report[1], t.mod) << what;
    }
}

TEST(TranslateV1, MissingKeyTexts)
{
    int report[2];
    Captured c = capture([&] { translate_v1('k', report); });
    EXPECT_EQ(c.err, "Not a valid keyboard key\n\n");
    EXPECT_EQ(c.out, kUsage);
    c = capture([&] { translate_word_v1("nope", report); });
    EXPECT_EQ(c.err, "Not a valid word: nope\n\n");
    EXPECT_EQ(c.out, kUsage);
}

struct V2Lookup {
    const char *word;
    int c;
    int result;
    // The expected record, as report, modifier and key. For report 2 the last two are the low and
    // high byte of one usage: {2, 0xB8, 0x01} stands for 0x01B8.
    record_t r;
};

TEST(TranslateV2, Lookups)
{
    // Unlike v1, a missing character gives -22 here, the same as a missing word.
    const V2Lookup cases[] = {
        {nullptr, 'A', 1, {1, 0x02, 0x04}},       {nullptr, '!', 1, {1, 0x02, 0x1E}},
        {nullptr, 'k', -22, {0, 0, 0}},           {nullptr, 'K', -22, {0, 0, 0}},
        {nullptr, '~', -22, {0, 0, 0}},           {"-", 0, 1, {1, 0x02, 0x1E}},
        {"vol_up", 0, 1, {2, 0xE9, 0x00}},        {"MOVIESEL1", 0, 1, {2, 0xB8, 0x01}},
        {"browser_back", 0, 1, {4, 0x80, 0x00}},  {"browser_home", 0, 1, {4, 0x20, 0x00}},
        {"media_home", 0, 1, {2, 0x23, 0x02}},    {"suspend", 0, 1, {3, 0x01, 0x00}},
        {"menu_down", 0, 1, {2, 0x43, 0x00}},     {"wake", 0, 1, {1, 0x00, 0xFF}},
        {"fastforward", 0, -22, {0, 0, 0}},
    };
    for (const auto &t : cases) {
        record_t r{9, 9, 9};
        int rc = 0;
        capture([&] { rc = t.word ? translate_word_v2(t.word, &r) : translate_v2(t.c, &r); });
        std::string what = t.word ? t.word : std::string(1, static_cast<char>(t.c));
        EXPECT_EQ(rc, t.result) << what;
        EXPECT_EQ(r.report_id, t.r.report_id) << what;
        EXPECT_EQ(r.modifier, t.r.modifier) << what;
        EXPECT_EQ(r.key, t.r.key) << what;
    }
}

TEST(TranslateV2, MissingKeyTexts)
{
    record_t r;
    Captured c = capture([&] { translate_v2('~', &r); });
    // A search from position 0 that must also match at 0 is a test for the beginning of the text.
    // What stands between the parentheses is left open, so the test does not depend on it.
    EXPECT_EQ(c.err.rfind("[E] lib/libvyrel/translate_v2.cpp translate_v2(", 0), 0u) << c.err;
    EXPECT_NE(c.err.find("): not a valid keyboard key: ~\n"), std::string::npos) << c.err;
    EXPECT_EQ(c.out, kUsage);
    c = capture([&] { translate_word_v2("nope", &r); });
    EXPECT_NE(c.err.find("translate_word_v2("), std::string::npos) << c.err;
    EXPECT_NE(c.err.find("): not a valid keyboard key: nope\n"), std::string::npos) << c.err;
    EXPECT_EQ(c.out, kUsage);
}

// --- Dumps ----------------------------------------------------------------

const char *const kV1Head = "\nRecorded Keys:\nIndex  hash        key\n-----  ---------   ---\n";
const char *const kV2Head = "\nRecorded Keys:\nIndex  hash       IK   ID  key\n"
                            "-----  --------   ---  --  ------------\n";

TEST(DumpV1, NoKeys)
{
    // An image without records gives this one line and no heading, whereas the v2 dump prints its
    // heading alone.
    Bytes mem = fixtures::make_v1({});
    EXPECT_EQ(capture([&] { translate_mem_v1(mem.data(), mem.size()); }).out, "No Keys Found\n");
}

TEST(DumpV1, NamesModifiersAndFallbacks)
{
    // Each record is hash, modifier, key. In the third, 0x03 is left ctrl (0x01) plus left shift
    // (0x02), and usage 0x04 prints as 'A' because the capital's row comes before that of 'a'.
    Bytes mem = fixtures::make_v1({
        {0x12345678, 0x02, 0x04}, // "A"
        {0xAB, 0xE9, 0x66},       // vol_up
        {0xC0FFEE, 0x03, 0x04},   // no row: modifier names, then the usage's character
        {0x1, 0x02, 0x1E},        // row 0 ("!") takes the fallback
        {0x2, 0x00, 0x28},        // return
        {0x3, 0x40, 0x99},        // no row, no usage: row 0's character
    });
    // The v1 hash is printed in hex without leading zeros, so the columns shift with its length.
    std::string expected = std::string(kV1Head) +
                           "    0  12345678    A\n"
                           "    1  AB    vol_up\n"
                           "    2  C0FFEE    left_ctrl+left_shift A\n"
                           "    3  1    left_shift !\n"
                           "    4  2    return\n"
                           "    5  3    right_alt !\n";
    EXPECT_EQ(capture([&] { translate_mem_v1(mem.data(), mem.size()); }).out, expected);
}

TEST(DumpV1, PartialLastRecordIsNotRead)
{
    Bytes mem = fixtures::make_v1({{0x10, 0x00, 0x04}, {0x20, 0x00, 0x05}});
    // One missing byte drops the whole second record; the first is still printed.
    Bytes cut(mem.begin(), mem.end() - 1); // the second record lacks its key byte
    std::string out = capture([&] { translate_mem_v1(cut.data(), cut.size()); }).out;
    EXPECT_EQ(out, std::string(kV1Head) + "    0  10    a\n");
}

TEST(DumpV2, ReportsNamesAndUsages)
{
    // The fifth value, where given, is the IK column; records without it show 130. Usage bytes
    // join low byte first, so 0x34, 0x12 prints as 0x1234. The last record shows that a hash of
    // all ones is listed like any other.
    Bytes img = fixtures::make_v2({
        {0x00000001, 1, 0x00, 0x04},             // a
        {0x0000ABCD, 2, 0x23, 0x02, 5},          // media_home, IK 5
        {0x00000003, 2, 0x99, 0x00},             // no name: the usage
        {0x00000004, 2, 0x34, 0x12},             // no name, 16-bit usage
        {0x00000005, 2, 0xB8, 0x01},             // first report-2 row with 0xB8: eject
        {0x00000006, 4, 0x80, 0x00},             // browser_back
        {0x00000007, 3, 0x01, 0x00},             // suspend
        {0x00000008, 1, 0x03, 0x04},             // no row: modifier names, character
        {0x00000009, 1, 0x02, 0x1E},             // row 0 takes the fallback
        {0x0000000A, 3, 0x02, 0x00, 1000},       // report 3 without a row; usage 0 is first in a word row
        {0xFFFFFFFF, 1, 0x00, 0x28},             // return
    });
    // Here the hash is padded to eight digits and IK to three, but a longer IK such as 1000 is
    // printed in full and pushes the line to the right.
    std::string expected = std::string(kV2Head) +
                           "    0  00000001   130  01  a\n"
                           "    1  0000ABCD   005  02  media_home\n"
                           "    2  00000003   130  02  0x99\n"
                           "    3  00000004   130  02  0x1234\n"
                           "    4  00000005   130  02  eject\n"
                           "    5  00000006   130  04  browser_back\n"
                           "    6  00000007   130  03  suspend\n"
                           "    7  00000008   130  01  left_ctrl+left_shiftA \n"
                           "    8  00000009   130  01  left_shift! \n"
                           "    9  0000000A   1000  03  left_shift0 \n"
                           "   10  FFFFFFFF   130  01  return\n";
    EXPECT_EQ(capture([&] { translate_mem_v2(img.data(), img.size()); }).out, expected);
}

TEST(DumpV2, HeaderClaimingMoreRecordsStopsAtTheBuffer)
{
    // The header claims 1000 records while the buffer holds two, so the dump has to stop by the
    // buffer's length and not by the count.
    Bytes img = fixtures::v2_claiming(fixtures::make_v2({{0x1, 1, 0x00, 0x04}, {0x2, 1, 0x00, 0x05}}), 1000);
    // An exact-size copy, so a read past the end shows under the sanitizer.
    std::vector<uint8_t> exact(img);
    std::string out = capture([&] { translate_mem_v2(exact.data(), exact.size()); }).out;
    EXPECT_EQ(out, std::string(kV2Head) + "    0  00000001   130  01  a\n    1  00000002   130  01  b\n");
    // A tail that is not a whole record is left out.
    exact.resize(exact.size() - 1);
    // With one byte gone, the second record is no longer whole and only index 0 remains.
    out = capture([&] { translate_mem_v2(exact.data(), exact.size()); }).out;
    EXPECT_EQ(out, std::string(kV2Head) + "    0  00000001   130  01  a\n");
}

TEST(DumpV2, ShortBufferPrintsTheHeadingOnly)
{
    Bytes img = fixtures::make_v2({});
    // The lengths include an empty buffer and pairs on either side of 16 and 28 bytes; none may
    // yield a record line.
    for (size_t len : {size_t(0), size_t(15), size_t(16), size_t(27), size_t(28)})
        EXPECT_EQ(capture([&] { translate_mem_v2(img.data(), len); }).out, kV2Head) << len;
}

} // namespace
