// Firmware 0.x to 3.x over libusb: tables, vendor requests, settings,
// waits and the configuration memory, against the virtual receiver.
#include <libusb.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <set>
#include <thread>

#include "config_images.h"
#include "determine_iface.h"
#include "firmware/firmware.h"
#include "file_bytes.h"
#include "temp_dir.h"
#include "usb_test.h"
#include "watched_calls.h"

namespace {

using fixtures::make_v1;

// ---- Tables --------------------------------------------------------------

// Numbers (from 1) of the filled operations of a table.
std::set<int> filled(const vy_iface_t *t)
{
    // Reads the table as a plain array of pointers. This holds only while each member before dev
    // has the size of a pointer, because the count is the offset of dev divided by that size.
    std::set<int> out;
    const size_t members = offsetof(vy_iface_t, dev) / sizeof(void *);
    for (size_t i = 0; i < members; i++) {
        void *fn = nullptr;
        // Copying the bytes avoids reading a function pointer through a pointer of another type.
        // Null slots are skipped, and the slot at index 0 counts as number 1.
        memcpy(&fn, reinterpret_cast<const char *>(t) + i * sizeof(void *), sizeof fn);
        if (fn)
            out.insert(int(i) + 1);
    }
    return out;
}

std::set<int> span(int from, int to)
{
    std::set<int> s;
    for (int i = from; i <= to; i++)
        s.insert(i);
    return s;
}

// Takes a by value, so the sets below can build on one another without changing the earlier one.
std::set<int> join(std::set<int> a, const std::set<int> &b)
{
    a.insert(b.begin(), b.end());
    return a;
}

// Each set is the one before it plus a few numbers, so the order of these lines matters: they are
// initialised from top to bottom and FW20 copies FW1. FW1 has 10 + 9 + 8 = 27 numbers. A member
// inserted early in the table shifts the later numbers, and these sets must then shift with it.
const std::set<int> FW1 = join(join({3, 4, 5, 6, 8, 9, 31, 38, 39, 64}, span(10, 18)), span(22, 29));
const std::set<int> FW20 = join(FW1, {33});
const std::set<int> FW21 = join(FW20, {19, 20});
const std::set<int> FW30 = join(FW21, {34, 35, 36});
const std::set<int> FW39 = join(FW30, {43});

struct TableRow {
    int state, major, minor;
    const std::set<int> *members;
};

void PrintTo(const TableRow &r, std::ostream *os)
{
    *os << (r.state == 1 ? "bootloader " : "firmware ") << r.major << "." << r.minor;
}

class UsbTables : public ::testing::TestWithParam<TableRow> {};

TEST_P(UsbTables, MembersOfTheGeneration)
{
    const TableRow &r = GetParam();
    set_loglevel(0);
    vy_iface_t *t = determine_iface(r.state, r.major, r.minor);
    // Must be fatal: filled() reads through the pointer without a check. The table is allocated
    // for the caller, which is why the test frees it.
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(filled(t), *r.members);
    free(t);
}

// The two bootloader sets differ only in number 36, which 1.4 lacks and 2.0 and 2.9 have.
const std::set<int> BL1 = {2, 3, 32, 38, 39, 65};
const std::set<int> BL2 = {2, 3, 32, 36, 38, 39, 65};

// The choice of table is not a plain "this version or later" test. 2.1 and 2.6 have 19 and 20, but
// 2.7 and 255.1 do not; 3.5 has 43, but 3.7 does not. The rows pin these exceptions, so a
// simplified comparison in determine_iface fails here.
INSTANTIATE_TEST_SUITE_P(
    Generations, UsbTables,
    ::testing::Values(TableRow{2, 0, 3, &FW1}, TableRow{2, 1, 0, &FW1}, TableRow{2, 1, 9, &FW1},
                      TableRow{2, 2, 0, &FW20}, TableRow{2, 2, 7, &FW20},
                      TableRow{2, 255, 1, &FW20}, TableRow{2, 2, 1, &FW21},
                      TableRow{2, 2, 6, &FW21}, TableRow{2, 3, 0, &FW30},
                      TableRow{2, 3, 2, &FW30}, TableRow{2, 3, 7, &FW30},
                      TableRow{2, 3, 9, &FW39}, TableRow{2, 3, 5, &FW39},
                      TableRow{2, 3, 12, &FW39}, TableRow{1, 1, 4, &BL1},
                      TableRow{1, 2, 0, &BL2}, TableRow{1, 2, 9, &BL2}));

// ---- Requests --------------------------------------------------------------

class FwUsb : public UsbDriverTest {};

TEST_F(FwUsb, StateOfFirmwareOneNeedsNoRequest)
{
    open_usb("usb-fw", "1.2");
    EXPECT_EQ(vy_get_state(), 0);
    EXPECT_TRUE(requests().empty());
    vy_close_device();
    // Installs the table of firmware 1 with a null pointer where a transport would go. The state
    // must still be 0, so the operation may not touch the transport.
    vy_seam_install(vy_fw_ver1_init(), nullptr, 2);
    EXPECT_EQ(vy_get_state(), 0) << "no transport needed";
}

TEST_F(FwUsb, StateOfFirmwareTwoIsRead)
{
    const int id = open_usb("usb-fw", "2.3");
    EXPECT_EQ(vy_set_record_api(0, 0x02, 0x04, DONT_WAIT), 0);
    EXPECT_EQ(vy_get_state(), 1);
    EXPECT_EQ(vr::usb_state(id), 1);
    EXPECT_EQ(vy_clear_state(), 0);
    EXPECT_EQ(vr::usb_state(id), 0);
    // A request is written as type/number, value, index and length. Recording puts the key in the
    // value and the modifier in the index. The state is read with C0/05 and cleared with C0/06, so
    // the three calls give exactly three requests.
    EXPECT_EQ(requests(), (std::vector<Request>{{"C0/01", 0x04, 0x02, 1}, {"C0/05", 1, 0, 1},
                                                 {"C0/06", 1, 0, 1}}));
}

// Record by triple: what goes on the wire for a consumer key.
struct RecordRow {
    // The version, modifier and key go in; value and index are what must appear in the request.
    // no_match says whether the call also logs that it found no translation, which does not make
    // it fail.
    const char *version;
    int modifier, key;
    uint16_t value, index;
    bool no_match;
};

void PrintTo(const RecordRow &r, std::ostream *os)
{
    *os << r.version << " key 0x" << std::hex << r.key << " mod 0x" << r.modifier;
}

class RecordApi : public UsbDriverTest, public ::testing::WithParamInterface<RecordRow> {};

// For key 0x66 newer firmware may get a translated pair instead of the caller's. On 2.1, modifier
// 0x224 with key 0x66 is sent as value 0x68 and index 0x80. On 1.2 the same call goes out
// unchanged, as it does on 3.11 when the key is 0x04.
TEST_P(RecordApi, ConsumerUsagesOfReportFour)
{
    const RecordRow &r = GetParam();
    open_usb("usb-fw", r.version);
    capture();
    EXPECT_EQ(vy_set_record_api(0, r.modifier, r.key, DONT_WAIT), 0);
    EXPECT_EQ(requests(), (std::vector<Request>{{"C0/01", r.value, r.index, 1}}));
    EXPECT_EQ(has_log(log(), "[E]", "no match for: 0x"), r.no_match) << log();
}

// The 0x300 row shows the fallback: the value still becomes 0x68, but the modifier is sent as it
// came, with an error in the log and a return code of 0. Modifier 0xE9 is left alone on 2.0 and
// gives no message.
INSTANTIATE_TEST_SUITE_P(
    Usages, RecordApi,
    ::testing::Values(RecordRow{"2.1", 0x224, 0x66, 0x68, 0x80, false},
                      RecordRow{"3.11", 0x1B8, 0x66, 0x68, 0x10, false},
                      RecordRow{"3.0", 0x223, 0x66, 0x68, 0x20, false},
                      RecordRow{"2.0", 0x300, 0x66, 0x68, 0x300, true},
                      RecordRow{"2.0", 0xE9, 0x66, 0x66, 0xE9, false},
                      RecordRow{"1.2", 0xE9, 0x66, 0x66, 0xE9, false},
                      RecordRow{"1.2", 0x224, 0x66, 0x66, 0x224, false},
                      RecordRow{"3.11", 0x224, 0x04, 0x04, 0x224, false}));

// The case of the name picks the modifier: "a" is key 0x04 with modifier 0, "A" is the same key
// with modifier 0x02. The length of 0 sets this path apart from vy_set_record_api, which asks for
// one byte. The list of two requests also proves that the refused names sent nothing.
TEST_F(FwUsb, RecordByNameSendsNoDataStageAndRefusesUnknownKeys)
{
    open_usb("usb-fw", "3.11");
    EXPECT_EQ(vy_set_record("a", DONT_WAIT), 0);
    EXPECT_EQ(vy_set_record("A", DONT_WAIT), 0);
    capture();
    EXPECT_EQ(vy_set_record("no-such-key", DONT_WAIT), -8);
    EXPECT_EQ(vy_delete_buttons("k"), -8);
    EXPECT_LOG(log(), "[E]", "Key does not exist\n");
    EXPECT_EQ(requests(), (std::vector<Request>{{"C0/01", 0x04, 0, 0}, {"C0/01", 0x04, 0x02, 0}}));
}

// The two record calls report the same failure differently: by name, the libusb code comes back as
// it is; by triple, it becomes -16. A caller that compares codes has to know which one it used.
// The fault is armed before each call.
TEST_F(FwUsb, RecordByNamePassesTheTransferCodeOn)
{
    open_usb("usb-fw", "3.11");
    vr::fault(vr::Fault::ControlFail, LIBUSB_ERROR_TIMEOUT);
    EXPECT_EQ(vy_set_record("a", DONT_WAIT), LIBUSB_ERROR_TIMEOUT);
    vr::fault(vr::Fault::ControlFail, LIBUSB_ERROR_TIMEOUT);
    EXPECT_EQ(vy_set_record_api(0, 0, 4, DONT_WAIT), -16);
}

// "A" matches only the record with modifier 0x02 and key 0x04, so the other record survives. A
// result of 1 means that nothing matched, which is neither success nor a negative error. Only the
// first request is compared, since the later calls send their own.
TEST_F(FwUsb, DeleteButtonByKeyName)
{
    const int id = open_usb("usb-fw", "3.11");
    store(id, make_v1({{0x11111111, 0x02, 0x04}, {0x22222222, 0, 0x05}}));
    EXPECT_EQ(vy_delete_buttons("A"), 0);
    EXPECT_EQ(vy_delete_buttons("A"), 1) << "gone already";
    EXPECT_EQ(vy_keys_recorded(), 1);
    EXPECT_EQ(requests()[0], (Request{"C0/04", 0x04, 0x02, 2}));
}

// ---- Settings ---------------------------------------------------------------

struct SettingRow {
    // One row drives a setter and its getter on a single settings byte. byte is the address in the
    // configuration memory, before is put there first, and after is what the whole byte must then
    // be, so neighbouring bits are checked too.
    const char *name;
    int (*set)(int);
    int (*get)(void);
    int value;
    uint8_t byte;
    uint8_t before, after; // after == before: refused, nothing written
    int rc;
};

void PrintTo(const SettingRow &r, std::ostream *os)
{
    *os << r.name << " " << r.value;
}

class Settings : public UsbDriverTest, public ::testing::WithParamInterface<SettingRow> {};

// A setter reads the byte, replaces its own bits, writes the byte back and sends an apply request.
// For sensitivity 2, 0x36 becomes 0x26: bits 4 and 5 go from 3 to 2 and the low bits stay.
TEST_P(Settings, ReadModifyWriteThenApply)
{
    const SettingRow &r = GetParam();
    const int id = open_usb("usb-fw", "3.11");
    vr::set_eeprom(id, r.byte, {r.before});
    // Empties the trace after the memory is prepared, so that the list below holds the setter's
    // traffic alone.
    vr::clear_trace();
    EXPECT_EQ(r.set(r.value), r.rc);
    EXPECT_EQ(vr::eeprom(id)[r.byte], r.after);
    if (r.rc < 0) {
        EXPECT_TRUE(requests().empty()) << "a refused value sends nothing";
        return;
    }
    // The write carries the address in the value and the new byte in the index. The apply request
    // must come last, after the byte is stored.
    EXPECT_EQ(requests(), (std::vector<Request>{{"C2/02", r.byte, 0, 1},
                                                 {"C2/03", r.byte, r.after, 1},
                                                 {"C2/07", 0, 0, 1}}));
    // The getter runs after the list is compared, so its own traffic stays out of it. Noise
    // cancelling reads back as one bit: setting 3 gives 3 & 1 = 1, and setting 2 gives 0.
    EXPECT_EQ(r.get(), r.value & (r.set == vy_set_noise_cancel ? 1 : 0xFF));
}

// Profiles and sequence modifiers are stored inverted: turning profiles on clears bit 5 (0xE0 to
// 0xC0), and turning the sequence setting on clears bit 4 (0x16 to 0x06). Noise cancelling takes 2
// and 3, which clear and set bit 6. The delay of -1 guards the lower bound.
INSTANTIATE_TEST_SUITE_P(
    Fields, Settings,
    ::testing::Values(
        SettingRow{"sensitivity", vy_set_sensitivity, vy_get_sensitivity, 2, 2, 0x36, 0x26, 0},
        SettingRow{"sensitivity", vy_set_sensitivity, vy_get_sensitivity, 3, 2, 0x86, 0xB6, 0},
        SettingRow{"sensitivity", vy_set_sensitivity, vy_get_sensitivity, 4, 2, 0x36, 0x36, -8},
        SettingRow{"delay", vy_set_interkey_delay, vy_get_interkey_delay, 7, 2, 0x36, 0x37, 0},
        SettingRow{"delay", vy_set_interkey_delay, vy_get_interkey_delay, 8, 2, 0x36, 0x36, -8},
        SettingRow{"delay", vy_set_interkey_delay, vy_get_interkey_delay, -1, 2, 0x36, 0x36, -8},
        SettingRow{"profiles", vy_set_builtin_profile_support, vy_get_builtin_profile_support, 1,
                   3, 0xE0, 0xC0, 0},
        SettingRow{"profiles", vy_set_builtin_profile_support, vy_get_builtin_profile_support, 0,
                   3, 0xC0, 0xE0, 0},
        SettingRow{"profiles", vy_set_builtin_profile_support, vy_get_builtin_profile_support, 2,
                   3, 0xC0, 0xC0, -8},
        SettingRow{"sequence", vy_set_sequence_modifiers, vy_get_sequence_modifiers, 1, 3, 0x16,
                   0x06, 0},
        SettingRow{"noise", vy_set_noise_cancel, vy_get_noise_cancel, 3, 3, 0x06, 0x46, 0},
        SettingRow{"noise", vy_set_noise_cancel, vy_get_noise_cancel, 2, 3, 0x46, 0x06, 0},
        SettingRow{"noise", vy_set_noise_cancel, vy_get_noise_cancel, 4, 3, 0x06, 0x06, -8}),
    [](const ::testing::TestParamInfo<SettingRow> &i) {
        // Several rows share a name and test names must be unique, so the index is added, as in
        // "sensitivity_0".
        return std::string(i.param.name) + "_" + std::to_string(i.index);
    });

TEST_F(FwUsb, RefusalTextsOfTheSetters)
{
    open_usb("usb-fw", "3.11");
    capture();
    vy_set_sensitivity(4);
    vy_set_interkey_delay(8);
    vy_set_sequence_modifiers(5);
    // Has to stay the last call: its message has no line end, and the check below compares it with
    // the very end of the log.
    vy_set_sleep_detect(2);
    const std::string &text = log();
    EXPECT_LOG(text, "[E]", "invalid sensitivity specified, range[0-3], def 3\n");
    EXPECT_LOG(text, "[E]", "invalid interkey delay, range[0-7], def 6\n");
    EXPECT_LOG(text, "[E]", "invalid value, should be 1 or 0\n");
    const std::string last = "invalid argument";
    EXPECT_EQ(text.substr(text.size() - last.size()), last) << "no line end: " << text;
}

TEST_F(FwUsb, SettingFailsWhenTheWriteFails)
{
    open_usb("usb-fw", "3.11");
    vr::fault(vr::Fault::Disconnect, 1); // the read goes through, the write does not
    capture();
    EXPECT_EQ(vy_set_sensitivity(1), -16);
    EXPECT_LOG(log(), "[E]", "failed to update settings\n");
    // The apply request must not follow a failed write, or the receiver would be told to take over
    // a setting that was never stored.
    EXPECT_EQ(count_of("C2/07"), 0u);
}

// Sleep detection is bit 7 of byte 3, so 0x06 becomes 0x86 and back. It reads and writes like the
// other settings but ends with C0/07 and value 1 instead of C2/07 and value 0, so it cannot share
// their apply step.
TEST_F(FwUsb, SleepDetectIsItsOwnTriple)
{
    const int id = open_usb("usb-fw", "2.0");
    vr::set_eeprom(id, 3, {0x06});
    vr::clear_trace();
    EXPECT_EQ(vy_set_sleep_detect(1), 0);
    EXPECT_EQ(requests(), (std::vector<Request>{{"C2/02", 3, 0, 1}, {"C2/03", 3, 0x86, 1},
                                                 {"C0/07", 1, 0, 1}}));
    EXPECT_EQ(vr::eeprom(id)[3], 0x86);
    EXPECT_EQ(vy_get_sleep_detect(), 1);
    EXPECT_EQ(vy_set_sleep_detect(0), 0);
    EXPECT_EQ(vr::eeprom(id)[3], 0x06);
    EXPECT_EQ(vy_get_sleep_detect(), 0);
}

// An operation that the table leaves empty gives -12 without any traffic. Two calls differ: the
// product type falls back to 2, and the SKU, being a string, is null. Callers must therefore test
// the SKU before they use it.
TEST_F(FwUsb, OperationsMissingFromOlderTables)
{
    open_usb("usb-fw", "1.2");
    EXPECT_EQ(vy_delete_index(0), -12);
    EXPECT_EQ(vy_get_builtin_profile_support(), -12);
    EXPECT_EQ(vy_set_sequence_modifiers(1), -12);
    EXPECT_EQ(vy_product_type(), 2) << "the ordinary product when missing";
    EXPECT_EQ(vy_get_sku(), nullptr);
    EXPECT_TRUE(requests().empty());
}

// The product type follows byte 3 of the memory, so changing that byte changes the answer on an
// open receiver; a value of 0 gives -1. The SKU comes from request 13: a scripted answer of 0
// changes the name, and a failed request gives null.
TEST_F(FwUsb, ProductTypeAndSku)
{
    const int id = open_usb("usb-kestle", "3.9");
    EXPECT_EQ(vy_product_type(), 3);
    vr::set_eeprom(id, 3, {0x06});
    EXPECT_EQ(vy_product_type(), 2);
    vr::set_eeprom(id, 3, {0x00});
    EXPECT_EQ(vy_product_type(), -1);
    EXPECT_STREQ(vy_get_sku(), "vyrel");
    vr::script_control(13, {0});
    EXPECT_STREQ(vy_get_sku(), "vyrel-te");
    vr::fault(vr::Fault::ControlFail);
    EXPECT_EQ(vy_get_sku(), nullptr);
}

// The first four bytes of the answer are the hash, lowest byte first: 78 56 34 12 gives
// 0x12345678. The return type is unsigned, so the error -16 arrives as 0xFFFFFFF0 and a caller has
// to compare with that value.
TEST_F(FwUsb, ScmHash)
{
    open_usb("usb-fw", "3.11");
    vr::script_control(12, {0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0});
    EXPECT_EQ(vy_fw_scm_hash(), 0x12345678u);
    vr::fault(vr::Fault::ControlFail);
    EXPECT_EQ(vy_fw_scm_hash(), uint32_t(-16));
}

TEST_F(FwUsb, FormatFailsOnlyWhenTheRequestFails)
{
    const int id = open_usb("usb-fw", "3.11");
    store(id, make_v1({{0x11111111, 0, 4}}));
    EXPECT_EQ(vy_format_config(), 0);
    EXPECT_EQ(vy_keys_recorded(), 0);
    EXPECT_EQ(vr::eeprom(id)[2], 0x36) << "settings kept";
    // Takes the first exchange because vy_keys_recorded, called in between, adds traffic of its
    // own.
    const vr::Exchange format = exchanges(vr::Exchange::Control)[0];
    EXPECT_EQ(format.name, "C0/03");
    vr::fault(vr::Fault::ControlFail);
    EXPECT_EQ(vy_format_config(), -16);
}

// ---- DFU ---------------------------------------------------------------------

TEST_F(FwUsb, DfuCountsALeavingReceiverAsSuccess)
{
    const int id = open_usb("usb-fw", "3.11");
    const uint64_t before = vr::now_us();
    // The receiver drops off the bus instead of answering, and that counts as success. The pause
    // is measured on the virtual clock, so the test does not really wait a second.
    EXPECT_EQ(vy_device_set_dfu(), 0);
    EXPECT_GE(vr::now_us() - before, 1000000u) << "2.x pauses a second";
    EXPECT_EQ(requests(), (std::vector<Request>{{"C2/05", 90, 0, 1}}));
    vy_close_device();
    // The change to the bootloader shows only after some virtual time has passed, so the clock is
    // moved on by two seconds before the persona is read.
    vr::advance_us(2000000);
    EXPECT_EQ(vr::persona(id), "usb-bl2");
}

// The reverse of the test above: a scripted answer with one byte means that the receiver is still
// there and did not switch. The call then fails with -1 and the firmware persona stays.
TEST_F(FwUsb, DfuThatAnswersDataFails)
{
    const int id = open_usb("usb-fw", "1.2");
    vr::script_control(5, {0});
    capture();
    EXPECT_EQ(vy_device_set_dfu(), -1);
    EXPECT_LOG(log(), "[E]", "unable to set DFU\n");
    EXPECT_EQ(vr::persona(id), "usb-fw");
}

// ---- Waits -------------------------------------------------------------------

// Runs f on a thread; its result and the end go to result and done.
template <class F>
std::thread run_async(F f, std::atomic<int> *result, std::atomic<bool> *done)
{
    // The pointers are copied into the thread, so the two atomics must outlive it; callers join
    // before they leave. The result is stored before done, so whoever sees done set can already
    // read the result.
    return std::thread([=] {
        result->store(f());
        done->store(true);
    });
}

// Waits (real time, bounded) until a host thread blocks on the receiver's
// interrupt endpoint.
bool waiting_on_endpoint(int id)
{
    // Up to 5000 sleeps of 1 ms, so at least five seconds of real time before giving up. The state
    // is read once more at the end, because the loop may have stopped for either reason.
    for (int i = 0; i < 5000 && !vr::waiting_for_result(id); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return vr::waiting_for_result(id);
}

struct PressRow {
    // prepare is a number of records, with hashes counting up from 0x1000. A row with 2 stored
    // records thus has 0x1000 and 0x1001, and 0xABCD is unknown to the receiver.
    int prepare;   // hashes stored before
    bool erase;
    uint32_t hash;
    int rc;
};

// Covers firmware 1.x, whose result arrives on the interrupt endpoint and is not polled from the
// state.
class EndpointWait : public UsbDriverTest, public ::testing::WithParamInterface<PressRow> {};

TEST_P(EndpointWait, ResultOfOnePress)
{
    const PressRow &r = GetParam();
    const int id = open_usb("usb-fw", "1.2");
    std::vector<fixtures::V1Key> keys;
    for (int i = 0; i < r.prepare; i++)
        keys.push_back({uint32_t(0x1000 + i), 0, 4});
    store(id, make_v1(keys));
    // 99 is not a result that a row expects, so a thread that never stored its code cannot pass by
    // accident.
    std::atomic<int> rc{99};
    std::atomic<bool> done{false};
    // A wait of 0: no limit (a record call's own wait is its limit).
    std::thread t = run_async(
        [&] {
            if (r.erase)
                return vy_set_delete(WAIT);
            // The erase call waits by itself. Recording is sent without a wait and followed by
            // vy_set_interrupt(0), because only there can the limit be left out. A failed send
            // returns its own code and skips the wait.
            const int sent = vy_set_record_api(0, 0, 0x05, DONT_WAIT);
            return sent ? sent : vy_set_interrupt(0);
        },
        &rc, &done);
    // Not a fatal check on purpose: leaving the test here would destroy a thread that is not yet
    // joined, which ends the whole program.
    EXPECT_TRUE(waiting_on_endpoint(id));
    vr::press(id, r.hash);
    t.join();
    EXPECT_EQ(rc.load(), r.rc);
    EXPECT_EQ(vr::usb_state(id), 0) << "1.x returns to normal after a result";
    const auto irq = exchanges(vr::Exchange::Interrupt);
    // Must be fatal because the next line indexes the list. One press is one interrupt transfer,
    // on endpoint 0x83.
    ASSERT_EQ(irq.size(), 1u);
    EXPECT_EQ(irq[0].name, "EP 83");
}

// In order: a new button is stored; a known one gives -5; with all 169 places used the code is -4;
// a known button is erased; an unknown one cannot be erased and gives -6.
INSTANTIATE_TEST_SUITE_P(Results, EndpointWait,
                         ::testing::Values(PressRow{0, false, 0xABCD, 0},
                                           PressRow{1, false, 0x1000, -5},
                                           PressRow{169, false, 0xABCD, -4},
                                           PressRow{2, true, 0x1001, 0},
                                           PressRow{2, true, 0xABCD, -6}));

// While one thread is blocked on the endpoint, another must be able to send requests. Returning
// the receiver to normal does not wake the blocked thread; only closing the device does, and its
// wait then ends with -7.
TEST_F(FwUsb, EndpointWaitLetsAnotherThreadSendAndEndsAtClose)
{
    const int id = open_usb("usb-fw", "1.2");
    std::atomic<int> rc{99};
    std::atomic<bool> done{false};
    std::thread t = run_async(
        [] {
            const int sent = vy_set_record("a", DONT_WAIT);
            return sent ? sent : vy_set_interrupt(0);
        },
        &rc, &done);
    // Closing first is what releases the thread if it is blocked after all; the join would
    // otherwise hang. Both must come before FAIL, which leaves the function.
    if (!waiting_on_endpoint(id)) {
        vy_close_device();
        t.join();
        FAIL() << "the wait never blocked";
    }
    EXPECT_EQ(vy_set_normal(), 0) << "the GUI thread stops the operation";
    EXPECT_EQ(vr::usb_state(id), 0);
    EXPECT_FALSE(done.load());
    EXPECT_TRUE(vr::waiting_for_result(id));
    vy_close_device();
    t.join();
    EXPECT_EQ(rc.load(), -7);
}

// The rows share one receiver and depend on their order. 0x2000 is stored by the first and erased
// by the last, while 0x1000 is there from the start and remains, which gives the final count of 1.
TEST_F(FwUsb, PollingWaitMapsTheState)
{
    const int id = open_usb("usb-fw", "3.11");
    store(id, make_v1({{0x1000, 0, 4}}));
    struct {
        bool erase;
        uint32_t hash;
        int rc;
    } rows[] = {{false, 0x2000, 0}, {false, 0x1000, -5}, {true, 0x3000, -6}, {true, 0x2000, 0}};
    for (const auto &r : rows) {
        EXPECT_EQ(r.erase ? vy_set_delete(DONT_WAIT) : vy_set_record_api(0, 0, 5, DONT_WAIT), 0);
        vr::press(id, r.hash);
        EXPECT_EQ(vy_set_interrupt(5), r.rc) << std::hex << r.hash;
        // This firmware keeps the outcome as its state until it is cleared, unlike 1.x, which goes
        // back to normal by itself. Without this, the next row would start from the old result.
        EXPECT_EQ(vy_clear_state(), 0);
    }
    EXPECT_EQ(vy_keys_recorded(), 1);
}

// A used size of 1020 is still valid, but another record of six bytes would bring it to 1026,
// beyond the memory. The press therefore ends in -4.
TEST_F(FwUsb, PollingWaitWithNoSpace)
{
    const int id = open_usb("usb-fw", "2.0");
    store(id, fixtures::v1_of_length(1020));
    EXPECT_EQ(vy_set_record_api(0, 0, 5, DONT_WAIT), 0);
    vr::press(id, 0x77);
    capture();
    EXPECT_EQ(vy_set_interrupt(5), -4);
    EXPECT_LOG(log(), "[E]", "Error: no space left on device\n");
}

// Returning to normal before the wait leaves a state in which nothing is pending. The wait must
// report this as cancelled (-11), since a plain 0 would look like a stored button.
TEST_F(FwUsb, PollingWaitCancelledIsNoSuccess)
{
    open_usb("usb-fw", "3.11");
    EXPECT_EQ(vy_set_normal(), 0);
    capture();
    EXPECT_EQ(vy_set_interrupt(5), -11);
    EXPECT_LOG(log(), "[E]", "Error: cancelled\n");
    EXPECT_EQ(log().find("Unknown error"), std::string::npos) << log();
}

struct LimitRow {
    // timeout is what the caller passes; seconds is how long the wait must really last on the
    // virtual clock.
    int timeout;
    uint64_t seconds;
};

class PollingLimit : public UsbDriverTest, public ::testing::WithParamInterface<LimitRow> {};

TEST_P(PollingLimit, TimesOutOnTheVirtualClock)
{
    const LimitRow &r = GetParam();
    open_usb("usb-fw", "2.4");
    EXPECT_EQ(vy_set_record_api(0, 0, 5, DONT_WAIT), 0);
    vr::clear_trace();
    const uint64_t before = vr::now_us();
    capture();
    EXPECT_EQ(vy_set_interrupt(r.timeout), -17);
    EXPECT_LOG(log(), "[E]", "timeout\n");
    const uint64_t waited = vr::now_us() - before;
    // The wait may overrun by less than 200 ms, two polling steps. At one state read per 100 ms, 5
    // seconds give about 50 reads and 100 seconds about 1000.
    EXPECT_GE(waited, r.seconds * 1000000u);
    EXPECT_LT(waited, r.seconds * 1000000u + 200000u);
    EXPECT_EQ(requests().back(), (Request{"C0/00", 0, 0, 1})) << "back to normal";
    EXPECT_NEAR(double(count_of("C0/05")), double(r.seconds * 10), 2.0) << "a read per 100 ms";
}

// The limit is held between 1 and 100 seconds: 500 is cut to 100, and 0 also means 100. Here 0 is
// not an endless wait, as it is on the interrupt endpoint of 1.x.
INSTANTIATE_TEST_SUITE_P(Limits, PollingLimit,
                         ::testing::Values(LimitRow{5, 5}, LimitRow{0, 100}, LimitRow{500, 100},
                                           LimitRow{100, 100}, LimitRow{1, 1}));

// The automatic press comes 300 ms after the request, and the polling wait has to notice it within
// another 300 ms. When erasing, the press uses the button stored last, so recording followed by
// erasing leaves the memory empty.
TEST_F(FwUsb, AutoPressAnswersAPollingWaitAfterItsDelay)
{
    const int id = open_usb("usb-fw", "3.11");
    vr::set_autopress(id, 300);
    const uint64_t before = vr::now_us();
    EXPECT_EQ(vy_set_record_api(0, 0x02, 0x04, WAIT), 0);
    EXPECT_GE(vr::now_us() - before, 300000u);
    EXPECT_LT(vr::now_us() - before, 600000u);
    EXPECT_EQ(vy_keys_recorded(), 1);
    EXPECT_EQ(vy_clear_state(), 0);
    EXPECT_EQ(vy_set_delete(WAIT), 0) << "erases the button just stored";
    EXPECT_EQ(vy_keys_recorded(), 0);
}

// With the third argument set, the same button is pressed each time. The second recording
// therefore finds it already stored: the state becomes 5, which a wait would report as -5, and the
// count stays at 1.
TEST_F(FwUsb, RepeatingAutoPressFindsTheButtonStored)
{
    const int id = open_usb("usb-fw", "3.11");
    vr::set_autopress(id, 300, true);
    EXPECT_EQ(vy_set_record_api(0, 0x02, 0x04, WAIT), 0);
    EXPECT_EQ(vy_clear_state(), 0);
    EXPECT_EQ(vy_set_record_api(0, 0x02, 0x05, DONT_WAIT), 0);
    vr::advance_us(400000);
    EXPECT_EQ(vy_get_state(), 5);
    EXPECT_EQ(vy_keys_recorded(), 1);
}

// Without repetition each recording gets a new button, so "a" and "b" are both stored. Erasing
// removes the later one. Byte 10 is the key of the first record: 5 bytes of head, 4 of hash, 1 of
// modifier, then the key.
TEST_F(FwUsb, AutoPressAnswersFirmwareOneAtOnce)
{
    const int id = open_usb("usb-fw", "1.2");
    vr::set_autopress(id, 300);
    EXPECT_EQ(vy_set_record("a", WAIT), 0);
    EXPECT_EQ(vy_set_record("b", WAIT), 0);
    EXPECT_EQ(vy_keys_recorded(), 2);
    EXPECT_EQ(vy_set_delete(WAIT), 0);
    EXPECT_EQ(vy_keys_recorded(), 1);
    EXPECT_EQ(vr::eeprom(id)[10], 0x04) << "the first key stays";
}

// ---- Configuration memory -------------------------------------------------------

class Memory : public UsbDriverTest {
protected:
    TempDir dir;
};

// The image is 5 + 2 * 6 = 17 bytes, and the backup must match it byte for byte.
TEST_F(Memory, BackupFormatRestoreRoundTrip)
{
    const int id = open_usb("usb-fw", "3.11");
    const Bytes image = make_v1({{0x12345678, 0, 0x41}, {0xCAFEBABE, 0x02, 0x04}},
                                {0x25, 0x86, 0x00});
    store(id, image);
    const std::string path = dir.file("backup.vcfg");
    EXPECT_EQ(vy_save_config(path.c_str()), 0);
    EXPECT_EQ(read_file(path), image);
    EXPECT_EQ(vy_format_config(), 0);
    EXPECT_EQ(vy_keys_recorded(), 0);
    // Formatting keeps the settings, so they are changed by hand here. Otherwise the comparison
    // after the load could not tell whether the settings were restored as well.
    vr::set_eeprom(id, 2, {0x36, 0x06});
    vr::clear_trace();
    EXPECT_EQ(vy_load_config(path.c_str()), 0);
    const Bytes memory = vr::eeprom(id);
    EXPECT_EQ(Bytes(memory.begin(), memory.begin() + long(image.size())), image);
    // A load sends one write request per byte, head included: 17 here.
    EXPECT_EQ(count_of("C2/03"), image.size());
    EXPECT_EQ(count_of("C2/07"), 0u) << "no apply request after a load";
    EXPECT_EQ(vy_keys_recorded(), 2);
}

// An empty memory still has its head of five bytes, so the backup is five bytes long and not
// empty. What is left holds (1024 - 5) / 6 = 169 whole records.
TEST_F(Memory, EmptyMemory)
{
    open_usb("usb-fw", "2.0");
    EXPECT_EQ(vy_keys_recorded(), 0);
    EXPECT_EQ(vy_keys_remaining(), 169);
    capture();
    EXPECT_EQ(vy_display_config(), 0);
    EXPECT_NE(out().find("No Keys Found"), std::string::npos) << out();
    const std::string path = dir.file("empty.vcfg");
    EXPECT_EQ(vy_save_config(path.c_str()), 0);
    EXPECT_EQ(read_file(path).size(), 5u);
}

// The size is the first two bytes, high byte first. 0x03FC is 1020 and is accepted: (1020 - 5) / 6
// gives 169 whole records with one byte over. 0x0400 is 1024 and is refused by each operation that
// depends on the size, and the refused save must not leave a file behind.
TEST_F(Memory, SizeLimits)
{
    const int id = open_usb("usb-fw", "3.11");
    vr::set_eeprom(id, 0, {0x03, 0xFC});
    EXPECT_EQ(vy_keys_remaining(), 0);
    EXPECT_EQ(vy_keys_recorded(), 169);
    vr::set_eeprom(id, 0, {0x04, 0x00});
    capture();
    EXPECT_EQ(vy_keys_recorded(), -1);
    EXPECT_EQ(vy_keys_remaining(), -1);
    EXPECT_EQ(vy_display_config(), -1);
    EXPECT_EQ(vy_save_config(dir.file("x").c_str()), -1);
    EXPECT_EQ(vy_delete_index(0), -1);
    EXPECT_LOG(log(), "[E]", "something seems wrong, please format\n");
    EXPECT_FALSE(std::ifstream(dir.file("x")).good());
}

TEST_F(Memory, SaveRefusesPathsAndKeepsAnOlderFile)
{
    const int id = open_usb("usb-fw", "1.2");
    EXPECT_EQ(vy_save_config(nullptr), -6);
    EXPECT_EQ(vy_save_config(""), -1) << "1.x refuses an empty path";
    EXPECT_EQ(vy_save_config(std::string(301, 'a').c_str()), -6);
    const std::string path = dir.file("old.vcfg");
    const Bytes old = make_v1({{1, 0, 4}});
    write_file(path, old);
    store(id, make_v1({{2, 0, 5}, {3, 0, 6}}));
    // Nine requests go through before the receiver disappears, so the 17 bytes of memory are read
    // only in part. The older file must survive, which means that it may not be touched until the
    // whole memory has been read.
    vr::fault(vr::Fault::Disconnect, 9);
    EXPECT_EQ(vy_save_config(path.c_str()), -16) << "the memory read failed midway";
    EXPECT_EQ(read_file(path), old);
}

// A backup on a file system that cannot sync a folder is saved; any other
// failure of the folder sync fails the backup.
TEST_F(Memory, SaveWhereTheFolderCannotBeSynced)
{
    const int id = open_usb("usb-fw", "3.11");
    const Bytes image = make_v1({{0x12345678, 0, 0x41}});
    store(id, image);
    const std::string path = dir.file("backup.vcfg");
    const struct {
        int err;
        int result;
    } rows[] = {{EINVAL, 0}, {ENOTSUP, 0}, {EIO, -6}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.err);
        // Puts other content at the path first, so that finding the image afterwards proves the
        // file was replaced. This holds even for EIO: the call gives -6, yet the new file is
        // already in place, because the folder is synced after the rename.
        write_file(path, {1, 2, 3});
        watched::FolderSyncFails fails(row.err);
        EXPECT_EQ(vy_save_config(path.c_str()), row.result);
        EXPECT_EQ(read_file(path), image) << "written and renamed whole";
    }
}

// The longest path accepted is 300 characters; 301 is refused above. The length is split between a
// folder and a file because a single name of 300 characters exceeds what common file systems
// allow. The extra 1 is the slash.
TEST_F(Memory, SaveUsesAPathOfThreeHundredCharactersWhole)
{
    open_usb("usb-fw", "2.0");
    const std::string folder = dir.file(std::string(150, 'd'));
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string path = folder + "/" + std::string(300 - folder.size() - 1, 'f');
    ASSERT_EQ(path.size(), 300u);
    EXPECT_EQ(vy_save_config(path.c_str()), 0);
    EXPECT_EQ(read_file(path).size(), 5u);
    EXPECT_EQ(vy_save_config(""), -6) << "2.x: the empty path cannot be opened";
}

TEST_F(Memory, SaveOfACorruptMemoryWritesNoFile)
{
    const int id = open_usb("usb-fw", "3.11");
    const std::string path = dir.file("corrupt.vcfg");
    // 24 leaves 24 - 5 = 19 bytes for records, three whole ones and one byte over, so the size
    // cannot be right.
    for (uint8_t size : {2, 24}) {   // shorter than the head; ending inside a record
        vr::set_eeprom(id, 0, {0x00, size});
        EXPECT_EQ(vy_save_config(path.c_str()), -1) << int(size);
        EXPECT_FALSE(std::ifstream(path).good()) << int(size);
    }
}

// Files a receiver must not take: nothing is written.
struct BadFile {
    const char *name;
    Bytes bytes;
};

class LoadRefusal : public Memory, public ::testing::WithParamInterface<BadFile> {};

TEST_P(LoadRefusal, WritesNothing)
{
    const int id = open_usb("usb-fw", "3.11");
    // Compared with the memory after the load, which catches a change made by any request, not
    // only by the write request that is counted.
    const Bytes before = vr::eeprom(id);
    const std::string path = dir.file("bad.vcfg");
    write_file(path, GetParam().bytes);
    EXPECT_EQ(vy_load_config(path.c_str()), -8);
    EXPECT_EQ(count_of("C2/03"), 0u);
    EXPECT_EQ(vr::eeprom(id), before);
}

// Each file breaks one rule: the head is five bytes, the size word equals the file's length, the
// length stays below 1024, and the bytes after the head divide by six. For example 12 - 5 = 7 is
// one record and one byte. The image of the second version is refused too, as this firmware takes
// only the first.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadRefusal,
    ::testing::Values(BadFile{"empty", {}}, BadFile{"four_bytes", {0, 4, 0x36, 0, 0}},
                      BadFile{"version_two", fixtures::make_v2({{0x12345678}})},
                      BadFile{"size_word_wrong", fixtures::v1_size_word(make_v1({{1, 0, 4}}), 17)},
                      BadFile{"junk_tail", fixtures::junk_tail(make_v1({{1, 0, 4}}), 3)},
                      BadFile{"too_long", fixtures::v1_of_length(1024)},
                      BadFile{"ends_inside_a_record", fixtures::v1_of_length(24)},
                      BadFile{"one_byte_past_a_record", fixtures::v1_of_length(12)}),
    [](const ::testing::TestParamInfo<BadFile> &i) { return std::string(i.param.name); });

// A path that cannot be opened gives -6, while a file that was read but has wrong content gives
// -8.
TEST_F(Memory, LoadOfAMissingFile)
{
    open_usb("usb-fw", "3.11");
    EXPECT_EQ(vy_load_config(dir.file("none").c_str()), -6);
    EXPECT_EQ(vy_load_config(nullptr), -6);
}

// The second record moves from byte 11 to byte 5 and the size drops from 17 to 11. The whole new
// image is written, head included, hence 11 writes. Bytes beyond it are not cleared, so byte 11
// still holds the first hash byte of the old second record.
TEST_F(Memory, DeleteIndexMovesTheRestDown)
{
    const int id = open_usb("usb-fw", "3.11");
    store(id, make_v1({{0x11111111, 0, 4}, {0x22222222, 2, 5}}));
    vr::clear_trace();
    EXPECT_EQ(vy_delete_index(0), 0);
    const Bytes expected = make_v1({{0x22222222, 2, 5}});
    const Bytes memory = vr::eeprom(id);
    EXPECT_EQ(Bytes(memory.begin(), memory.begin() + 11), expected);
    EXPECT_EQ(count_of("C2/03"), 11u);
    EXPECT_EQ(memory[11], 0x22) << "the bytes past the new size stay";
}

TEST_F(Memory, DeleteIndexRefusesRecordsOutsideTheSize)
{
    const int id = open_usb("usb-fw", "3.11");
    store(id, make_v1({{0x11111111, 0, 4}, {0x22222222, 2, 5}}));
    for (int index : {2, -1, 100}) {
        // Starts a new capture for each index, so that a message from an earlier round cannot
        // satisfy the check.
        capture();
        EXPECT_EQ(vy_delete_index(index), -1) << index;
        EXPECT_LOG(log(), "[E]", "index invalid\n");
    }
    // A size that ends inside a record: the partial record is no record.
    vr::set_eeprom(id, 0, {0x00, 0x0F});
    vr::clear_trace();
    EXPECT_EQ(vy_delete_index(1), -1);
    EXPECT_EQ(count_of("C2/03"), 0u);
}

} // namespace
