// The control interface of the firmware 4.x model (virtual_receiver.h).
#include "bus.h"
#include "usb_legacy.h"

#include <stdexcept>

namespace vr {

using namespace detail;

namespace {

// Runs f on the receiver with the bus locked.
template <class F>
auto with_receiver(int id, F f)
{
    // The mutex is not recursive, so f must not call anything that locks the bus. The plain auto
    // return type copies the result, so no reference into the receiver outlives the lock.
    Bus &b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    b.sync();
    Device *d = b.find(id);
    if (!d)
        throw std::invalid_argument("virtual receiver: no receiver " + std::to_string(id));
    return f(d->rx);
}

} // namespace

void press(int id, uint32_t hash, uint32_t te)
{
    // usb_press gets the first chance, before the bus is locked here; only when it declines does
    // the 4.x model see the press.
    if (usb_press(id, hash))
        return;
    with_receiver(id, [&](Receiver &rx) { rx.fw4.press(hash, te, rx.log_text()); });
}

int ir_state(int id)
{
    return with_receiver(id, [](Receiver &rx) { return int(rx.fw4.state()); });
}

std::vector<uint8_t> config_image(int id)
{
    return with_receiver(id, [](Receiver &rx) { return rx.fw4.image(); });
}

// The checksum is left as it comes, so config_crc_ok afterwards judges the bytes as given.
void load_config_memory(int id, const std::vector<uint8_t> &bytes)
{
    with_receiver(id, [&](Receiver &rx) { rx.fw4.load(bytes); });
}

bool config_crc_ok(int id)
{
    return with_receiver(id, [](Receiver &rx) { return rx.fw4.crc_ok(); });
}

void set_config_capacity(int id, size_t bytes)
{
    with_receiver(id, [&](Receiver &rx) { rx.fw4.set_capacity(bytes); });
}

bool debug_pipe(int id, uint32_t pipe)
{
    return with_receiver(id, [&](Receiver &rx) { return rx.fw4.debug_pipe(pipe); });
}

void set_build_texts(int id, const std::string &branch, const std::string &dirty)
{
    with_receiver(id, [&](Receiver &rx) {
        rx.fw4.branch = branch;
        rx.fw4.dirty = dirty;
    });
}

// Only a press seen in the Normal state changes this hash; one that is recorded or deleted does
// not.
uint32_t last_hash(int id)
{
    return with_receiver(id, [](Receiver &rx) { return rx.fw4.last_hash(); });
}

// A delay of 0 turns the simulated press off. Fw4Model::enter fixes the due time when a record or
// delete begins, so a new delay leaves a press already pending as it was.
void set_autopress(int id, uint32_t ms, bool repeat_last)
{
    with_receiver(id, [&](Receiver &rx) {
        rx.autopress_ms = ms;
        rx.autopress_repeat = repeat_last;
    });
}

void write_flash(int id, uint32_t addr, const std::vector<uint8_t> &bytes)
{
    with_receiver(id, [&](Receiver &rx) { rx.write_flash(addr, bytes); });
}

} // namespace vr
