// The library's wait tick (vy_set_wait_tick): every wait of a library call
// ticks at least every 250 ms of virtual time, and a library call made
// from inside the tick is refused without touching the receiver.
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "driver_test.h"
#include "ir_packet.h"
#include "tick_gaps.h"

namespace {

// Virtual times of the ticks.
std::vector<uint64_t> ticks;

// The check on priv shows that the pointer registered with the tick comes back unchanged. The
// times come from the virtual clock, so they can be compared with the start and end a test takes
// from vr::now_us().
void record_tick(void *priv)
{
    EXPECT_EQ(priv, &ticks);
    ticks.push_back(vr::now_us());
}

uint64_t longest_gap(uint64_t from, uint64_t to)
{
    return longest_tick_gap(ticks, from, to);
}

class WaitCallbacks : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        ticks.clear();
    }

    void release() override
    {
        // TearDown calls this before its leak check. The tick goes first, so that nothing the base
        // class does while releasing can call back into a test that is over.
        vy_set_wait_tick(nullptr, nullptr);
        DriverTest::release();
    }
};

// Each kind of wait, as long as before, with a tick at least every 250 ms.
TEST_F(WaitCallbacks, EveryWaitOfALibraryCallTicks)
{
    // The lower bound on the duration shows that ticking does not cut a wait short; the gap check
    // in the loop shows that the ticks come often enough.
    struct Row {
        const char *name;
        const char *persona; // null: nothing plugged
        std::function<void()> call;
        uint64_t lasts_at_least_us;
    };
    const Row rows[] = {
        {"reply wait over HID", "hid-fw",
         [] {
             vr::fault_on("ir_state", vr::Fault::NoReply);
             EXPECT_LT(vy_get_state(), 0);
         },
         10000000},
        {"record wait over HID (polls and pauses)", "hid-fw",
         [] {
             ASSERT_EQ(vy_set_delete(DONT_WAIT), 0);
             EXPECT_EQ(vy_set_interrupt(2), -ETIMEOUT);
         },
         2000000},
        {"record wait over libusb (polls and pauses)", "usb-fw",
         [] {
             ASSERT_EQ(vy_set_delete(DONT_WAIT), 0);
             EXPECT_EQ(vy_set_interrupt(2), -ETIMEOUT);
         },
         2000000},
        {"pause after the switch over libusb", "usb-fw", [] { EXPECT_EQ(vy_device_set_dfu(), 0); },
         1000000},
        {"gaps of a Pronto code", "hid-fw",
         [] {
             // One pair sent once and one repeat pair sent 5 times make 6 gaps, hence the bound of
             // 6 * 95000 = 570000 us. A single gap is shorter than 250 ms, but the whole call is
             // not, so ticks have to come across the gaps as well.
             uint16_t pronto[] = {0x0000, 0x006D, 1, 1, 0x0156, 0x0E4A, 0x0156, 0x0E4A}; // 95 ms gaps
             EXPECT_EQ(vyrel_send_pronto(pronto, 8, 5), 0);
         },
         6 * 95000},
        {"wait for a receiver", nullptr,
         [] { EXPECT_EQ(vy_wait_for_device_timeout(VYREL_USB_VID, VYREL_MFR_APP, 3), -ETIMEOUT); },
         3000000},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from an empty bus, so that a receiver, fault or clock reading of the row
        // before cannot affect it. The clock is installed again after the reset, in the same order
        // as in SetUp.
        vr::reset_all();
        vr::install_virtual_clock();
        if (row.persona) {
            plug(row.persona);
            ASSERT_EQ(open(), 2);
        }
        // Cleared after opening, so that only ticks of the call under test are recorded; start is
        // taken after this for the same reason.
        ticks.clear();
        vy_set_wait_tick(record_tick, &ticks);
        const uint64_t start = vr::now_us();
        row.call();
        const uint64_t end = vr::now_us();
        // Removed before the receiver is closed, so closing adds no ticks to the ones being
        // measured.
        vy_set_wait_tick(nullptr, nullptr);
        EXPECT_GE(end - start, row.lasts_at_least_us);
        EXPECT_LE(longest_gap(start, end), 250000u);
        vy_close_device();
    }
}

// The tick belongs to the thread that set it: a wait on another thread
// (the window's worker) calls nothing.
TEST_F(WaitCallbacks, OtherThreadsDoNotTick)
{
    vy_set_wait_tick(record_tick, &ticks);
    // The join comes before ticks is read, so the two threads never use the vector at the same
    // time. The other thread's wait must still run to its time-out, which shows that it did wait
    // and yet called nothing.
    std::thread([] { EXPECT_EQ(vy_wait_for_device_timeout(VYREL_USB_VID, VYREL_MFR_APP, 2), -ETIMEOUT); })
        .join();
    EXPECT_TRUE(ticks.empty());
}

// A close from inside a reply wait's tick (the first tick only) is refused:
// the wait goes on with the receiver it began with, reads no freed handle
// and ends as a failure; the receiver still answers and closes afterwards.
int closes = 0;
void close_inside(void *)
{
    // The counter goes up on each tick, although only the first one tries to close. That lets the
    // test see that the wait went on after the refusal.
    if (closes++ == 0)
        vy_close_device();
}

TEST_F(WaitCallbacks, CloseInsideAReplyWaitIsRefused)
{
    plug("hid-fw");
    ASSERT_EQ(open(), 2);
    closes = 0;
    vy_set_wait_tick(close_inside, nullptr);
    // The fault takes one request only: the first vy_get_state gets no reply, and the one after
    // the tick is removed succeeds.
    vr::fault_on("ir_state", vr::Fault::NoReply);
    capture();
    EXPECT_LT(vy_get_state(), 0);
    // A reply wait over HID lasts at least 10 s, as the first test checks, and ticks at least
    // every 250 ms. That is about 40 ticks, so more than 10 proves that the wait did not end at
    // the refused close.
    EXPECT_GT(closes, 10);
    EXPECT_EQ(vy_fw_state(), 2);
    EXPECT_LOG(log(), "[E]", "called from inside a wait or progress callback: refused");
    vy_set_wait_tick(nullptr, nullptr);
    EXPECT_EQ(vy_get_state(), 0);
    vy_close_device();
    EXPECT_EQ(vy_fw_state(), 0);
    // The close made outside the tick is accepted, and the handle count shows that it gave the HID
    // handle back.
    EXPECT_EQ(vr::counters().hid_handles, 0);
}

// What a library call made from inside the tick answers; it writes nothing.
std::function<long long()> inside;
long long inside_result = 0;
size_t writes_inside = 0;
bool called_inside = false;

// Counting HID writes is enough here, because the tests that use call_inside plug the HID persona.
// The comparison adds 1 for a write and 0 for other exchanges.
size_t hid_writes()
{
    size_t n = 0;
    for (const vr::Exchange &e : vr::trace())
        n += e.kind == vr::Exchange::HidWrite;
    return n;
}

void call_inside(void *)
{
    if (called_inside)
        return;
    // Set before the call, so that a tick raised by the inner call would return at once instead of
    // recursing. Later ticks of the outer wait return the same way, so one wait makes one inner
    // call.
    called_inside = true;
    // The outer wait's own request is already in the trace, so the writes of the inner call are
    // the difference, not the total.
    const size_t before = hid_writes();
    inside_result = inside();
    writes_inside = hid_writes() - before;
}

// These buffers live at namespace scope because the rows' calls run after inside_rows() has
// returned; its local arrays would be gone by then.
uint8_t buf[64];
uint16_t timings[] = {9000, 4500, 560};
Bytes image(256, 0xAB);
char text[256];
ir_packet packet;
uint32_t wake;
uint8_t high, low;

// Turns a returned pointer into a number, so that functions returning pointers fit the same column
// as the others; null becomes 0.
long long P(const void *p)
{
    return (long long)(intptr_t)p;
}

// One exported function called from inside the tick: what it answers, and
// the function its refusal line names (null: the function itself).
struct InsideRow {
    const char *name;
    std::function<long long()> call;
    // The expected answer. For a row with not_refused set, it is the function's ordinary answer in
    // this state, such as 2 from vy_fw_state with the receiver open.
    long long refused;
    const char *site = nullptr;
    bool not_refused = false; // reads library state only, or does nothing
};

// The lambdas that need vid, mfr or file capture them by value, since a reference would dangle
// once this function returns. Functions without a result use the comma operator to give 0, so
// their rows rest on the log line and the write count. The hash is cast to a signed 32-bit number
// so that its refusal compares equal to -19.
std::vector<InsideRow> inside_rows()
{
    const uint32_t vid = VYREL_USB_VID;
    const char *mfr = VYREL_MFR_APP;
    const char *const file = "/nonexistent/image.bin";
    return {
        {"vy_send_msg", [] { return vy_send_msg(0xC2, 1, 0, 0, buf, 2, 100); }, -19},
        {"vy_set_interrupt_ep",
         [] {
             int n = 0;
             return vy_set_interrupt_ep(0x83, buf, 1, &n, 100);
         },
         -19},
        {"vy_libusb_logging", [] { return vy_libusb_logging(1), 0LL; }, 0, nullptr, true},
        {"_vy_send_msg", [] { return _vy_send_msg("getversion", buf, 32); }, -6},
        {"_vy_send_data", [] { return _vy_send_data(buf, 64); }, -6},
        {"vy_version", [] { return (long long)vy_version(); }, -1},
        {"vy_major_version", [] { return vy_major_version(); }, -1},
        {"vy_minor_version", [] { return vy_minor_version(); }, -1},
        {"vy_patch_version", [] { return vy_patch_version(); }, -1},
        {"vy_version_str", [] { return P(vy_version_str()); }, 0},
        {"vy_get_ver_hist", [] { return P(vy_get_ver_hist("4.10.0")); }, 0},
        {"vy_print_ver_diff", [] { return vy_print_ver_diff("4.10.0"); }, -19},
        {"vy_fw_state", [] { return vy_fw_state(); }, 2, nullptr, true},
        {"vy_leave_bootloader", [] { return vy_leave_bootloader(); }, -19},
        {"vy_reboot", [] { return vy_reboot(); }, -19},
        {"vy_set_delete", [] { return vy_set_delete(WAIT); }, -19},
        {"vy_set_record", [] { return vy_set_record("a", WAIT); }, -19},
        {"vy_set_record_api", [] { return vy_set_record_api(0, 0, 4, WAIT); }, -19},
        {"vy_set_record_api_new", [] { return vy_set_record_api_new(1, 0, 4, WAIT); }, -19},
        {"vy_set_normal", [] { return vy_set_normal(); }, -19},
        {"vy_set_interrupt", [] { return vy_set_interrupt(2); }, -19},
        {"vy_delete_buttons", [] { return vy_delete_buttons("a"); }, -19},
        {"vy_set_noise_cancel", [] { return vy_set_noise_cancel(1); }, -19},
        {"vy_get_noise_cancel", [] { return vy_get_noise_cancel(); }, -19},
        {"vy_set_sensitivity", [] { return vy_set_sensitivity(1); }, -19},
        {"vy_get_sensitivity", [] { return vy_get_sensitivity(); }, -19},
        {"vy_set_interkey_delay", [] { return vy_set_interkey_delay(1); }, -19},
        {"vy_get_interkey_delay", [] { return vy_get_interkey_delay(); }, -19},
        {"vy_get_sleep_detect", [] { return vy_get_sleep_detect(); }, -19},
        {"vy_set_sleep_detect", [] { return vy_set_sleep_detect(1); }, -19},
        {"vy_get_builtin_profile_support", [] { return vy_get_builtin_profile_support(); }, -19},
        {"vy_set_builtin_profile_support", [] { return vy_set_builtin_profile_support(1); }, -19},
        {"vy_get_state", [] { return vy_get_state(); }, -19},
        {"vy_clear_state", [] { return vy_clear_state(); }, -19},
        {"vy_display_config", [] { return vy_display_config(); }, -19},
        {"vy_format_config", [] { return vy_format_config(); }, -19},
        {"vy_save_config", [=] { return vy_save_config(file); }, -19},
        {"vy_load_config", [=] { return vy_load_config(file); }, -19},
        {"vy_keys_recorded", [] { return vy_keys_recorded(); }, -19},
        {"vy_keys_remaining", [] { return vy_keys_remaining(); }, -19},
        {"vy_last_upgrade_attempt", [] { return vy_last_upgrade_attempt(); }, -19},
        {"vy_delete_index", [] { return vy_delete_index(0); }, -1},
        {"vy_set_sequence_modifiers", [] { return vy_set_sequence_modifiers(1); }, -19},
        {"vy_get_sequence_modifiers", [] { return vy_get_sequence_modifiers(); }, -19},
        {"vy_product_type", [] { return vy_product_type(); }, -19},
        {"vy_set_boot_flag", [] { return vy_set_boot_flag(); }, -19},
        {"vy_eeprom_peek", [] { return vy_eeprom_peek(0); }, -19},
        {"vy_eeprom_poke", [] { return vy_eeprom_poke(0, 0); }, -19},
        {"vy_log", [] { return vy_log(text); }, -1},
        {"vy_get_sku", [] { return P(vy_get_sku()); }, 0},
        {"vy_sku_unreadable", [] { return vy_sku_unreadable(); }, 1, nullptr, true},
        {"vy_fw_branch", [] { return P(vy_fw_branch()); }, 0},
        {"vy_fw_config", [] { return P(vy_fw_config()); }, 0},
        {"vy_fw_dirty", [] { return P(vy_fw_dirty()); }, 0},
        {"vy_enable_rom_table", [] { return vy_enable_rom_table(1, 1); }, -19},
        {"vy_get_rom_table", [] { return vy_get_rom_table(1); }, -19},
        {"vy_set_debug_pipe", [] { return vy_set_debug_pipe(1, 1); }, -19},
        {"vy_get_debug_pipe", [] { return vy_get_debug_pipe(1); }, -19},
        {"vy_normalize_config", [] { return vy_normalize_config(); }, -19},
        {"vy_unit_test", [] { return vy_unit_test(); }, -19},
        {"vy_set_record_lp", [] { return vy_set_record_lp("a", WAIT); }, -19},
        {"vy_set_record_macro", [] { return vy_set_record_macro("a", WAIT); }, -19},
        {"vy_last_hash", [] { return vy_last_hash(); }, -19},
        {"vy_record_toggle", [] { return vy_record_toggle(WAIT); }, -19},
        {"vy_usb_iface_en", [] { return vy_usb_iface_en(MORVANE, 1); }, -19},
        {"vy_transmit_kill", [] { return vy_transmit_kill(); }, -19},
        {"vy_ir_transmit_kill", [] { return vy_ir_transmit_kill(); }, -19},
        {"vy_mo_settings_set", [] { return vy_mo_settings_set(1, 2, 3); }, -19},
        {"vy_mo_settings_get", [] { return vy_mo_settings_get(&wake, &high, &low); }, -19},
        {"vy_mo_wake_sig", [] { return vy_mo_wake_sig(timings, 3); }, -19},
        {"vy_ir_packet_poll", [] { return vy_ir_packet_poll(&packet); }, -19},
        {"vy_fw_scm_hash", [] { return (long long)int32_t(vy_fw_scm_hash()); }, -19},
        {"vy_set_wait_tick", [] { return vy_set_wait_tick(nullptr, nullptr), 0LL; }, 0},
        {"vy_open_device", [=] { return vy_open_device(vid, mfr); }, -1},
        {"vy_open_device_alt", [=] { return vy_open_device_alt(vid, mfr); }, -1},
        {"vy_close_device", [] { return vy_close_device(), 0LL; }, 0},
        {"vy_wait_for_device_timeout", [=] { return vy_wait_for_device_timeout(vid, mfr, 5); }, -17},
        {"vy_wait_for_device_progress",
         [=] { return vy_wait_for_device_progress(vid, mfr, 5, nullptr, nullptr); }, -17},
        {"vy_wait_for_device", [=] { return vy_wait_for_device(vid, mfr); }, -17,
         "vy_wait_for_device_timeout"},
        {"vy_device_set_dfu", [] { return vy_device_set_dfu(); }, -19},
        {"vy_ver3_leave_bootloader", [] { return vy_ver3_leave_bootloader(); }, -6},
        {"vy_upgrade_fw_ext_timeout",
         [=] { return vy_upgrade_fw_ext_timeout(image.data(), image.size(), vid, mfr, nullptr, nullptr, 5); },
         -13},
        {"vy_upgrade_fw_ext",
         [=] { return vy_upgrade_fw_ext(image.data(), image.size(), vid, mfr, nullptr, nullptr); }, -13,
         "vy_upgrade_fw_ext_timeout"},
        {"vy_upgrade_fw_timeout", [=] { return vy_upgrade_fw_timeout(file, vid, mfr, nullptr, nullptr, 5); },
         -13},
        {"vy_upgrade_fw", [=] { return vy_upgrade_fw(file, vid, mfr, nullptr, nullptr); }, -13,
         "vy_upgrade_fw_timeout"},
        {"vy_transmit_raw", [] { return vy_transmit_raw(timings, 3, 0, 1); }, -19},
        {"vyrel_send_pronto",
         [] {
             uint16_t pronto[] = {0x0000, 0x006D, 1, 0, 0x0156, 0x0E4A};
             return vyrel_send_pronto(pronto, 6, 3);
         },
         -19},
        {"vy_initialize_product", [] { return vy_initialize_product(3); }, -19},
    };
}

// The functions vyrel_driver.h declares (a line that starts with a type
// and names a function).
std::vector<std::string> exported_functions()
{
    std::ifstream header(VYREL_DRIVER_HEADER);
    EXPECT_TRUE(header.good()) << VYREL_DRIVER_HEADER;
    // A match starts in the first column with a letter or underscore, which leaves out indented
    // lines, comments and preprocessor lines. For "int vy_reboot(void);" the captured name is
    // vy_reboot; a star before the name is accepted too. At most one name is taken from a line,
    // and the name and its opening parenthesis must be on the line where the return type starts.
    const std::regex declaration(R"(^[A-Za-z_][\w ]*[ *](\w+)\()");
    std::vector<std::string> names;
    for (std::string line; std::getline(header, line);) {
        std::smatch m;
        // A typedef of a function type could fit the pattern, although it exports nothing.
        if (line.rfind("typedef", 0) != 0 && std::regex_search(line, m, declaration))
            names.push_back(m[1]);
    }
    return names;
}

// No exported function is left out of the refusal table below.
TEST(ExportedFunctions, EachHasARowInTheRefusalTable)
{
    std::set<std::string> rows;
    for (const InsideRow &row : inside_rows())
        rows.insert(row.name);
    const std::vector<std::string> names = exported_functions();
    // With an unreadable header or a pattern that matches nothing, the loop below would have no
    // names to check and would pass. This floor makes that a failure.
    EXPECT_GT(names.size(), 80u);
    for (const std::string &name : names)
        EXPECT_EQ(rows.count(name), 1u) << name << " is missing from inside_rows()";
    // Each name has been looked up by now, so a difference in size points to a row whose function
    // the header does not declare, or to a name found twice in the header. The set merges repeated
    // rows, so those go unnoticed.
    EXPECT_EQ(rows.size(), names.size());
}

// Every exported function called from inside the tick is refused: it
// writes nothing, its log line names where it was called, and the wait in
// progress and the receiver go on as before.
TEST_F(WaitCallbacks, EveryExportedFunctionInsideTheTickIsRefused)
{
    std::multimap<std::string, std::string> sites; // refusal's file and line -> function
    for (const InsideRow &row : inside_rows()) {
        SCOPED_TRACE(row.name);
        // Each row gets a new receiver, so an inner call that did change something cannot alter
        // the result of the rows after it.
        vr::reset_all();
        vr::install_virtual_clock();
        plug("hid-fw");
        ASSERT_EQ(open(), 2);
        inside = row.call;
        called_inside = false;
        vy_set_wait_tick(call_inside, nullptr);
        // Without a reply the state request has to wait, and that wait provides the tick from
        // which the row's function is called.
        vr::fault_on("ir_state", vr::Fault::NoReply);
        capture();
        const int state = vy_get_state();
        vy_set_wait_tick(nullptr, nullptr);
        // log() ends the capture, so the calls further down are not part of this text. The name
        // hides the character buffer of the same name that the vy_log row passes.
        const std::string &text = log();
        EXPECT_LT(state, 0);
        ASSERT_TRUE(called_inside);
        EXPECT_EQ(inside_result, row.refused);
        EXPECT_EQ(writes_inside, 0u);
        const std::string refusal = "called from inside a wait or progress callback: refused\n";
        // These rows must still return their value and write nothing; what differs is that no
        // refusal may be logged.
        if (row.not_refused) {
            EXPECT_EQ(text.find(refusal), std::string::npos) << text;
        } else {
            // "[E] <file> <function>(<line>): ": the function where the
            // call was made, at its own place in its own file.
            const std::string site = row.site ? row.site : row.name;
            const size_t at = text.find(refusal);
            ASSERT_NE(at, std::string::npos) << text;
            // Searches backwards from the refusal for the nearest tag, so that other error lines
            // earlier in the log are not taken for its prefix.
            const size_t begin = text.rfind("[E] ", at);
            const std::string where = text.substr(begin, at - begin);
            EXPECT_NE(where.find(" " + site + "("), std::string::npos) << where;
            EXPECT_EQ(where.find("dispatch_rule"), std::string::npos) << where;
            // The file and the line, without the function's name.
            const size_t file_end = where.find(' ', 4);
            const size_t line_at = where.rfind('(');
            sites.emplace(where.substr(4, file_end - 4) + ":" + where.substr(line_at + 1), site);
        }
        EXPECT_EQ(vy_fw_state(), 2);
        EXPECT_EQ(vy_get_state(), 0) << "the receiver still answers";
        vy_close_device();
    }
    // Each function's refusal is logged at its own place, not a helper's.
    for (auto it = sites.begin(); it != sites.end(); it = sites.upper_bound(it->first)) {
        const auto same = sites.equal_range(it->first);
        for (auto other = same.first; other != same.second; ++other)
            EXPECT_EQ(other->second, it->second) << it->first << " is shared";
    }
}

// A refused vy_get_sku read nothing: the SKU is unknown, whatever an
// earlier read found.
TEST_F(WaitCallbacks, ARefusedSkuReadLeavesTheSkuUnknown)
{
    plug("hid-fw");
    ASSERT_EQ(open(), 2);
    // A successful read comes first, so that there is a known SKU which the refused call has to
    // make unknown. Without it, the final check could pass merely because nothing had been read
    // yet.
    ASSERT_NE(vy_get_sku(), nullptr);
    ASSERT_EQ(vy_sku_unreadable(), 0);
    inside = [] { return P(vy_get_sku()); };
    called_inside = false;
    vy_set_wait_tick(call_inside, nullptr);
    vr::fault_on("ir_state", vr::Fault::NoReply);
    EXPECT_LT(vy_get_state(), 0);
    vy_set_wait_tick(nullptr, nullptr);
    ASSERT_TRUE(called_inside);
    // 0 is the null pointer from the refused call, as converted by P.
    EXPECT_EQ(inside_result, 0);
    EXPECT_EQ(vy_sku_unreadable(), 1);
}

} // namespace
