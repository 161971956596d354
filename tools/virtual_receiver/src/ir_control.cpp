// The control interface of virtual_receiver_ir.h.
#include "bus.h"

#include <wib/ir_transmit.h>
#include <wib/packet.h>

#include <algorithm>
#include <stdexcept>

namespace vr {

using namespace detail;

namespace {

using Lock = std::unique_lock<std::mutex>;

// Call it with b.mutex held and keep the lock while using the result: the reference points into
// the bus's own device. An unknown id throws, so callers need no null check.
Receiver &receiver_or_throw(Bus &b, int id)
{
    Device *d = b.find(id);
    if (!d)
        throw std::invalid_argument("virtual receiver: no receiver " + std::to_string(id));
    return d->rx;
}

} // namespace

// Byte 0 of each report is the report id. The first report carries the elapsed value, low byte
// first, in bytes 3 and 4, and later ones set byte 1 instead.
std::vector<std::vector<uint8_t>> ir_frame_reports(const std::vector<uint16_t> &durations,
                                                   uint16_t elapsed)
{
    std::vector<uint16_t> values(durations);
    // The 0 counts as a value, so durations that exactly fill a report push it into one more, and
    // an empty list still gives one report.
    values.push_back(0); // ends the frame
    std::vector<std::vector<uint8_t>> reports;
    for (size_t at = 0; at < values.size();) {
        // Full size and zero-filled, so unused places after the last value read as 0.
        std::vector<uint8_t> r(IR_REPORT_SIZE, 0);
        r[0] = REPORT_IR_FRAME;
        const bool first = reports.empty();
        if (first) {
            wib::put_le16(&r[3], elapsed);
        } else {
            r[1] = 1; // marks a continuation
        }
        const size_t from = first ? IR_REPORT_FIRST_AT : IR_REPORT_NEXT_AT;
        const size_t n =
            std::min<size_t>(values.size() - at, first ? IR_REPORT_FIRST_MAX : IR_REPORT_NEXT_MAX);
        for (size_t i = 0; i < n; i++)
            wib::put_le16(&r[from + 2 * i], values[at + i]);
        at += n;
        reports.push_back(std::move(r));
    }
    return reports;
}

// The lock covers only the check and is released before queueing. When the stream is off, nothing
// is queued.
bool queue_ir_frame(int id, const std::vector<uint16_t> &durations, uint16_t elapsed)
{
    {
        Bus &b = bus();
        Lock lock(b.mutex);
        if (!receiver_or_throw(b, id).ir_stream())
            return false;
    }
    for (auto &r : ir_frame_reports(durations, elapsed))
        queue_report(id, std::move(r), IR_INTERFACE);
    return true;
}

std::vector<Transmission> transmissions(int id)
{
    Bus &b = bus();
    Lock lock(b.mutex);
    return receiver_or_throw(b, id).ir.sent;
}

int transmit_kills(int id)
{
    Bus &b = bus();
    Lock lock(b.mutex);
    return receiver_or_throw(b, id).ir.kills;
}

// While set, "irtranset" answers 0 and records nothing; "irtranskil" clears it too.
void set_transmitter_busy(int id, bool busy)
{
    Bus &b = bus();
    Lock lock(b.mutex);
    receiver_or_throw(b, id).ir.busy = busy;
}

WakeSettings wake_settings(int id)
{
    Bus &b = bus();
    Lock lock(b.mutex);
    return receiver_or_throw(b, id).ir.wake;
}

} // namespace vr
