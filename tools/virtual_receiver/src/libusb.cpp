// libusb-1.0 entry points over the virtual bus (default context only).
#include "bus.h"
#include "slow_control.h"
#include "usb_legacy.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace vr;
using namespace vr::detail;

namespace {

constexpr uint8_t STRING_MANUFACTURER = 1, STRING_PRODUCT = 2, STRING_SERIAL = 3;
constexpr uint8_t RESULT_ENDPOINT = 0x83; // firmware 1.x recording results

using Lock = std::unique_lock<std::mutex>;

libusb_device_descriptor descriptor_of(const Device &d)
{
    libusb_device_descriptor desc{};
    desc.bLength = LIBUSB_DT_DEVICE_SIZE;
    desc.bDescriptorType = LIBUSB_DT_DEVICE;
    desc.bcdUSB = 0x0200;
    desc.bMaxPacketSize0 = 64;
    desc.idVendor = d.vid;
    desc.idProduct = d.rx.persona->pid;
    // Major version in the high byte, minor in the low: 4.2 becomes 0x0402.
    desc.bcdDevice = uint16_t(d.rx.version.major << 8 | (d.rx.version.minor & 0xFF));
    desc.iManufacturer = STRING_MANUFACTURER;
    desc.iProduct = STRING_PRODUCT;
    desc.iSerialNumber = STRING_SERIAL;
    desc.bNumConfigurations = 1;
    return desc;
}

// A device pointer the bus handed out and still holds.
bool known(Bus &b, libusb_device *dev)
{
    if (dev && b.usb_devices.count(dev))
        return true;
    b.note("libusb call on an unknown device");
    return false;
}

// Needs a known device and b.mutex held. The map owns the object, so dropping the last reference
// frees it and dev must not be used afterwards.
void unref(Bus &b, libusb_device *dev)
{
    if (--dev->refs <= 0)
        b.usb_devices.erase(dev);
}

// The running receiver behind a handle; null when the handle is unknown or
// the receiver has left the bus.
Device *live(Bus &b, libusb_device_handle *h)
{
    if (!h || !b.usb_handles.count(h)) {
        b.note("libusb call on an unknown handle");
        return nullptr;
    }
    // A closing handle counts as gone, which makes a blocked transfer fail instead of taking
    // another result. The epoch is the one stored when the device was listed.
    return h->closing ? nullptr : b.live(h->dev->device, h->dev->epoch);
}

// The receiver a transfer goes to, counted as an exchange; null when it is
// gone or the cable is pulled now.
Device *begin(Bus &b, libusb_device_handle *h, Exchange &ex)
{
    Device *d = live(b, h);
    // Set before the exchange is allowed or refused, so a refused one is still recorded under its
    // receiver.
    ex.device = d ? d->id : 0;
    return d && b.exchange_allowed(*d) ? d : nullptr;
}

// Both transfer functions return through here once their exchange has begun, so failures are
// recorded as well as successes.
int end(Bus &b, Exchange &ex, int result)
{
    ex.result = result;
    b.record(ex);
    return result;
}

// Gives 0 when the fault is not set. A fault set with a value returns that value, and one set with
// 0 returns the fallback: OpenFail with 0 becomes LIBUSB_ERROR_ACCESS.
int fault_or(Bus &b, Fault f, int fallback)
{
    const auto v = b.take(f);
    return v ? (*v ? *v : fallback) : 0;
}

// Two hex digits each: 0xC0 and 0x03 give "C0/03", six bytes with the terminator.
std::string request_name(uint8_t type, uint8_t request)
{
    char text[8];
    snprintf(text, sizeof text, "%02X/%02X", type, request);
    return text;
}

} // namespace

extern "C" {

int libusb_init(libusb_context **ctx)
{
    Bus &b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    // A failed start leaves the balance alone, so it needs no matching libusb_exit.
    if (const int err = fault_or(b, Fault::UsbInitFail, LIBUSB_ERROR_OTHER)) {
        b.call("libusb_init", err);
        return err;
    }
    b.libusb_init_balance++;
    if (ctx)
        *ctx = &b.context;
    b.call("libusb_init", 0);
    return 0;
}

void libusb_exit(libusb_context *)
{
    Bus &b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    if (b.libusb_init_balance == 0)
        b.note("libusb_exit without libusb_init");
    b.libusb_init_balance--;
    b.call("libusb_exit", 0);
}

const struct libusb_version *libusb_get_version(void)
{
    static const libusb_version version = {1, 0, 26, 11724, "", "virtual receiver"};
    return &version;
}

ssize_t libusb_get_device_list(libusb_context *, libusb_device ***list)
{
    Bus &b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    b.sync();
    if (!list)
        return LIBUSB_ERROR_INVALID_PARAM;
    if (b.libusb_init_balance <= 0) {
        b.note("libusb_get_device_list without libusb_init");
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    if (const int err = fault_or(b, Fault::UsbListFail, LIBUSB_ERROR_NO_MEM)) {
        b.call("libusb_get_device_list", err);
        return err;
    }
    std::vector<libusb_device *> found;
    for (auto &d : b.devices) {
        if (d->phase != Phase::Running)
            continue;
        // Every call makes new objects, so one receiver has different pointers in two lists. The
        // single reference belongs to the list until it is freed with unref_devices set.
        auto dev = std::make_unique<libusb_device>();
        dev->device = d->id;
        dev->epoch = d->epoch;
        dev->refs = 1;
        dev->descriptor = descriptor_of(*d);
        found.push_back(dev.get());
        // std::move is only a cast here, so dev.get() still yields the key; ownership passes in
        // the assignment itself.
        b.usb_devices[dev.get()] = std::move(dev);
    }
    // One slot more than devices, for the null at which freeing stops. An empty bus still gives a
    // list holding just that null, and the count returned leaves it out.
    auto *array = new libusb_device *[found.size() + 1];
    std::copy(found.begin(), found.end(), array);
    array[found.size()] = nullptr;
    // Remembered so that freeing can tell a list made here from any other pointer.
    b.device_lists.insert(array);
    *list = array;
    b.call("libusb_get_device_list", int(found.size()));
    return ssize_t(found.size());
}

void libusb_free_device_list(libusb_device **list, int unref_devices)
{
    if (!list)
        return;
    Bus &b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    // Check and removal in one step: freeing the same list twice is noted and returns before the
    // memory is touched.
    if (!b.device_lists.erase(list)) {
        b.note("libusb_free_device_list of an unknown list");
        return;
    }
    // Without the flag the caller keeps one reference to each device and must drop them itself.
    if (unref_devices)
        for (libusb_device **p = list; *p; ++p)
            unref(b, *p);
    delete[] list;
}

libusb_device *libusb_ref_device(libusb_device *dev)
{
    Bus &b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    if (known(b, dev))
        dev->refs++;
    return dev;
}

void libusb_unref_device(libusb_device *dev)
{
    if (!dev)
        return;
    Bus &b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    if (known(b, dev))
        unref(b, dev);
}

// Answers from the copy made when the device was listed, so it works without a handle and after
// the receiver has left.
int libusb_get_device_descriptor(libusb_device *dev, struct libusb_device_descriptor *desc)
{
    Bus &b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    if (!known(b, dev) || !desc)
        return LIBUSB_ERROR_INVALID_PARAM;
    if (const int err = fault_or(b, Fault::DescriptorFail, LIBUSB_ERROR_IO)) {
        b.call("libusb_get_device_descriptor", err, dev->device);
        return err;
    }
    *desc = dev->descriptor;
    return 0;
}

int libusb_open(libusb_device *dev, libusb_device_handle **dev_handle)
{
    Bus &b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    b.sync();
    if (!known(b, dev) || !dev_handle)
        return LIBUSB_ERROR_INVALID_PARAM;
    // A fault set for opening takes precedence over a receiver that has left, and is used up even
    // then.
    int err = fault_or(b, Fault::OpenFail, LIBUSB_ERROR_ACCESS);
    if (!err && !b.live(dev->device, dev->epoch))
        err = LIBUSB_ERROR_NO_DEVICE;
    if (err) {
        b.call("libusb_open", err, dev->device);
        return err;
    }
    auto h = std::make_unique<libusb_device_handle>();
    h->dev = dev;
    // The handle holds its own reference, so the device outlives the list it came from. Closing
    // drops it.
    dev->refs++;
    *dev_handle = h.get();
    b.usb_handles[h.get()] = std::move(h);
    b.call("libusb_open", 0, dev->device);
    return 0;
}

void libusb_close(libusb_device_handle *dev_handle)
{
    if (!dev_handle)
        return;
    Bus &b = bus();
    Lock lock(b.mutex);
    if (!b.usb_handles.count(dev_handle)) {
        b.note("libusb_close of an unknown handle");
        return;
    }
    // A blocked interrupt transfer ends before the handle goes.
    dev_handle->closing = true;
    // The waiting transfer sees the closing flag, lowers the waiter count and notifies back. The
    // wait below gives up the mutex meanwhile, which the transfer needs to do so. Erasing the
    // handle earlier would leave it using freed memory.
    b.cv.notify_all();
    b.cv.wait(lock, [&] { return dev_handle->waiters == 0; });
    // Interfaces never released are added to a running total over all handles; they don't stop the
    // close.
    b.claims_left_at_close += int(dev_handle->claimed.size());
    b.call("libusb_close", 0, dev_handle->dev->device);
    // Must come before the erase, which frees the handle that dev is read from.
    unref(b, dev_handle->dev);
    b.usb_handles.erase(dev_handle);
}

int libusb_claim_interface(libusb_device_handle *dev_handle, int interface_number)
{
    Bus &b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    Device *d = live(b, dev_handle);
    int err = d ? fault_or(b, Fault::ClaimFail, LIBUSB_ERROR_BUSY) : LIBUSB_ERROR_NO_DEVICE;
    // d is not null when err is 0, since a missing receiver already set an error. On a HID
    // receiver even an interface number it lacks gives BUSY.
    if (!err && d->rx.persona->carrier == Carrier::Hid)
        err = LIBUSB_ERROR_BUSY; // the kernel's HID driver holds it
    else if (!err && !has_interface(*d->rx.persona, interface_number))
        err = LIBUSB_ERROR_NOT_FOUND;
    if (!err)
        dev_handle->claimed.insert(interface_number);
    b.call("libusb_claim_interface", err, d ? d->id : 0);
    return err;
}

int libusb_release_interface(libusb_device_handle *dev_handle, int interface_number)
{
    Bus &b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    Device *d = live(b, dev_handle);
    int err = 0;
    // The handle is looked up before it is dereferenced. A claim is dropped even if the receiver
    // has left; the call then reports NO_DEVICE, while an interface not claimed reports NOT_FOUND.
    if (!b.usb_handles.count(dev_handle) || !dev_handle->claimed.erase(interface_number))
        err = LIBUSB_ERROR_NOT_FOUND;
    else if (!d)
        err = LIBUSB_ERROR_NO_DEVICE;
    b.call("libusb_release_interface", err, d ? d->id : 0);
    return err;
}

int libusb_reset_device(libusb_device_handle *dev_handle)
{
    Bus &b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    Device *d = live(b, dev_handle);
    // Resetting a live receiver changes nothing it presents.
    const int err = d ? 0 : LIBUSB_ERROR_NOT_FOUND;
    b.call("libusb_reset_device", err, d ? d->id : 0);
    return err;
}

int libusb_get_string_descriptor_ascii(libusb_device_handle *dev_handle, uint8_t desc_index,
                                       unsigned char *data, int length)
{
    Bus &b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    Device *d = live(b, dev_handle);
    int err = d ? fault_or(b, Fault::StringFail, LIBUSB_ERROR_PIPE) : LIBUSB_ERROR_NO_DEVICE;
    std::string text;
    if (!err) {
        switch (desc_index) {
        case STRING_MANUFACTURER: text = manufacturer_of(*d); break;
        case STRING_PRODUCT: text = product_of(*d); break;
        case STRING_SERIAL: text = serial_of(*d); break;
        // Index 0 is the language table in USB, not a text, so it is a wrong argument; other
        // unknown indexes fail as a stalled request would.
        default: err = desc_index ? LIBUSB_ERROR_PIPE : LIBUSB_ERROR_INVALID_PARAM;
        }
    }
    if (!err && (!data || length <= 0))
        err = LIBUSB_ERROR_INVALID_PARAM;
    if (err) {
        b.call("libusb_get_string_descriptor_ascii", err, d ? d->id : 0);
        return err;
    }
    // Keeps one byte for the terminator: with length 5, an eight-character text gives four
    // characters and a 0, and the result is 4.
    const size_t n = std::min(text.size(), size_t(length) - 1);
    memcpy(data, text.data(), n);
    data[n] = 0;
    b.call("libusb_get_string_descriptor_ascii", int(n), d->id);
    return int(n);
}

int libusb_control_transfer(libusb_device_handle *dev_handle, uint8_t request_type,
                            uint8_t bRequest, uint16_t wValue, uint16_t wIndex,
                            unsigned char *data, uint16_t wLength, unsigned int timeout)
{
    // Runs before the mutex is taken, so other threads can use the bus during the delay.
    const bool timed_out = vr::delay_control_transfer(timeout);
    Bus &b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    b.sync();
    const bool in = request_type & LIBUSB_ENDPOINT_IN;
    Exchange ex;
    ex.kind = Exchange::Control;
    ex.name = request_name(request_type, bRequest);
    // The eight bytes of a USB setup packet, with 16-bit fields low byte first: wValue 0x0102 is
    // stored as 02 01. Data sent to the receiver follows them.
    ex.out = {request_type, bRequest, uint8_t(wValue), uint8_t(wValue >> 8),
              uint8_t(wIndex), uint8_t(wIndex >> 8), uint8_t(wLength), uint8_t(wLength >> 8)};
    if (!in && data)
        ex.out.insert(ex.out.end(), data, data + wLength);
    // Comes before the timeout check, so a receiver that is gone gives NO_DEVICE even if the delay
    // ran out.
    Device *d = begin(b, dev_handle, ex);
    auto finish = [&](int result) { return end(b, ex, result); };
    if (!d)
        return finish(LIBUSB_ERROR_NO_DEVICE);
    if (timed_out) // the request never reached the receiver
        return finish(LIBUSB_ERROR_TIMEOUT);
    if (const int err = fault_or(b, Fault::ControlFail, LIBUSB_ERROR_PIPE))
        return finish(err);
    ControlAnswer a;
    // A scripted answer stands in for the receiver: its own handler does not run, and faults on
    // outgoing data stay set for a later transfer. Reads return at most wLength bytes, writes
    // count as fully accepted.
    if (auto scripted = b.take_control_script(bRequest)) {
        a.data = *scripted;
        a.result = in ? int(std::min<size_t>(wLength, a.data.size())) : wLength;
    } else {
        Bytes out;
        if (!in && data)
            out.assign(data, data + wLength);
        // Only the first n bytes reach the receiver, none when n is negative; the recorded
        // exchange keeps all that the caller sent.
        if (auto n = in ? std::nullopt : b.take(Fault::ShortMove))
            out.resize(std::min(out.size(), size_t(std::max(*n, 0))));
        // Follows the shortening, so the byte inverted is the last one that arrives. With no data
        // the fault isn't taken and waits for a later transfer.
        if (!out.empty() && b.take(Fault::Corrupt))
            out.back() ^= 0xFF;
        // Set before the request is handled, so the receiver works with the present bus time.
        d->rx.now_us = b.now();
        a = d->rx.control(request_type, bRequest, wValue, wIndex, wLength, out);
        deliver_usb_results(b, *d);
    }
    if (in && a.result >= 0) {
        // Only the reply is lost: the receiver has already acted on the request. The bus clock
        // moves on by the whole timeout, so 500 ms adds 500000 microseconds.
        if (b.take(Fault::NoReply)) {
            b.advance(uint64_t(timeout) * 1000u);
            return finish(LIBUSB_ERROR_TIMEOUT);
        }
        // Cuts the reply or pads it with zeros: a 10-byte answer set to 20 gains ten zeros, and
        // the result is 20 if wLength allows it.
        if (auto n = b.take(Fault::ReplyLength)) {
            a.data.resize(size_t(std::max(*n, 0)), 0);
            a.result = std::min(int(wLength), *n);
        }
        // Bounded by both the result and the bytes there are; without a buffer nothing is copied
        // or recorded as received.
        const size_t n = data ? std::min<size_t>(size_t(a.result), a.data.size()) : 0;
        if (n)
            memcpy(data, a.data.data(), n);
        ex.in.assign(a.data.begin(), a.data.begin() + long(n));
    }
    // Replaces what an earlier transfer left here, also with no restart; the event is raised only
    // for a real one.
    d->pending = a.restart;
    if (a.restart != Restart::None)
        b.on(*d, Event::Restart);
    return finish(a.result);
}

int libusb_interrupt_transfer(libusb_device_handle *dev_handle, unsigned char endpoint,
                              unsigned char *data, int length, int *actual_length,
                              unsigned int timeout)
{
    Bus &b = bus();
    Lock lock(b.mutex);
    b.sync();
    Exchange ex;
    ex.kind = Exchange::Interrupt;
    // Keeps the first two digits: endpoint 0x83 is recorded as "EP 83".
    ex.name = "EP " + request_name(endpoint, 0).substr(0, 2);
    // Set first, so every failing return leaves a count of 0.
    if (actual_length)
        *actual_length = 0;
    Device *d = begin(b, dev_handle, ex);
    auto finish = [&](int result) { return end(b, ex, result); };
    if (!d)
        return finish(LIBUSB_ERROR_NO_DEVICE);
    if (endpoint != RESULT_ENDPOINT || d->rx.persona->model != Model::UsbApp) {
        b.note("interrupt transfer on a missing endpoint", d->id);
        return finish(LIBUSB_ERROR_PIPE);
    }
    // Copied because waiting gives up the mutex and the receiver may leave meanwhile. From here on
    // it is looked up again by these two instead of through d.
    const int id = d->id;
    const int epoch = d->epoch;
    auto ready = [&] {
        // The order matters: find is dereferenced only after live has shown that the receiver is
        // still there.
        return !b.live(id, epoch) || dev_handle->closing || !b.find(id)->interrupts.empty();
    };
    // A result already queued is taken without waiting.
    if (!ready()) {
        // Ends on a result, a departure or a close; a close waits for it.
        dev_handle->waiters++;
        // The timeout runs on the bus clock. As in libusb, 0 means no time limit.
        if (timeout > 0)
            b.wait(lock, b.now() + uint64_t(timeout) * 1000u, ready);
        else
            b.cv.wait(lock, ready);
        dev_handle->waiters--;
        // Wakes a close that waits for the waiter count to reach 0.
        b.cv.notify_all();
    }
    d = b.live(id, epoch);
    // Checked before the queue, so a close or departure wins over a result that came at the same
    // time.
    if (!d || dev_handle->closing)
        return finish(LIBUSB_ERROR_NO_DEVICE);
    // The receiver is present and the handle open, so an empty queue means that the time ran out.
    if (d->interrupts.empty())
        return finish(LIBUSB_ERROR_TIMEOUT);
    // The result leaves the queue as a whole, even when the buffer takes only its start.
    Bytes result = std::move(d->interrupts.front());
    d->interrupts.pop_front();
    const size_t n = data ? std::min(size_t(std::max(length, 0)), result.size()) : 0;
    if (n)
        memcpy(data, result.data(), n);
    if (actual_length)
        *actual_length = int(n);
    ex.in.assign(result.begin(), result.begin() + long(n));
    return finish(0);
}

// Returns string literals, so the caller must not free them; no lock or libusb_init is needed.
const char *libusb_error_name(int errcode)
{
    switch (errcode) {
    case LIBUSB_SUCCESS: return "LIBUSB_SUCCESS";
    case LIBUSB_ERROR_IO: return "LIBUSB_ERROR_IO";
    case LIBUSB_ERROR_INVALID_PARAM: return "LIBUSB_ERROR_INVALID_PARAM";
    case LIBUSB_ERROR_ACCESS: return "LIBUSB_ERROR_ACCESS";
    case LIBUSB_ERROR_NO_DEVICE: return "LIBUSB_ERROR_NO_DEVICE";
    case LIBUSB_ERROR_NOT_FOUND: return "LIBUSB_ERROR_NOT_FOUND";
    case LIBUSB_ERROR_BUSY: return "LIBUSB_ERROR_BUSY";
    case LIBUSB_ERROR_TIMEOUT: return "LIBUSB_ERROR_TIMEOUT";
    case LIBUSB_ERROR_OVERFLOW: return "LIBUSB_ERROR_OVERFLOW";
    case LIBUSB_ERROR_PIPE: return "LIBUSB_ERROR_PIPE";
    case LIBUSB_ERROR_INTERRUPTED: return "LIBUSB_ERROR_INTERRUPTED";
    case LIBUSB_ERROR_NO_MEM: return "LIBUSB_ERROR_NO_MEM";
    case LIBUSB_ERROR_NOT_SUPPORTED: return "LIBUSB_ERROR_NOT_SUPPORTED";
    case LIBUSB_ERROR_OTHER: return "LIBUSB_ERROR_OTHER";
    default: return "**UNKNOWN**";
    }
}

const char *libusb_strerror(int errcode)
{
    switch (errcode) {
    case LIBUSB_SUCCESS: return "Success";
    case LIBUSB_ERROR_IO: return "Input/Output Error";
    case LIBUSB_ERROR_INVALID_PARAM: return "Invalid parameter";
    case LIBUSB_ERROR_ACCESS: return "Access denied (insufficient permissions)";
    case LIBUSB_ERROR_NO_DEVICE: return "No such device (it may have been disconnected)";
    case LIBUSB_ERROR_NOT_FOUND: return "Entity not found";
    case LIBUSB_ERROR_BUSY: return "Resource busy";
    case LIBUSB_ERROR_TIMEOUT: return "Operation timed out";
    case LIBUSB_ERROR_OVERFLOW: return "Overflow";
    case LIBUSB_ERROR_PIPE: return "Pipe error";
    case LIBUSB_ERROR_INTERRUPTED: return "System call interrupted (perhaps due to signal)";
    case LIBUSB_ERROR_NO_MEM: return "Insufficient memory";
    case LIBUSB_ERROR_NOT_SUPPORTED: return "Operation not supported or unimplemented on this platform";
    case LIBUSB_ERROR_OTHER: return "Other error";
    // Positive values, such as byte counts returned by a transfer, end up here too.
    default: return "Unknown error";
    }
}

} // extern "C"
