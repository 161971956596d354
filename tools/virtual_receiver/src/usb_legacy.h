// Model of the libusb receivers of generations 1 to 3: the 1024-byte
// configuration memory (shared by firmware and bootloader), the record and
// erase state machine, and the page uploads of bootloaders 1 and 2.
#pragma once

#include "virtual_receiver.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace vr::detail {

constexpr size_t EEPROM_SIZE = 1024;
constexpr size_t USB_FLASH_SIZE = 16 * 1024;
constexpr uint16_t USB_PAGE_SIZE = 128;

// What a vendor request did to the receiver's life.
enum class UsbThen { None, Reboot, ToBootloader, ToApplication };

struct UsbReply {
    int result = 0; // bytes moved, or a negative libusb error
    std::vector<uint8_t> data;
    UsbThen then = UsbThen::None;
};

// Which program answers a request.
struct UsbRole {
    bool bootloader;
    int generation; // bootloader 1 or 2
    Version version;
    bool te_sku;    // 3.9 SKU request answers "vyrel-te"
    uint64_t now_us;
    uint32_t autopress_ms; // 0: no simulated press
    bool autopress_repeat; // recording presses the last stored button
};

class UsbLegacy {
public:
    // variant: product bits of settings byte 3 (3 ordinary, 2 kestle).
    explicit UsbLegacy(uint8_t variant);

    std::array<uint8_t, EEPROM_SIZE> eeprom{};
    std::vector<uint8_t> flash;
    uint8_t state = 0;

    // A vendor request the model knows; nullopt leaves it to the caller.
    // `out` is the data stage of an OUT request as it arrived.
    std::optional<UsbReply> request(const UsbRole &role, uint8_t type, uint8_t req,
                                    uint16_t value, uint16_t index, uint16_t length,
                                    const std::vector<uint8_t> &out);
    // A remote button press; firmware 1.x queues its result byte for the
    // interrupt endpoint.
    void press(const Version &v, uint32_t hash);
    // Result bytes for the interrupt endpoint since the last call.
    std::vector<uint8_t> take_results();
    // The firmware version marked in the uploaded image, once per upload.
    std::optional<Version> take_flashed_version();

private:
    uint16_t record_key_ = 0;
    uint16_t record_mod_ = 0;
    uint32_t write_page_ = 0;  // bootloader 1: next page
    uint32_t last_page_ = 0;   // bootloader 2: page of the last packet
    uint8_t crc_err_ = 0;
    bool uploaded_ = false;
    std::vector<uint8_t> results_; // for the interrupt endpoint
    std::optional<uint64_t> press_at_; // auto-press due
    uint32_t presses_ = 0;         // auto-presses so far, for their hashes

    uint16_t size() const;
    void set_size(uint16_t size);
    int find(uint32_t hash) const;
    int find_key(uint8_t mod, uint8_t key) const;
    void remove(int index);
    uint8_t result_of_press(uint32_t hash);
    void enter(uint8_t mode, const UsbRole &role);
    void autopress(const UsbRole &role);
    std::optional<UsbReply> app_request(const UsbRole &role, uint8_t type, uint8_t req,
                                        uint16_t value, uint16_t index);
    std::optional<UsbReply> boot_request(const UsbRole &role, uint8_t type, uint8_t req,
                                         uint16_t value, const std::vector<uint8_t> &out);
    void write_page(uint32_t page, const uint8_t *data);
};

class Bus;
struct Device;

// vr::press on a libusb receiver; false for another one.
bool usb_press(int id, uint32_t hash);
// Moves the receiver's interrupt endpoint results to the bus; the bus is
// locked.
void deliver_usb_results(Bus &b, Device &d);

} // namespace vr::detail
