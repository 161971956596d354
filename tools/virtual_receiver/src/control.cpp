// The control interface of virtual_receiver.h.
#include "bus.h"
#include "slow_control.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace vr {

using namespace detail;

namespace {

using Lock = std::unique_lock<std::mutex>;

// The bus mutex must be held by the caller, and the reference is good only while it stays held. An
// unknown id throws, so callers need no null check.
Device &device_or_throw(Bus &b, int id)
{
    Device *d = b.find(id);
    if (!d)
        throw std::invalid_argument("virtual receiver: no receiver " + std::to_string(id));
    return *d;
}

} // namespace

std::optional<Version> parse_version(const std::string &text)
{
    Version v;
    uint16_t *parts[] = {&v.major, &v.minor, &v.patch};
    size_t i = 0;
    size_t at = 0;
    while (i < 3) {
        size_t end = at;
        unsigned long n = 0;
        // The n <= 65535 test ends the loop before n can overflow: "99999999999" stops at 99999
        // with digits left over, and the range check below refuses it.
        while (end < text.size() && isdigit(static_cast<unsigned char>(text[end])) && n <= 65535)
            n = n * 10 + unsigned(text[end++] - '0');
        if (end == at || n > 65535)
            return std::nullopt;
        *parts[i++] = uint16_t(n);
        if (end == text.size())
            return v;
        if (text[end] != '.')
            return std::nullopt;
        at = end + 1;
    }
    return std::nullopt;
}

int plug(const Plug &p)
{
    Bus &b = bus();
    Lock lock(b.mutex);
    return b.plug(p);
}

void unplug(int id)
{
    Bus &b = bus();
    Lock lock(b.mutex);
    b.on(device_or_throw(b, id), Event::Unplug);
}

void replug(int id)
{
    Bus &b = bus();
    Lock lock(b.mutex);
    b.on(device_or_throw(b, id), Event::Replug);
}

bool present(int id)
{
    Bus &b = bus();
    Lock lock(b.mutex);
    b.sync();
    return b.running(id) != nullptr;
}

std::string persona(int id)
{
    Bus &b = bus();
    Lock lock(b.mutex);
    b.sync();
    return device_or_throw(b, id).rx.persona->name;
}

Version version(int id)
{
    Bus &b = bus();
    Lock lock(b.mutex);
    b.sync();
    return device_or_throw(b, id).rx.version;
}

void set_reenumerate_delay_ms(uint32_t ms)
{
    Bus &b = bus();
    Lock lock(b.mutex);
    b.reenumerate_delay_ms = ms;
}

void fault(Fault f, int value, int count, int skip)
{
    Bus &b = bus();
    Lock lock(b.mutex);
    b.set_fault(f, value, count, skip);
}

void fault_on(const std::string &command, Fault f, int value, int count, int skip)
{
    Bus &b = bus();
    Lock lock(b.mutex);
    b.set_fault(f, value, count, skip, command);
}

// The answer lines up behind those already scripted for the command. named_command asks for a
// script before it turns to the receiver model, so a scripted command never reaches the model.
void script(const std::string &command, std::vector<uint8_t> payload, uint8_t status)
{
    Bus &b = bus();
    Lock lock(b.mutex);
    b.scripts[command].push_back(Scripted{std::move(payload), status});
}

// The entry is marked silent, so its empty payload and zero status are never sent to the host.
void silence(const std::string &command)
{
    Bus &b = bus();
    Lock lock(b.mutex);
    b.scripts[command].push_back(Scripted{{}, 0, true});
}

void script_control(uint8_t request, std::vector<uint8_t> data)
{
    Bus &b = bus();
    Lock lock(b.mutex);
    b.control_scripts[request].push_back(std::move(data));
}

void queue_report(int id, std::vector<uint8_t> report, int iface)
{
    Bus &b = bus();
    Lock lock(b.mutex);
    b.queue_report(device_or_throw(b, id), std::move(report), iface, true);
}

// Counts what a host could still read: the backlog no handle has taken yet, plus the queued,
// held-back late and delayed replies of the current handles. With 2 reports in the backlog, 1
// queued and 1 late the result is 4.
size_t pending_reports(int id)
{
    Bus &b = bus();
    Lock lock(b.mutex);
    Device &d = device_or_throw(b, id);
    size_t n = 0;
    for (auto &q : d.backlog)
        n += q.second.size();
    // A handle of another epoch was opened on an earlier connection of the same receiver and can
    // no longer read, so its leftovers do not count.
    for (auto &h : b.hid_handles)
        if (h.second->device == id && h.second->epoch == d.epoch)
            n += h.second->queue.size() + h.second->late.size() + h.second->delayed.size();
    return n;
}

void push_interrupt(int id, std::vector<uint8_t> data)
{
    Bus &b = bus();
    Lock lock(b.mutex);
    device_or_throw(b, id).interrupts.push_back(std::move(data));
    b.cv.notify_all();
}

std::vector<std::vector<uint8_t>> data_pages(int id)
{
    Bus &b = bus();
    Lock lock(b.mutex);
    return device_or_throw(b, id).rx.pages;
}

uint32_t flash_word(int id, uint32_t addr)
{
    Bus &b = bus();
    Lock lock(b.mutex);
    return device_or_throw(b, id).rx.flash_word(addr);
}

bool ir_stream(int id)
{
    Bus &b = bus();
    Lock lock(b.mutex);
    return device_or_throw(b, id).rx.ir_stream();
}

void append_log(int id, const std::string &text)
{
    Bus &b = bus();
    Lock lock(b.mutex);
    device_or_throw(b, id).rx.append_log(text);
}

std::vector<Exchange> trace()
{
    Bus &b = bus();
    Lock lock(b.mutex);
    return std::vector<Exchange>(b.log.begin(), b.log.end());
}

std::vector<std::string> commands()
{
    Bus &b = bus();
    Lock lock(b.mutex);
    std::vector<std::string> names;
    // hid_write names data pages "data" and leaves the name empty for report IDs it does not know;
    // both are dropped here, which leaves the named commands.
    for (const Exchange &e : b.log)
        if (e.kind == Exchange::HidWrite && e.name != "data" && !e.name.empty())
            names.push_back(e.name);
    return names;
}

std::vector<std::string> calls()
{
    Bus &b = bus();
    Lock lock(b.mutex);
    std::vector<std::string> names;
    for (const Exchange &e : b.log)
        if (e.kind == Exchange::Call)
            names.push_back(e.name);
    return names;
}

// Upper-case pairs with single spaces between: {0x0A, 0xFF} becomes "0A FF" and an empty vector
// "". The buffer of 4 holds exactly a space, two digits and the terminator.
std::string hex(const std::vector<uint8_t> &bytes)
{
    std::string text;
    char byte[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        snprintf(byte, sizeof byte, i ? " %02X" : "%02X", bytes[i]);
        text += byte;
    }
    return text;
}

std::string trace_text()
{
    // Indexed by Exchange::Kind, so the order must match that enum; a new kind needs its word
    // here.
    static const char *const kinds[] = {"call", "write", "read", "control", "interrupt", "note"};
    Bus &b = bus();
    Lock lock(b.mutex);
    std::ostringstream out;
    for (const Exchange &e : b.log) {
        out << e.at_us << " [" << e.device << "] " << kinds[e.kind] << ' ' << e.name << " = "
            << e.result << '\n';
        if (!e.out.empty())
            out << "  > " << hex(e.out) << '\n';
        if (!e.in.empty())
            out << "  < " << hex(e.in) << '\n';
    }
    return out.str();
}

void clear_trace()
{
    Bus &b = bus();
    Lock lock(b.mutex);
    b.log.clear();
}

// Tests for exactly zero, so a balance knocked off zero by an extra release fails as well as a
// leak.
bool Counters::all_zero() const
{
    return hid_handles == 0 && hid_init_balance == 0 && hid_enumerations == 0 &&
           libusb_init_balance == 0 && libusb_handles == 0 && claimed_interfaces == 0 &&
           device_lists == 0 && libusb_devices == 0;
}

std::string counters_text(const Counters &c)
{
    std::ostringstream out;
    out << "hid_handles=" << c.hid_handles << " hid_init_balance=" << c.hid_init_balance
        << " hid_enumerations=" << c.hid_enumerations
        << " libusb_init_balance=" << c.libusb_init_balance
        << " libusb_handles=" << c.libusb_handles
        << " claimed_interfaces=" << c.claimed_interfaces << " device_lists=" << c.device_lists
        << " libusb_devices=" << c.libusb_devices;
    return out.str();
}

Counters counters()
{
    Bus &b = bus();
    Lock lock(b.mutex);
    return b.counters();
}

void reset_all()
{
    Bus &b = bus();
    Lock lock(b.mutex);
    // Blocked interrupt transfers leave before their handles go.
    for (auto &h : b.usb_handles)
        h.second->closing = true;
    b.cv.notify_all();
    // The wait releases the mutex, which lets the interrupt transfers wake, see closing and leave.
    // The predicate goes over the handles again after each wakeup until none has waiters.
    b.cv.wait(lock, [&] {
        for (auto &h : b.usb_handles)
            if (h.second->waiters)
                return false;
        return true;
    });
    b.reset();
    forget_slow_controls();
}

bool configure(const std::string &text)
{
    Bus &b = bus();
    Lock lock(b.mutex);
    return detail::configure(b, text);
}

// Takes the bus mutex, which is not recursive, so code that already holds it must call Bus::now()
// instead. The libtime clock seam gets its time here.
uint64_t now_us()
{
    Bus &b = bus();
    Lock lock(b.mutex);
    return b.now();
}

void advance_us(uint64_t us)
{
    Bus &b = bus();
    Lock lock(b.mutex);
    b.advance(us);
}

} // namespace vr
