// Model of one receiver: its personas (what it presents on the bus), its
// memory and its answers to named commands, data pages and vendor requests.
// The bus (bus.h) owns receivers and applies their restarts.
#pragma once

#include "fw4_model.h"
#include "ir_model.h"
#include "ir_player.h"
#include "virtual_receiver.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vr::detail {

class UsbLegacy;

enum class Carrier { Hid, Libusb };
enum class Role { App, Boot };
enum class Model { Fw4, Bl3, UsbApp, UsbBoot, Scripted };

// One row per persona (persona.cpp).
struct Persona {
    const char *name;
    Carrier carrier;
    Role role;
    Model model;
    uint16_t pid;
    int interfaces[2];
    int interface_count;
    uint8_t version_request; // libusb vendor request that reads the version
    const char *default_version;
    const char *partner;     // the other side: bootloader of a firmware and back
    const char *product;     // product string
};
const Persona *find_persona(const std::string &name);

// The receiver's checksum of applications and configuration images: CRC-32
// (0x04C11DB7) from 0xFFFFFFFF, a byte at a time, stepped two places at a
// time on the second-highest bit, no final XOR. Written apart from the
// host's checksum code, so the two check each other.
uint32_t receiver_crc(const uint8_t *data, size_t len);
bool has_interface(const Persona &p, int iface);

// What the receiver does once an exchange is over.
enum class Restart { None, Again, ToBootloader, ToApplication };

struct Answer {
    bool silent = false; // no reply at all
    uint8_t status = 0;
    std::vector<uint8_t> payload;
    Restart restart = Restart::None;
};

struct ControlAnswer {
    int result = 0; // bytes moved, or a negative libusb error
    std::vector<uint8_t> data;
    Restart restart = Restart::None;
};

// Command status bytes.
constexpr uint8_t STATUS_OK = 0;
constexpr uint8_t STATUS_UNKNOWN = 254;
constexpr uint8_t STATUS_FAILED = 255;

class Receiver {
public:
    // Throws std::invalid_argument on an unknown persona or version text.
    explicit Receiver(const Plug &plug);

    const Persona *persona; // what runs now
    Version version;        // of what runs now
    std::string sku;
    uint32_t autopress_ms = 0; // virtual ms until a press answers a record or erase; 0: never
    bool autopress_repeat = false; // a recording's auto-press reuses the last stored button
    std::vector<std::vector<uint8_t>> pages;
    Fw4Model fw4; // firmware 4.x commands beyond version and restarts
    std::shared_ptr<UsbLegacy> usb; // memory and uploads of the libusb generations

    Answer command(const std::string &name, const std::vector<uint8_t> &payload);
    Answer data_page(const std::vector<uint8_t> &page);
    // out: the data stage of an OUT request as it arrived.
    ControlAnswer control(uint8_t type, uint8_t request, uint16_t value, uint16_t index,
                          uint16_t length, const std::vector<uint8_t> &out = {});
    // Becomes what a restart of this kind brings up.
    void restart(Restart kind);
    uint32_t flash_word(uint32_t addr) const;
    void write_flash(uint32_t addr, const std::vector<uint8_t> &bytes);
    // Word of the running application's header (firmware 4.x "h_peek").
    uint32_t app_header_word(uint32_t offset) const { return flash_word(app_base() + offset); }
    // Clock of the exchange being answered.
    uint64_t now_us = 0;

    void append_log(const std::string &text) { log_ += text; }
    std::string &log_text() { return log_; }
    bool ir_stream() const { return stream_; }
    IrModel ir; // transmitter and wake settings (ir_model.cpp)
    IrPlayer player; // frames of a file, played while the stream is on

private:
    const Persona *app_;
    const Persona *boot_;
    Version app_version_;
    Version boot_version_;
    bool stay_in_bootloader_ = false;
    bool stream_ = false; // report-7 stream of "usb_if"
    bool uncrypted_ = false; // "uncrypt" since the last start
    std::vector<uint8_t> flash_;
    uint32_t flash_kb_, bootloader_kb_, page_size_; // as "flash_info" reports them
    uint32_t write_at_ = 0;   // next page of an armed "program"
    uint32_t pages_left_ = 0; // pages an armed "program" still expects
    std::string log_;

    uint32_t app_base() const;
    void write_app_header(bool valid);
    bool app_valid() const;
    uint8_t &boot_flag();
    void run(const Persona *p, const Version &v);
    Answer version_reply() const;
    Answer erase_sector(uint32_t page);
    Answer program(uint32_t pages);
    bool app_checks() const;
};

} // namespace vr::detail
