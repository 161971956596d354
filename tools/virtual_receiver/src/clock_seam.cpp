// Points libtime's clock seam at the virtual clock.
#include "virtual_receiver.h"

#include "timelib.h"

namespace vr {

namespace {

uint64_t virtual_now_us()
{
    return now_us();
}

void virtual_sleep_us(uint64_t us)
{
    advance_us(us);
}

} // namespace

void install_virtual_clock()
{
    time_set_clock(virtual_now_us, virtual_sleep_us);
}

void uninstall_virtual_clock()
{
    time_set_clock(nullptr, nullptr);
}

} // namespace vr
