#include "receiver.h"

namespace vr::detail {

namespace {

// Every generation the bus can present. HID interfaces are those enumerated;
// a libusb persona's interface is the one the host claims.
const Persona kPersonas[] = {
    // name         carrier          role       model            pid     interfaces  n  req version   partner       product
    {"hid-fw",     Carrier::Hid,    Role::App,  Model::Fw4,      0x0006, {0, 2},     2, 0, "4.9.8",   "hid-bl",     "IR receiver"},
    {"hid-bl",     Carrier::Hid,    Role::Boot, Model::Bl3,      0x0005, {0, -1},    1, 0, "3.3.0",   "hid-fw",     "IR receiver bootloader"},
    {"usb-fw",     Carrier::Libusb, Role::App,  Model::UsbApp,   0x0001, {1, -1},    1, 1, "3.11.0",  "usb-bl2",    "IR receiver"},
    {"usb-kestle", Carrier::Libusb, Role::App,  Model::UsbApp,   0x0004, {1, -1},    1, 1, "3.11.0",  "usb-bl2",    "IR receiver"},
    {"usb-bl2",    Carrier::Libusb, Role::Boot, Model::UsbBoot,  0x0002, {0, -1},    1, 4, "2.0.0",   "usb-fw",     "IR receiver bootloader"},
    {"usb-bl1",    Carrier::Libusb, Role::Boot, Model::UsbBoot,  0x0000, {0, -1},    1, 4, "1.4.0",   "usb-fw",     "IR receiver bootloader"},
    {"test",       Carrier::Hid,    Role::App,  Model::Scripted, 0x0006, {0, 2},     2, 0, "4.9.8",   "test",       "IR receiver"},
};

} // namespace

const Persona *find_persona(const std::string &name)
{
    for (const Persona &p : kPersonas)
        if (name == p.name)
            return &p;
    return nullptr;
}

bool has_interface(const Persona &p, int iface)
{
    for (int i = 0; i < p.interface_count; ++i)
        if (p.interfaces[i] == iface)
            return true;
    return false;
}

} // namespace vr::detail
