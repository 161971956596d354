// The control interface of the libusb generations (virtual_receiver.h).
#include "bus.h"
#include "usb_legacy.h"

#include <stdexcept>

namespace vr {

using namespace detail;

namespace {

using Lock = std::unique_lock<std::mutex>;

// The model of a libusb receiver; throws for another one.
UsbLegacy &model_of(Bus &b, int id)
{
    Device *d = b.find(id);
    if (!d || !d->rx.usb)
        throw std::invalid_argument("virtual receiver: no libusb receiver " + std::to_string(id));
    return *d->rx.usb;
}

} // namespace

bool detail::usb_press(int id, uint32_t hash)
{
    Bus &b = bus();
    Lock lock(b.mutex);
    b.sync();
    Device *d = b.find(id);
    if (!d || !d->rx.usb)
        return false;
    d->rx.usb->press(d->rx.version, hash);
    // Done under the same lock as the press, so no other holder of the lock finds the state moved
    // on with its result byte still undelivered.
    deliver_usb_results(b, *d);
    return true;
}

void detail::deliver_usb_results(Bus &b, Device &d)
{
    if (!d.rx.usb)
        return;
    // take_results empties the model's queue, so each byte becomes one single-byte interrupt
    // packet, once.
    for (uint8_t result : d.rx.usb->take_results())
        d.interrupts.push_back({result});
    b.cv.notify_all();
}

std::vector<uint8_t> eeprom(int id)
{
    Bus &b = bus();
    Lock lock(b.mutex);
    const UsbLegacy &m = model_of(b, id);
    // Copied while locked: later requests do not change what the caller holds.
    return {m.eeprom.begin(), m.eeprom.end()};
}

void set_eeprom(int id, size_t at, const std::vector<uint8_t> &bytes)
{
    Bus &b = bus();
    Lock lock(b.mutex);
    UsbLegacy &m = model_of(b, id);
    // Subtracting instead of adding keeps a huge `at` from wrapping around. Writing no bytes at
    // 1024 passes.
    if (at > EEPROM_SIZE || bytes.size() > EEPROM_SIZE - at)
        throw std::invalid_argument("virtual receiver: beyond the configuration memory");
    std::copy(bytes.begin(), bytes.end(), m.eeprom.begin() + long(at));
}

int usb_state(int id)
{
    Bus &b = bus();
    Lock lock(b.mutex);
    return model_of(b, id).state;
}

// An unknown id gives false here, where usb_state throws for it.
bool waiting_for_result(int id)
{
    Bus &b = bus();
    Lock lock(b.mutex);
    for (const auto &h : b.usb_handles)
        if (h.first->dev->device == id && h.first->waiters > 0)
            return true;
    return false;
}

std::vector<uint8_t> usb_flash(int id)
{
    Bus &b = bus();
    Lock lock(b.mutex);
    return model_of(b, id).flash;
}

} // namespace vr
