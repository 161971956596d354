/*
 * Simulates a USB bus in memory: receivers are plugged, restart and leave, on a clock that can
 * jump forward instead of sleeping. advance() and wait() move time on, and sync() then runs what
 * has fallen due, passing state changes to on() and played frames to queue_report(). Leaving the
 * bus raises a receiver's epoch, which cuts off handles opened before. Fault knobs and scripted
 * answers are used up as they are asked for, while record() stamps the trace. Nothing here locks
 * the bus mutex; wait() needs it held by its caller.
 */
#include "bus.h"

#include "virtual_receiver_ir.h"

#include <vyrel/settings.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace vr::detail {

namespace {

constexpr uint64_t CLOCK_START_US = 1000000000;

// Monotonic, so setting the wall clock does not move bus time. 2 s and 500000 ns give 2000500.
uint64_t real_now_us()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

} // namespace

// The strings must come from malloc and the nodes from new, to match free() and delete here. A
// null head does nothing.
void free_device_info(hid_device_info *head)
{
    while (head) {
        hid_device_info *next = head->next;
        free(head->path);
        free(head->serial_number);
        free(head->manufacturer_string);
        free(head->product_string);
        delete head;
        head = next;
    }
}

} // namespace vr::detail

hid_device_::~hid_device_()
{
    vr::detail::free_device_info(info);
}

namespace vr::detail {

std::string manufacturer_of(const Device &d)
{
    // A manufacturer given at plug time wins, even an empty one; otherwise the persona's role
    // decides.
    if (d.manufacturer)
        return *d.manufacturer;
    return d.rx.persona->role == Role::Boot ? VYREL_MFR_BOOT : VYREL_MFR_APP;
}

std::string product_of(const Device &d)
{
    return d.rx.persona->product;
}

// Id 7 gives "VR0007". Longer ids widen the text, and 16 bytes hold any int.
std::string serial_of(const Device &d)
{
    char text[16];
    snprintf(text, sizeof text, "VR%04d", d.id);
    return text;
}

// reset() clears log_limit, so the limit is set after it, and configure() comes last so that its
// settings survive. configure() gets the bus as an argument; calling bus() from inside call_once
// would deadlock.
Bus &bus()
{
    static Bus b;
    static std::once_flag configured;
    std::call_once(configured, [] {
        b.reset();
        // A program's trace stays bounded; reset_all, where tests start, lifts the bound.
        b.log_limit = PROGRAM_TRACE_ENTRIES;
        if (const char *text = std::getenv("VYREL_VIRTUAL_RECEIVER"))
            configure(b, text);
    });
    return b;
}

// The bus keeps ownership. The pointer survives growth of the vector, but not reset().
Device *Bus::find(int id)
{
    for (auto &d : devices)
        if (d->id == id)
            return d.get();
    return nullptr;
}

Device *Bus::running(int id)
{
    Device *d = find(id);
    return d && d->phase == Phase::Running ? d : nullptr;
}

// A handle opened on epoch 0 stays dead after an unplug and replug: the receiver runs again, but
// its epoch is now 1.
Device *Bus::live(int id, int epoch)
{
    Device *d = running(id);
    return d && d->epoch == epoch ? d : nullptr;
}

int Bus::plug(const Plug &p)
{
    auto d = std::make_unique<Device>(next_id_, p);
    d->vid = p.vid.value_or(VYREL_USB_VID);
    d->manufacturer = p.manufacturer;
    appear(*d);
    devices.push_back(std::move(d));
    call("plug", 0, next_id_);
    return next_id_++;
}

// Callers set the next phase themselves. Reports already queued on open handles stay there; the
// notify lets sleeping threads test their condition again.
void Bus::vanish(Device &d)
{
    d.epoch++;
    d.rx.player.stop();
    d.backlog.clear();
    d.interrupts.clear();
    cv.notify_all();
}

// The number is counted across all receivers and not cleared by reset(), so paths built from it do
// not repeat.
void Bus::appear(Device &d)
{
    d.phase = Phase::Running;
    d.appearance = ++next_appearance_;
}

void Bus::on(Device &d, Event e)
{
    switch (d.phase) {
    case Phase::Running:
        if (e == Event::Unplug) {
            vanish(d);
            d.phase = Phase::Unplugged;
        } else if (e == Event::Restart && d.pending != Restart::None) {
            // The kind of restart must be stored in pending before this event is sent, or the
            // event is only noted.
            vanish(d);
            d.phase = Phase::Restarting;
            // Widened before multiplying, as a long delay in microseconds would overflow 32 bits.
            // 1500 ms becomes 1500000.
            d.back_at = now() + uint64_t(reenumerate_delay_ms) * 1000u;
        } else {
            note("event ignored: the receiver runs", d.id);
        }
        return;
    case Phase::Restarting:
        if (e == Event::Due) {
            d.rx.restart(d.pending);
            d.pending = Restart::None;
            appear(d);
            call("enumerated", 0, d.id);
        } else if (e == Event::Unplug) {
            // vanish() already ran when the restart began, so the epoch is not raised a second
            // time.
            d.pending = Restart::None;
            d.phase = Phase::Unplugged;
        } else {
            note("event ignored: the receiver restarts", d.id);
        }
        return;
    case Phase::Unplugged:
        if (e == Event::Replug)
            appear(d);
        else
            note("event ignored: the receiver is unplugged", d.id);
        return;
    }
}

void Bus::set_fault(Fault f, int value, int count, int skip, const std::string &command)
{
    // Disconnect is a plain countdown of exchanges and not a knob; count, skip and command have no
    // effect on it.
    if (f == Fault::Disconnect) {
        disconnect_in = value;
        return;
    }
    knobs_[f] = Knob{value, count, skip, command};
}

// With skip 2 and count 1, two matching occasions pass, the third returns the value and later ones
// get nothing. Other commands use up neither number, and a negative count never runs out.
std::optional<int> Bus::take(Fault f, const std::string &command)
{
    auto it = knobs_.find(f);
    if (it == knobs_.end() || it->second.count == 0)
        return std::nullopt;
    if (!it->second.command.empty() && it->second.command != command)
        return std::nullopt;
    if (it->second.skip > 0) {
        it->second.skip--;
        return std::nullopt;
    }
    if (it->second.count > 0)
        it->second.count--;
    return it->second.value;
}

// With disconnect_in at 2, two exchanges pass and the third pulls the cable. The counter goes back
// to -1 first, so a replugged receiver is not cut off again.
bool Bus::exchange_allowed(Device &d)
{
    if (disconnect_in < 0)
        return true;
    if (disconnect_in > 0) {
        disconnect_in--;
        return true;
    }
    disconnect_in = -1;
    call("disconnect", 0, d.id);
    on(d, Event::Unplug);
    return false;
}

namespace {

// Scripted answers answer once each, in order; the last one sticks.
template <class Map, class Key>
auto take_sticky(Map &scripts, const Key &key) -> std::optional<typename Map::mapped_type::value_type>
{
    auto it = scripts.find(key);
    if (it == scripts.end() || it->second.empty())
        return std::nullopt;
    // Must be a copy, because pop_front() destroys the element.
    auto answer = it->second.front();
    if (it->second.size() > 1)
        it->second.pop_front();
    return answer;
}

} // namespace

std::optional<Scripted> Bus::take_script(const std::string &name)
{
    return take_sticky(scripts, name);
}

std::optional<Bytes> Bus::take_control_script(uint8_t request)
{
    return take_sticky(control_scripts, request);
}

// The virtual offset counts in real-time mode too, so advance() still moves the clock there.
uint64_t Bus::now()
{
    return virtual_us_ + (follow_real_time ? real_now_us() - real_base_us_ : 0);
}

void Bus::advance(uint64_t us)
{
    virtual_us_ += us;
    sync();
}

// May return a time already past. Whatever is reported here must be consumed by sync() once due,
// or advance_until() would loop without end.
std::optional<uint64_t> Bus::next_event()
{
    std::optional<uint64_t> next;
    auto consider = [&](uint64_t at) {
        if (!next || at < *next)
            next = at;
    };
    for (auto &d : devices) {
        if (d->phase == Phase::Restarting)
            consider(d->back_at);
        if (d->phase == Phase::Running)
            if (const auto due = d->rx.player.due_at())
                consider(*due);
    }
    for (const Timed &t : timeline)
        consider(t.at_us);
    for (auto &h : hid_handles)
        if (!h.second->delayed.empty())
            consider(h.second->delayed.front().first);
    return next;
}

// Due frames are queued before the timeline runs, so a frame and an unplug handled in the same
// pass still leave the report on open handles.
void Bus::sync()
{
    const uint64_t t = now();
    for (auto &d : devices)
        if (d->phase == Phase::Restarting && d->back_at <= t)
            on(*d, Event::Due);
    for (auto &d : devices)
        if (d->phase == Phase::Running)
            while (auto frame = d->rx.player.take_due(t))
                for (auto &report : ir_frame_reports(frame->durations, frame->elapsed))
                    queue_report(*d, std::move(report), IR_INTERFACE, false);
    for (auto &h : hid_handles) {
        auto &delayed = h.second->delayed;
        for (; !delayed.empty() && delayed.front().first <= t; delayed.pop_front()) {
            h.second->queue.push_back(std::move(delayed.front().second));
            cv.notify_all();
        }
    }
    while (!timeline.empty() && timeline.front().at_us <= t) {
        // Copied because erase() invalidates the front entry. An event for an unknown id is
        // dropped.
        const Timed due = timeline.front();
        timeline.erase(timeline.begin());
        if (Device *d = find(due.device))
            on(*d, due.event);
    }
}

void Bus::schedule(uint64_t at_us, int device, Event event)
{
    // upper_bound puts a new entry behind those of equal time, so simultaneous events run in the
    // order they were scheduled.
    auto later = std::upper_bound(timeline.begin(), timeline.end(), at_us,
                                  [](uint64_t at, const Timed &t) { return at < t.at_us; });
    timeline.insert(later, Timed{at_us, device, event});
}

void Bus::queue_report(Device &d, Bytes report, int iface, bool keep)
{
    bool delivered = false;
    for (auto &h : hid_handles) {
        // The epoch test keeps reports of a replugged receiver away from handles opened before it
        // left.
        if (h.second->device == d.id && h.second->epoch == d.epoch && h.second->iface == iface) {
            h.second->queue.push_back(report);
            delivered = true;
        }
    }
    if (!delivered && keep)
        d.backlog[iface].push_back(std::move(report));
    cv.notify_all();
}

// Steps from event to event so that done() is tested after each. From 100 with an event at 150 and
// deadline 200, the clock stops at 150, then goes to 200 if done() is still false. Reaching the
// deadline returns without testing done() again.
void Bus::advance_until(uint64_t deadline, const std::function<bool()> &done)
{
    for (;;) {
        const auto next = next_event();
        const uint64_t t = now();
        if (!next || *next > deadline) {
            if (deadline > t)
                virtual_us_ += deadline - t;
            sync();
            return;
        }
        if (*next > t)
            virtual_us_ += *next - t;
        sync();
        if (done())
            return;
    }
}

void Bus::wait(std::unique_lock<std::mutex> &lock, uint64_t deadline,
               const std::function<bool()> &done)
{
    // On the virtual clock the lock stays held throughout and the thread does not sleep.
    if (!follow_real_time) {
        if (deadline != NO_DEADLINE)
            advance_until(deadline, done);
        else
            while (!done() && next_event())
                advance_until(*next_event(), done);
        return;
    }
    for (;;) {
        sync();
        const uint64_t t = now();
        if (done() || t >= deadline)
            return;
        const uint64_t wake = std::min(deadline, next_event().value_or(NO_DEADLINE));
        // NO_DEADLINE is too large for a signed duration, so this case waits untimed for a notify.
        // Both waits release the lock, and the loop tests everything again after a spurious
        // wakeup.
        if (wake == NO_DEADLINE)
            cv.wait(lock);
        else
            cv.wait_for(lock, std::chrono::microseconds(wake > t ? wake - t : 0));
    }
}

void Bus::record(Exchange e)
{
    e.at_us = now();
    log.push_back(std::move(e));
    if (log_limit && log.size() > log_limit)
        log.pop_front();
}

void Bus::call(const char *name, int result, int device)
{
    Exchange e;
    e.kind = Exchange::Call;
    e.name = name;
    e.result = result;
    e.device = device;
    record(std::move(e));
}

// Every unexpected event of the bus and the model takes this one path.
void Bus::note(const std::string &text, int device)
{
    Exchange e;
    e.kind = Exchange::Note;
    e.name = text;
    e.device = device;
    record(std::move(e));
}

void Bus::set_error(hid_device *h, const wchar_t *text)
{
    std::wstring &slot = h ? h->error : global_error;
    slot = text;
    (h ? h->has_error : has_global_error) = true;
}

// Claims left at close add to those still held, so 1 and 2 give 3. libusb devices are counted by
// references, not objects.
Counters Bus::counters()
{
    Counters c;
    c.hid_handles = int(hid_handles.size());
    c.hid_init_balance = hid_init_balance;
    c.hid_enumerations = int(enumerations.size());
    c.libusb_init_balance = libusb_init_balance;
    c.libusb_handles = int(usb_handles.size());
    c.claimed_interfaces = claims_left_at_close;
    for (auto &h : usb_handles)
        c.claimed_interfaces += int(h.second->claimed.size());
    c.device_lists = int(device_lists.size());
    for (auto &d : usb_devices)
        c.libusb_devices += d.second->refs;
    return c;
}

void Bus::reset()
{
    for (auto &d : devices)
        vanish(*d);
    devices.clear();
    hid_handles.clear();
    usb_handles.clear();
    usb_devices.clear();
    // Frees only the pointer arrays; the devices themselves belong to usb_devices.
    for (libusb_device **list : device_lists)
        delete[] list;
    device_lists.clear();
    for (hid_device_info *head : enumerations)
        free_device_info(head);
    enumerations.clear();
    scripts.clear();
    control_scripts.clear();
    log.clear();
    log_limit = 0;
    knobs_.clear();
    global_error.clear();
    has_global_error = false;
    hid_init_balance = 0;
    libusb_init_balance = 0;
    claims_left_at_close = 0;
    reenumerate_delay_ms = 1500;
    disconnect_in = -1;
    follow_real_time = false;
    timeline.clear();
    virtual_us_ = CLOCK_START_US;
    // Taken afresh so that elapsed real time counts from this reset.
    real_base_us_ = real_now_us();
    next_id_ = 1;
}

} // namespace vr::detail
