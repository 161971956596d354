// hidapi entry points over the virtual bus.
#include "bus.h"

#include <wib/packet.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>

using namespace vr;
using namespace vr::detail;

namespace {

// Offsets in a named command's report, after its report ID.
constexpr size_t STATUS_AT = 1 + CMD_NAME_SIZE;
constexpr size_t PAYLOAD_AT = 1 + CMD_HEADER_SIZE;

std::wstring widen(const std::string &s)
{
    return std::wstring(s.begin(), s.end());
}

wchar_t *wdup(const std::wstring &s)
{
    return wcsdup(s.c_str());
}

// Joins id, appearance and interface, as in "virtual-receiver:1:2:0". hid_open_path compares the
// appearance, so a path listed for an earlier one no longer opens.
std::string path_of(const Device &d, int iface)
{
    return "virtual-receiver:" + std::to_string(d.id) + ":" + std::to_string(d.appearance) +
           ":" + std::to_string(iface);
}

// What hid_enumerate and hid_get_device_info tell of one interface.
hid_device_info *device_info(const Device &d, int iface)
{
    const Persona &p = *d.rx.persona;
    // The node comes from new but its strings from strdup and wcsdup, so releasing it takes delete
    // for the one and free() for the others.
    auto *info = new hid_device_info{};
    info->path = strdup(path_of(d, iface).c_str());
    info->vendor_id = d.vid;
    info->product_id = p.pid;
    info->serial_number = wdup(widen(serial_of(d)));
    // Version 4.9 becomes 0x0409; the patch is left out and the minor cut to 8 bits.
    info->release_number = uint16_t(d.rx.version.major << 8 | (d.rx.version.minor & 0xFF));
    info->manufacturer_string = wdup(widen(manufacturer_of(d)));
    info->product_string = wdup(widen(p.product));
    info->usage_page = 0xFF00;
    info->usage = 1;
    info->interface_number = iface;
    info->bus_type = HID_API_BUS_USB;
    return info;
}

// Looks the pointer up before anything reads through it, so a null or closed handle only leaves a
// note and the caller fails the call.
bool known(Bus &b, hid_device *h)
{
    if (h && b.hid_handles.count(h))
        return true;
    b.note("hidapi call on an unknown handle");
    return false;
}

// The running receiver behind `h`, or null with the handle's error set.
Device *live_device(Bus &b, hid_device *h)
{
    // A handle is tied to the epoch it was opened in, not just to the receiver's id.
    Device *d = b.live(h->device, h->epoch);
    if (!d)
        b.set_error(h, L"device disconnected");
    return d;
}

// Faults that change what comes back; `named` replies carry a name field.
void deliver(Bus &b, hid_device *h, Bytes reply, bool named, Exchange &ex)
{
    const std::string command = named ? ex.name : std::string();
    // A dropped or late reply ends the delivery here, so the faults further down are not taken for
    // it and the trace entry shows no incoming bytes.
    if (b.take(Fault::NoReply, command))
        return;
    if (b.take(Fault::LateReply, command)) {
        // Held until the next hid_write on this handle, which queues it ahead of the new reply.
        h->late.push_back(std::move(reply));
        return;
    }
    if (named && b.take(Fault::WrongName, command)) {
        std::fill(reply.begin() + 1, reply.begin() + 1 + CMD_NAME_SIZE, 0);
        memcpy(&reply[1], "wrongname", 9);
    }
    // The status sits behind the name field in a named reply, but directly after the report ID in
    // a data page reply.
    if (auto status = b.take(Fault::Status, command))
        reply[named ? STATUS_AT : 1] = uint8_t(*status);
    // A nonzero value is used as the ID. With 0 the 32-byte command reply ID turns into the
    // 64-byte one, and any other ID into the 32-byte one.
    if (auto id = b.take(Fault::WrongId, command))
        reply[0] = *id                               ? uint8_t(*id)
                   : reply[0] == REPORT_CMD_REPLY_32 ? uint8_t(REPORT_CMD_REPLY_64)
                                                     : uint8_t(REPORT_CMD_REPLY_32);
    // A value of 0 drops the last byte. Otherwise it is the new length, never longer than the
    // reply: 20 cuts a 64-byte report to 20, 100 leaves it at 64.
    if (auto length = b.take(Fault::ShortReport, command))
        reply.resize(*length ? std::min<size_t>(size_t(*length), reply.size()) : reply.size() - 1);
    // The stray report enters the queue at once, so the host reads it before the real reply, even
    // a delayed one.
    if (auto id = b.take(Fault::StrayReport, command)) {
        Bytes stray(REPORT_SIZE_64, 0);
        stray[0] = *id ? uint8_t(*id) : uint8_t(REPORT_IR_FRAME);
        h->queue.push_back(stray);
    }
    // Stored after the faults above, so the trace shows the reply as changed by them.
    ex.in = reply;
    // A reply never overtakes one that is still on its way.
    const auto delay = b.take(Fault::DelayedReply, command);
    // With one reply due at 51000 us, the next one, made at 2000 us without a delay of its own, is
    // also held until 51000.
    if (delay || !h->delayed.empty()) {
        const uint64_t at = b.now() + uint64_t(std::max(delay.value_or(0), 0)) * 1000u;
        h->delayed.emplace_back(h->delayed.empty() ? at : std::max(at, h->delayed.back().first),
                                std::move(reply));
        return;
    }
    h->queue.push_back(std::move(reply));
}

// Picks the answer from a script if there is one; without it a Scripted persona answers unknown
// and the others ask their model. The reply has the size of the request, with the payload cut to
// the room there and padded with zeros.
void named_command(Bus &b, hid_device *h, Device &d, const Bytes &report, Exchange &ex)
{
    const size_t size = report.size();
    const Bytes payload(report.begin() + PAYLOAD_AT, report.end());
    Answer a;
    bool leaves = false;
    if (auto s = b.take_script(ex.name)) {
        a.status = s->status;
        a.payload = s->payload;
        // A receiver that leaves at a command does not answer it.
        a.silent = s->silent || s->leaves;
        leaves = s->leaves;
    } else if (d.rx.persona->model == Model::Scripted) {
        a.status = STATUS_UNKNOWN;
    } else {
        // Refreshed just before the command runs, so that time-dependent answers use the current
        // virtual time.
        d.rx.now_us = b.now();
        a = d.rx.command(ex.name, payload);
    }
    if (!a.silent) {
        Bytes reply(size, 0);
        reply[0] = size == REPORT_SIZE_32 ? REPORT_CMD_REPLY_32 : REPORT_CMD_REPLY_64;
        memcpy(&reply[1], &report[1], CMD_NAME_SIZE);
        reply[STATUS_AT] = a.status;
        std::copy_n(a.payload.begin(), std::min(a.payload.size(), size - PAYLOAD_AT),
                    reply.begin() + PAYLOAD_AT);
        deliver(b, h, std::move(reply), true, ex);
    }
    // The restart kind is stored before the Restart event is raised, and both come after the reply
    // has been handed to deliver.
    d.pending = a.restart;
    if (leaves)
        b.on(d, Event::Unplug);
    else if (a.restart != Restart::None)
        b.on(d, Event::Restart);
}

// With `irleave', the receiver is pulled out once the host has read the
// last frame of its file, and put back later; once.
void leave_after_file(Bus &b, Device &d, const hid_device &h)
{
    // Runs after each read that returned a report. The queue must be empty as well as the file
    // finished, because frames still queued could not be read once the receiver is gone.
    if (!d.leave_after_file_ms || !h.queue.empty() || !d.rx.player.played_through())
        return;
    const uint64_t back_at = b.now() + uint64_t(*d.leave_after_file_ms) * 1000u;
    d.leave_after_file_ms.reset();
    b.on(d, Event::Unplug);
    b.schedule(back_at, d.id, Event::Replug);
}

void data_page(Bus &b, hid_device *h, Device &d, const Bytes &report, Exchange &ex)
{
    const Answer a = d.rx.data_page(Bytes(report.begin() + 1, report.end()));
    deliver(b, h, Bytes{REPORT_DATA_STATUS, a.status}, false, ex);
}

Exchange start(Exchange::Kind kind, const hid_device *h)
{
    Exchange ex;
    ex.kind = kind;
    ex.device = h->device;
    return ex;
}

// A name that fills its field has no terminator, so strnlen stops at the field's end. The report
// must already be padded to a command report's size.
std::string command_name(const Bytes &report)
{
    const char *field = reinterpret_cast<const char *>(&report[1]);
    return std::string(field, strnlen(field, CMD_NAME_SIZE));
}

} // namespace

extern "C" {

int hid_init(void)
{
    Bus &b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    b.hid_init_balance++;
    b.call("hid_init", 0);
    return 0;
}

int hid_exit(void)
{
    Bus &b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    // An unmatched exit is noted and still counted, so the balance keeps showing it.
    if (b.hid_init_balance == 0)
        b.note("hid_exit without hid_init");
    b.hid_init_balance--;
    b.call("hid_exit", 0);
    return 0;
}

// A vendor or product ID of 0 matches any. Each interface of a running HID receiver gets its own
// node, appended through tail so that the list follows the order of the bus.
struct hid_device_info *hid_enumerate(unsigned short vendor_id, unsigned short product_id)
{
    Bus &b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    b.sync();
    hid_device_info *head = nullptr;
    hid_device_info **tail = &head;
    int count = 0;
    for (auto &dp : b.devices) {
        const Device &d = *dp;
        const Persona &p = *d.rx.persona;
        if (d.phase != Phase::Running || p.carrier != Carrier::Hid)
            continue;
        if ((vendor_id && vendor_id != d.vid) || (product_id && product_id != p.pid))
            continue;
        for (int i = 0; i < p.interface_count; ++i) {
            hid_device_info *info = device_info(d, p.interfaces[i]);
            *tail = info;
            tail = &info->next;
            ++count;
        }
    }
    b.call("hid_enumerate", count);
    // Remembered so that hid_free_enumeration can recognise the list. An empty result is null,
    // which that function ignores, so it needs no entry.
    if (head)
        b.enumerations.insert(head);
    return head;
}

void hid_free_enumeration(struct hid_device_info *devs)
{
    if (!devs)
        return;
    Bus &b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    // The erase tells whether the list is still outstanding; one freed before or made elsewhere is
    // noted and left alone.
    if (!b.enumerations.erase(devs)) {
        b.note("hid_free_enumeration of an unknown list");
        return;
    }
    free_device_info(devs);
}

hid_device *hid_open_path(const char *path)
{
    Bus &b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    b.sync();
    int id = 0, appearance = 0, iface = 0;
    Device *d = nullptr;
    if (path && sscanf(path, "virtual-receiver:%d:%d:%d", &id, &appearance, &iface) == 3)
        d = b.running(id);
    if (!d || d->appearance != appearance || d->rx.persona->carrier != Carrier::Hid ||
        !has_interface(*d->rx.persona, iface)) {
        b.set_error(nullptr, L"no such device");
        b.call("hid_open_path", -1, id);
        return nullptr;
    }
    if (b.take(Fault::OpenPathFail)) {
        b.set_error(nullptr, L"permission denied");
        b.call("hid_open_path", -1, id);
        return nullptr;
    }
    auto h = std::make_unique<hid_device>();
    h->device = d->id;
    h->epoch = d->epoch;
    h->iface = iface;
    // Reports that came while no handle was open move to this one, so a second handle on the same
    // interface does not get them again.
    h->queue.swap(d->backlog[iface]);
    hid_device *raw = h.get();
    b.hid_handles[raw] = std::move(h);
    b.call("hid_open_path", 0, id);
    return raw;
}

void hid_close(hid_device *dev)
{
    if (!dev)
        return;
    Bus &b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    if (!known(b, dev))
        return;
    // Recorded before the erase, which destroys the handle: the map owns it and dev dangles
    // afterwards.
    b.call("hid_close", 0, dev->device);
    b.hid_handles.erase(dev);
}

int hid_write(hid_device *dev, const unsigned char *data, size_t length)
{
    Bus &b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    if (!known(b, dev))
        return -1;
    b.sync();
    Exchange ex = start(Exchange::HidWrite, dev);
    ex.out.assign(data, data + (data ? length : 0));
    ex.result = -1;
    Device *d = live_device(b, dev);
    const uint8_t id = length && data ? data[0] : 0;
    size_t size = 0;
    if (id == REPORT_CMD_REQUEST_32)
        size = REPORT_SIZE_32;
    else if (id == REPORT_CMD_REQUEST_64 || id == REPORT_DATA_PAGE)
        size = REPORT_SIZE_64;
    Bytes report(ex.out);
    // A short write is padded with zeros to the full report and excess bytes are dropped, while
    // ex.out keeps what the host sent. An unknown report ID has size 0 and is refused further
    // down.
    report.resize(std::max(size, report.size()), 0);
    report.resize(size);
    if (size && id != REPORT_DATA_PAGE)
        ex.name = command_name(report);
    else if (id == REPORT_DATA_PAGE)
        ex.name = "data";
    if (!d) {
        b.record(ex);
        errno = ENODEV; // as a write to hidraw's node of a receiver gone
        return -1;
    }
    if (b.take(Fault::WriteFail, id == REPORT_DATA_PAGE ? std::string() : ex.name)) {
        b.set_error(dev, L"write failed");
        b.record(ex);
        errno = EIO;
        return -1;
    }
    if (!b.exchange_allowed(*d)) {
        b.set_error(dev, L"device disconnected");
        b.record(ex);
        errno = ENODEV;
        return -1;
    }
    const Model model = d->rx.persona->model;
    if (!size || (id == REPORT_DATA_PAGE && model != Model::Bl3 && model != Model::Scripted)) {
        b.set_error(dev, L"output report not supported");
        b.record(ex);
        b.note("output report " + std::to_string(id) + " refused", d->id);
        return -1;
    }
    ex.result = int(length);
    // A reply held back arrives now, after whatever drain the host ran.
    for (Bytes &late : dev->late)
        dev->queue.push_back(std::move(late));
    dev->late.clear();
    if (id == REPORT_DATA_PAGE)
        data_page(b, dev, *d, report, ex);
    else
        named_command(b, dev, *d, report, ex);
    b.record(ex);
    return int(length);
}

int hid_read_timeout(hid_device *dev, unsigned char *data, size_t length, int milliseconds)
{
    Bus &b = bus();
    std::unique_lock<std::mutex> lock(b.mutex);
    if (!known(b, dev))
        return -1;
    b.sync();
    Exchange ex = start(Exchange::HidRead, dev);
    ex.name = "read " + std::to_string(milliseconds) + " ms";
    // A vanished receiver counts as ready too, so a read without a deadline ends at an unplug
    // instead of waiting on.
    auto ready = [&] { return !dev->queue.empty() || !b.live(dev->device, dev->epoch); };
    if (!ready() && milliseconds != 0)
        b.wait(lock, milliseconds < 0 ? NO_DEADLINE : b.now() + uint64_t(milliseconds) * 1000u,
               ready);
    // Looked up after the wait, because the receiver may have gone meanwhile. This comes before
    // the queue check, so a vanished receiver gives -1 even with reports still queued.
    Device *d = live_device(b, dev);
    if (!d) {
        ex.result = -1;
        b.record(ex);
        return -1;
    }
    if (dev->queue.empty()) {
        ex.result = 0;
        b.record(ex);
        return 0;
    }
    Bytes report = std::move(dev->queue.front());
    dev->queue.pop_front();
    // The report is already off the queue, so bytes beyond length are lost to the host: 64 bytes
    // read into a buffer of 20 return 20. The trace keeps the whole report.
    const size_t n = data ? std::min(length, report.size()) : 0;
    if (n)
        memcpy(data, report.data(), n);
    ex.in = report;
    ex.result = int(n);
    b.record(ex);
    leave_after_file(b, *d, *dev);
    return int(n);
}

int hid_read(hid_device *dev, unsigned char *data, size_t length)
{
    return hid_read_timeout(dev, data, length, -1);
}

// Made while the receiver is there, then kept with the handle as hidapi
// keeps it.
struct hid_device_info *hid_get_device_info(hid_device *dev)
{
    Bus &b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    if (!known(b, dev))
        return nullptr;
    if (!dev->info) {
        const Device *d = live_device(b, dev);
        if (!d) {
            b.call("hid_get_device_info", -1, dev->device);
            return nullptr;
        }
        dev->info = device_info(*d, dev->iface);
    }
    b.call("hid_get_device_info", 0, dev->device);
    return dev->info;
}

// A null handle asks for the global error, which hid_open_path sets when it fails. The text
// belongs to the bus or the handle, so the caller must not free it; null means no error is stored.
const wchar_t *hid_error(hid_device *dev)
{
    Bus &b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    if (!dev)
        return b.has_global_error ? b.global_error.c_str() : nullptr;
    if (!known(b, dev))
        return nullptr;
    return dev->has_error ? dev->error.c_str() : nullptr;
}

} // extern "C"

namespace {

int copy_string(hid_device *dev, wchar_t *string, size_t maxlen,
                std::string (*text)(const Device &))
{
    Bus &b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    if (!known(b, dev) || !string || maxlen == 0)
        return -1;
    Device *d = live_device(b, dev);
    if (!d)
        return -1;
    const std::wstring s = widen(text(*d));
    // maxlen counts the terminator: with maxlen 4, three characters and the terminator are stored,
    // and a longer text is cut without an error.
    const size_t n = std::min(s.size(), maxlen - 1);
    wmemcpy(string, s.data(), n);
    string[n] = L'\0';
    return 0;
}

} // namespace

extern "C" {

int hid_get_manufacturer_string(hid_device *dev, wchar_t *string, size_t maxlen)
{
    return copy_string(dev, string, maxlen, manufacturer_of);
}

int hid_get_product_string(hid_device *dev, wchar_t *string, size_t maxlen)
{
    return copy_string(dev, string, maxlen, product_of);
}

int hid_get_serial_number_string(hid_device *dev, wchar_t *string, size_t maxlen)
{
    return copy_string(dev, string, maxlen, serial_of);
}

} // extern "C"
