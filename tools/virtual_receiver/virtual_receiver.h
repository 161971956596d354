// Control interface of the virtual receiver: tests and demos plug simulated
// receivers into a virtual USB bus, set fault knobs, and read back the trace
// of every exchange and the leak counters.
//
// The bus implements the hidapi and libusb-1.0 entry points the project
// calls; on the virtual clock of the tests nothing in it sleeps (configured
// from the environment it runs in real time). All functions are thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vr {

struct Version {
    uint16_t major = 0;
    uint16_t minor = 0;
    uint16_t patch = 0;
    uint32_t scm_hash = 0;
};

// Parses "4.9.8" (missing parts are 0); nullopt on anything else.
std::optional<Version> parse_version(const std::string &text);

// What to plug in. Empty texts take the persona's defaults (README.md).
struct Plug {
    std::string persona = "hid-fw";
    std::string version;      // of the persona plugged in
    std::string sku;          // application name in the app-info header
    std::string boot_version; // bootloader behind a firmware
    std::string app_version;  // firmware behind a bootloader
    bool has_app = true;      // a valid application is installed
    std::optional<uint16_t> vid;              // default: VYREL_USB_VID
    std::optional<std::string> manufacturer;  // another maker's text
    // What a generation-3 bootloader reports in "flash_info" (its memory is
    // 64 KiB whatever these say).
    uint32_t flash_kb = 64;
    uint32_t bootloader_kb = 16;
    uint32_t page_size = 64;
};

// Plugs a receiver in; returns its id (1, 2, ...). Throws
// std::invalid_argument on an unknown persona or a bad version text.
int plug(const Plug &plug = Plug{});
// Pulls the receiver out at once: every handle on it fails from now on.
void unplug(int id);
// Plugs a pulled receiver back in as what it was.
void replug(int id);
bool present(int id);
// Name of the persona that runs now ("hid-bl" after a DFU...).
std::string persona(int id);
Version version(int id);
// Virtual delay between a reboot, DFU or "enterapp" and the new
// enumeration (default 1500 ms).
void set_reenumerate_delay_ms(uint32_t ms);

// Fault knobs. Each fires on the next `count` occasions (-1: always), after
// letting `skip` occasions pass untouched (a fault in the middle of a transfer).
enum class Fault {
    NoReply,        // the receiver stays silent (HID reply, control IN data)
    WrongName,      // the reply echoes another command's name
    Status,         // the reply or data ack carries status `value`
    ShortReport,    // the reply is cut to `value` bytes (0: one byte short)
    WrongId,        // the reply carries report ID `value` (0: the other reply ID)
    StrayReport,    // a 65-byte report of ID `value` (0: 7) comes before the reply
    WriteFail,      // hid_write fails
    OpenPathFail,   // hid_open_path fails
    Disconnect,     // the receiver is pulled out after `value` more exchanges
    UsbInitFail,    // libusb_init returns `value` (0: LIBUSB_ERROR_OTHER)
    UsbListFail,    // libusb_get_device_list returns `value` (0: NO_MEM)
    DescriptorFail, // libusb_get_device_descriptor returns `value` (0: IO)
    OpenFail,       // libusb_open returns `value` (0: ACCESS)
    ClaimFail,      // libusb_claim_interface returns `value` (0: BUSY)
    StringFail,     // libusb_get_string_descriptor_ascii returns `value` (0: PIPE)
    ControlFail,    // libusb_control_transfer returns `value` (0: PIPE)
    ReplyLength,    // a control IN transfer moves `value` bytes (a lying size)
    Corrupt,        // a control OUT data stage arrives with its last byte changed
    ShortMove,      // a control OUT transfer moves only `value` bytes
    LateReply,      // the HID reply comes only when the next report is written
    DelayedReply,   // the HID reply comes `value` ms after its request, never
                    // before a reply queued earlier on its handle
};
void fault(Fault fault, int value = 0, int count = 1, int skip = 0);
// The same, counting only the occasions of the named command `command` (its
// write, its reply): a fault for one request that a poll running meanwhile
// cannot take. Replaces the knob that `fault` set.
void fault_on(const std::string &command, Fault fault, int value = 0, int count = 1, int skip = 0);

// A receiver slow to answer: each of the next `count` libusb control
// transfers (-1: all) takes `ms` before it is answered, in real time on a
// bus that follows it, on the virtual clock otherwise. A transfer whose own
// time-out is shorter ends at it with LIBUSB_ERROR_TIMEOUT, its request not
// taken by the receiver.
void slow_controls(uint32_t ms, int count = 1);

// Scripted replies to a named command, used before the model answers (the
// "test" persona has no model behind them: it answers 254 otherwise). Each
// answers once, in order; the last one keeps answering.
void script(const std::string &command, std::vector<uint8_t> payload, uint8_t status = 0);
// Scripts no reply at all to a named command (queued like script).
void silence(const std::string &command);
// Scripted data of a vendor control request `request`, as above.
void script_control(uint8_t request, std::vector<uint8_t> data);

// Queues a raw input report on interface `iface`: on every open handle, or
// for the next handle opened when none is.
void queue_report(int id, std::vector<uint8_t> report, int iface = 0);
// Input reports waiting on the receiver's handles and backlogs, held-back
// and delayed replies included.
size_t pending_reports(int id);
// Queues one result of the libusb interrupt endpoint; wakes a waiter.
void push_interrupt(int id, std::vector<uint8_t> data);
// Data pages (report 4 payloads, 64 bytes) the receiver accepted.
std::vector<std::vector<uint8_t>> data_pages(int id);
// Flash word at `addr` of a generation-3 bootloader's memory.
uint32_t flash_word(int id, uint32_t addr);
// Whether "usb_if" switched the IR report stream on.
bool ir_stream(int id);
// Appends text to the receiver's log, read by "get_log".
void append_log(int id, const std::string &text);

// Receivers of generations 1 to 3 (libusb personas).
// vr::press works on them too: firmware 1.x sends the result of a record or
// erase on its interrupt endpoint.
// The 1024-byte configuration memory, shared by firmware and bootloader.
std::vector<uint8_t> eeprom(int id);
void set_eeprom(int id, size_t at, const std::vector<uint8_t> &bytes);
// State of the record and erase machine (0 normal ... 6 no such button).
int usb_state(int id);
// Whether a host thread is blocked on the receiver's interrupt endpoint.
bool waiting_for_result(int id);
// Flash of bootloaders 1 and 2 (16 KiB, pages of 128 bytes).
std::vector<uint8_t> usb_flash(int id);

// The trace: every call, exchange and read, in order.
struct Exchange {
    enum Kind { Call, HidWrite, HidRead, Control, Interrupt, Note };
    Kind kind = Call;
    std::string name; // call or command name, "C2/01" for control, note text
    std::vector<uint8_t> out; // bytes from the host (report; setup + data)
    std::vector<uint8_t> in;  // bytes from the receiver (reply queued, data)
    int result = 0;
    int device = 0;
    uint64_t at_us = 0;
};
std::vector<Exchange> trace();
// In a program (until reset_all) and after configure, the trace keeps only
// its newest entries, so a program that runs for hours stays small.
constexpr size_t PROGRAM_TRACE_ENTRIES = 4096;
// Names of the named commands written, in order.
std::vector<std::string> commands();
// Names of the Call entries (hid_open_path, libusb_close...), in order.
std::vector<std::string> calls();
std::string trace_text();
void clear_trace();
std::string hex(const std::vector<uint8_t> &bytes);

// Leak counters: all zero when every resource was given back.
struct Counters {
    int hid_handles = 0;
    int hid_init_balance = 0;  // hid_init minus hid_exit
    int hid_enumerations = 0;  // hid_enumerate lists not freed
    int libusb_init_balance = 0;
    int libusb_handles = 0;
    int claimed_interfaces = 0;
    int device_lists = 0;      // libusb device lists not freed
    int libusb_devices = 0;    // libusb_device references held
    bool all_zero() const;
};
Counters counters();
std::string counters_text(const Counters &c);

// Firmware 4.x model: the record and erase state machine and the
// configuration memory (README.md).
// A remote button seen by the receiver: recorded, erased or only noted,
// by the state; te is its inter-key value (firmware 4.x only).
void press(int id, uint32_t hash, uint32_t te = 40);
// State as "ir_state" reports it (0 normal ... 6 no such button).
int ir_state(int id);
// The configuration image, as long as its header says (cut at the memory's end).
std::vector<uint8_t> config_image(int id);
// Writes bytes at the start of the configuration memory; nothing recomputed.
void load_config_memory(int id, const std::vector<uint8_t> &bytes);
// Magic and checksum of the configuration image hold.
bool config_crc_ok(int id);
// Size of the configuration memory (default 8192); formats it.
void set_config_capacity(int id, size_t bytes);
bool debug_pipe(int id, uint32_t pipe);
// Texts "versionx" reports (defaults "master", "clean"); each is cut to 13
// characters and left unterminated at that length.
void set_build_texts(int id, const std::string &branch, const std::string &dirty);
// Hash of the last signal seen in normal mode ("irhist").
uint32_t last_hash(int id);
// Virtual ms until a record or erase request is answered by a press (0: never);
// with repeat_last a recording's press is the last stored button again.
void set_autopress(int id, uint32_t ms, bool repeat_last = false);
// Writes into the receiver's flash, where the application header lives.
void write_flash(int id, uint32_t addr, const std::vector<uint8_t> &bytes);

// Unplugs everything, frees every handle and list, clears knobs, scripts,
// trace and counters, and sets the virtual clock back. Test teardown.
void reset_all();
// Applies a VYREL_VIRTUAL_RECEIVER text (README.md) as a program's first use
// does: plugs what it names, on its schedule, and the bus follows real time
// until the next reset_all. False, with a line on stderr, when the text
// cannot be used.
bool configure(const std::string &text);

// Virtual clock in microseconds: advanced by time-outs and virtual sleeps.
uint64_t now_us();
void advance_us(uint64_t us);
// Points libtime's clock seam at the virtual clock (static library only);
// uninstall restores the system clock.
void install_virtual_clock();
void uninstall_virtual_clock();

} // namespace vr
