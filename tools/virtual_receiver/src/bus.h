// The virtual USB bus: receivers, handles and their input queues, the
// virtual clock, the fault knobs, the trace and the leak counters. One
// mutex guards it all; hidapi.cpp and libusb.cpp are thin entries into it.
#pragma once

#include "receiver.h"
#include "virtual_receiver.h"

#include <hidapi.h>
#include <libusb.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// hidapi's opaque handle.
struct hid_device_ {
    int device = 0;
    int epoch = 0; // the receiver's appearance it was opened on
    int iface = 0;
    std::deque<Bytes> queue;
    std::deque<Bytes> late; // replies held back until the next write
    std::deque<std::pair<uint64_t, Bytes>> delayed; // replies due at a bus time, in order
    std::wstring error;
    bool has_error = false;
    hid_device_info *info = nullptr; // hid_get_device_info's, made at its first call
    ~hid_device_();
};

// libusb's opaque device, one per device-list entry.
struct libusb_device {
    int device = 0;
    int epoch = 0;
    int refs = 0;
    libusb_device_descriptor descriptor{};
};

struct libusb_device_handle {
    libusb_device *dev = nullptr;
    std::set<int> claimed;
    bool closing = false;
    int waiters = 0; // threads waiting inside an interrupt transfer
};

struct libusb_context {
    int unused = 0;
};

namespace vr::detail {

// Life of a receiver on the bus.
enum class Phase { Running, Restarting, Unplugged };
enum class Event { Unplug, Replug, Restart, Due };

struct Device {
    Device(int id_, const Plug &plug) : id(id_), rx(plug) {}
    int id;
    uint16_t vid = 0;
    std::optional<std::string> manufacturer;
    Receiver rx;
    Phase phase = Phase::Running;
    Restart pending = Restart::None;
    uint64_t back_at = 0;
    int epoch = 0;      // bumped whenever the receiver leaves the bus
    int appearance = 0; // number in its paths, new at every enumeration
    std::map<int, std::deque<Bytes>> backlog; // reports for the next handle
    std::deque<Bytes> interrupts;
    // ms after the host has read the last frame of the IR file until the
    // receiver, pulled out then, is put back; once (`irleave').
    std::optional<uint32_t> leave_after_file_ms;
};

// A plug event at a time of the bus clock.
struct Timed {
    uint64_t at_us;
    int device;
    Event event;
};

constexpr uint64_t NO_DEADLINE = UINT64_MAX;

struct Scripted {
    Bytes payload;
    uint8_t status = 0;
    bool silent = false; // no reply at all
    bool leaves = false; // pulled out as the request arrives: no reply
};

class Bus {
public:
    std::mutex mutex;
    std::condition_variable cv;

    std::vector<std::unique_ptr<Device>> devices;
    std::map<hid_device *, std::unique_ptr<hid_device>> hid_handles;
    std::map<libusb_device *, std::unique_ptr<libusb_device>> usb_devices;
    std::map<libusb_device_handle *, std::unique_ptr<libusb_device_handle>> usb_handles;
    std::set<libusb_device **> device_lists;
    std::set<hid_device_info *> enumerations;
    std::map<std::string, std::deque<Scripted>> scripts;
    std::map<uint8_t, std::deque<Bytes>> control_scripts;
    std::deque<Exchange> log;
    size_t log_limit = 0; // newest entries kept; 0: all
    libusb_context context;
    std::wstring global_error;
    bool has_global_error = false;

    int hid_init_balance = 0;
    int libusb_init_balance = 0;
    int claims_left_at_close = 0;
    uint32_t reenumerate_delay_ms = 1500;
    int disconnect_in = -1; // exchanges left before the cable is pulled
    bool follow_real_time = false; // configured from the environment
    std::vector<Timed> timeline;   // plug, unplug and replug on a schedule, in time order

    Device *find(int id);
    Device *running(int id);
    // The running receiver behind a handle opened on `epoch`; null if gone.
    Device *live(int id, int epoch);
    int plug(const Plug &p);
    // The receiver's life: one state machine.
    void on(Device &d, Event e);

    // Fault knobs.
    // An empty `command` counts every occasion.
    void set_fault(Fault f, int value, int count, int skip, const std::string &command = {});
    // `command`: the named command of the occasion, empty where there is none.
    std::optional<int> take(Fault f, const std::string &command = {});
    // Counts an exchange; false when the cable is pulled before it.
    bool exchange_allowed(Device &d);
    std::optional<Scripted> take_script(const std::string &name);
    std::optional<Bytes> take_control_script(uint8_t request);

    // Virtual clock.
    uint64_t now();
    void advance(uint64_t us);
    // Lets virtual time run to `deadline` or until `done` holds after an event.
    void advance_until(uint64_t deadline, const std::function<bool()> &done);
    // Waits until `done` holds or the clock reaches `deadline`. On the
    // virtual clock time jumps (with NO_DEADLINE: until no event is left);
    // following real time the thread sleeps, woken by queued reports and
    // due events.
    void wait(std::unique_lock<std::mutex> &lock, uint64_t deadline,
              const std::function<bool()> &done);
    // Runs the events that are due: restarts, the timeline, played frames.
    void sync();
    std::optional<uint64_t> next_event();

    void schedule(uint64_t at_us, int device, Event event);
    // Queues an input report on the handles open on `iface`; with none, it
    // waits for the next handle opened there, or is dropped unless `keep`.
    void queue_report(Device &d, Bytes report, int iface, bool keep);

    void record(Exchange e);
    void call(const char *name, int result, int device = 0);
    void note(const std::string &text, int device = 0);
    void set_error(hid_device *h, const wchar_t *text);

    Counters counters();
    // Back to an empty bus; no thread may be inside a transfer.
    void reset();

private:
    struct Knob {
        int value = 0;
        int count = 0;
        int skip = 0; // occasions let pass before the first firing
        std::string command; // only its occasions count; empty: all
    };
    std::map<Fault, Knob> knobs_;
    uint64_t virtual_us_ = 0;
    uint64_t real_base_us_ = 0;
    int next_appearance_ = 0;
    int next_id_ = 1;

    void vanish(Device &d);
    void appear(Device &d);
};

// The bus, configured from VYREL_VIRTUAL_RECEIVER at first use.
Bus &bus();
void free_device_info(hid_device_info *head);
// String descriptors.
std::string manufacturer_of(const Device &d);
std::string product_of(const Device &d);
std::string serial_of(const Device &d);
// Applies a VYREL_VIRTUAL_RECEIVER text; false (and a line on stderr) when
// it cannot be used.
bool configure(Bus &b, const std::string &text);

} // namespace vr::detail
