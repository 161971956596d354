/*
 * Answers vendor control requests from a byte image of the configuration memory, a small state
 * machine and a flash image. Each request first fires an auto-press that has come due, then tries
 * the requests common to all programs, then those of the bootloader or the application. Recording
 * and erasing edit the records in place, and the size field alone says how many count. Results are
 * either held in the state or queued for the interrupt endpoint, depending on the firmware
 * version. Uploaded pages go to the flash, which is later searched for a version marker. Nothing
 * here locks or keeps time: the caller supplies both.
 */
#include "usb_legacy.h"

#include <libusb.h>
#include <wib/le.h>

#include <algorithm>
#include <cstring>

namespace vr::detail {

namespace {

// Configuration memory: big-endian size at 0, settings at 2 and 3, records
// {u32 hash LE, u8 modifier, u8 key} from 5.
constexpr uint16_t HEAD = 5;
constexpr uint16_t RECORD = 6;
// Room for 169 records: 5 + 169 * 6 = 1019, and one more would pass 1020.
constexpr uint16_t USABLE = 1020;
constexpr uint8_t DEFAULT_TIMING = 0x36; // sensitivity 3, inter-key delay 6
constexpr uint32_t AUTOPRESS_HASH = 0x5EED0000;

// States of the record and erase machine.
enum : uint8_t { NORMAL, RECORD_MODE, DELETE_MODE, DONE, NO_SPACE, EXISTS, NOT_FOUND };

// Result bytes of firmware 1.x on the interrupt endpoint.
uint8_t endpoint_result(uint8_t state)
{
    switch (state) {
    case NO_SPACE: return 1;
    case EXISTS: return 2;
    case NOT_FOUND: return 3;
    default: return 0;
    }
}

constexpr uint8_t IN_DEVICE = 0xC0, IN_ENDPOINT = 0xC2, OUT_ENDPOINT = 0x42;

// Marker of a simulated firmware image: the version it boots as.
constexpr char MARKER[] = "VYSIMFW"; // with its NUL, 8 bytes
constexpr size_t MARKER_SIZE = sizeof MARKER;

// Bootloader page packets.
constexpr size_t BL1_PACKET = 4 + USB_PAGE_SIZE;
// 128 data bytes, the page number in two bytes, low first, then a CRC-8 over those 130.
constexpr size_t BL2_PACKET = USB_PAGE_SIZE + 3;

bool is_gen1_firmware(const Version &v)
{
    return v.major <= 1;
}

// CRC-8 with polynomial 0x07, high bit first, starting from 0. A single byte 0x01 shifts up to
// 0x80, then out, and gives 0x07.
uint8_t crc8(const uint8_t *p, size_t n)
{
    uint8_t c = 0;
    while (n--) {
        c ^= *p++;
        for (int i = 0; i < 8; ++i)
            c = uint8_t(c & 0x80 ? (c << 1) ^ 0x07 : c << 1);
    }
    return c;
}

// An IN reply: the bytes and how many of them fit the request.
UsbReply reply(std::vector<uint8_t> data, uint16_t length, UsbThen then = UsbThen::None)
{
    UsbReply r;
    // Only the count is cut; data stays whole, so a reader must stop at result.
    r.result = int(std::min<size_t>(length, data.size()));
    r.data = std::move(data);
    r.then = then;
    return r;
}

UsbReply stall()
{
    UsbReply r;
    r.result = LIBUSB_ERROR_PIPE;
    return r;
}

// The size must be at least 4; bytes past the fourth stay 0.
std::vector<uint8_t> le32_bytes(uint32_t v, size_t size)
{
    std::vector<uint8_t> b(size, 0);
    for (int i = 0; i < 4; ++i)
        b[size_t(i)] = uint8_t(v >> (8 * i));
    return b;
}

} // namespace

static int record_count(uint16_t size);

UsbLegacy::UsbLegacy(uint8_t variant) : flash(USB_FLASH_SIZE, 0xFF)
{
    // The size includes the head, so an empty memory says 5, not 0.
    set_size(HEAD);
    eeprom[2] = DEFAULT_TIMING;
    eeprom[3] = uint8_t(variant << 1);
}

uint16_t UsbLegacy::size() const
{
    return wib::get_be16(eeprom.data());
}

void UsbLegacy::set_size(uint16_t size)
{
    wib::put_be16(eeprom.data(), size);
}

// Records within a size the memory can hold; a corrupt size counts none.
static int record_count(uint16_t size)
{
    // The division drops a partial record: a size of 18 counts (18 - 5) / 6 = 2.
    return size >= HEAD && size <= USABLE ? (size - HEAD) / RECORD : 0;
}

int UsbLegacy::find(uint32_t hash) const
{
    for (int i = 0; i < record_count(size()); ++i)
        if (wib::get_le32(&eeprom[HEAD + RECORD * size_t(i)]) == hash)
            return i;
    return -1;
}

int UsbLegacy::find_key(uint8_t mod, uint8_t key) const
{
    for (int i = 0; i < record_count(size()); ++i) {
        const uint8_t *r = &eeprom[HEAD + RECORD * size_t(i)];
        if (r[4] == mod && r[5] == key)
            return i;
    }
    return -1;
}

// The index must be one that a find returned. With three records (size 23), removing index 1 moves
// bytes 17 to 22 down to 11 and sets the size to 17; the old tail bytes stay behind, uncounted.
void UsbLegacy::remove(int index)
{
    const size_t at = HEAD + RECORD * size_t(index);
    const size_t end = size();
    std::copy(eeprom.begin() + long(at + RECORD), eeprom.begin() + long(end),
              eeprom.begin() + long(at));
    set_size(uint16_t(end - RECORD));
}

uint8_t UsbLegacy::result_of_press(uint32_t hash)
{
    if (state == DELETE_MODE) {
        const int i = find(hash);
        if (i < 0)
            return NOT_FOUND;
        remove(i);
        return DONE;
    }
    // Checked before the space, so a known button reports EXISTS even when the memory is full.
    if (find(hash) >= 0)
        return EXISTS;
    const uint16_t n = size();
    // A size below the head is corrupt; appending there would overwrite the settings.
    if (n < HEAD || n + RECORD > USABLE)
        return NO_SPACE;
    uint8_t *r = &eeprom[n];
    for (int i = 0; i < 4; ++i)
        r[i] = uint8_t(hash >> (8 * i));
    r[4] = uint8_t(record_mod_);
    r[5] = uint8_t(record_key_);
    set_size(uint16_t(n + RECORD));
    return DONE;
}

void UsbLegacy::press(const Version &v, uint32_t hash)
{
    if (state != RECORD_MODE && state != DELETE_MODE)
        return;
    // A press from outside also cancels a pending auto-press, so one request gets one answer.
    press_at_.reset();
    state = result_of_press(hash);
    if (!is_gen1_firmware(v))
        return; // the state holds until cleared
    // Queued before the state returns to NORMAL, since the byte is derived from it.
    results_.push_back(endpoint_result(state));
    state = NORMAL;
}

std::vector<uint8_t> UsbLegacy::take_results()
{
    std::vector<uint8_t> out;
    out.swap(results_);
    return out;
}

// Record or erase mode. An auto-press comes after its delay; on firmware
// 1.x at once, since its wait runs on no clock.
void UsbLegacy::enter(uint8_t mode, const UsbRole &role)
{
    state = mode;
    press_at_.reset();
    // The ull suffix widens the product, which would overflow 32 bits beyond about 4.29 million
    // ms.
    if (role.autopress_ms)
        press_at_ = role.now_us +
                    (is_gen1_firmware(role.version) ? 0 : role.autopress_ms * 1000ull);
    autopress(role);
}

// A due auto-press records a new button (or, repeating, the last one stored
// again), or erases the last one stored.
void UsbLegacy::autopress(const UsbRole &role)
{
    if (!press_at_ || role.now_us < *press_at_)
        return;
    uint32_t hash = AUTOPRESS_HASH + ++presses_;
    const int n = record_count(size());
    // Erasing with nothing stored keeps the fresh hash, which matches no record and ends in
    // NOT_FOUND.
    if ((state == DELETE_MODE || role.autopress_repeat) && n)
        hash = wib::get_le32(&eeprom[HEAD + RECORD * size_t(n - 1)]);
    press(role.version, hash);
}

std::optional<UsbReply> UsbLegacy::request(const UsbRole &role, uint8_t type, uint8_t req,
                                           uint16_t value, uint16_t index, uint16_t length,
                                           const std::vector<uint8_t> &out)
{
    // No timer runs: a due press takes effect at the next request, ahead of it, so a state poll
    // already sees its outcome.
    autopress(role);
    // Shared by every program: memory bytes, reboot, source hash.
    if (type == IN_ENDPOINT) {
        switch (req) {
        case 2:
            return value < EEPROM_SIZE ? reply({eeprom[value]}, length) : stall();
        case 3:
            if (value >= EEPROM_SIZE)
                return stall();
            // The byte to store travels in the index field, and only its low half is kept.
            eeprom[value] = uint8_t(index);
            return reply({0}, length);
        case 6:
            return reply({0}, length, UsbThen::Reboot);
        case 12:
            if (role.bootloader && role.generation != 2)
                return stall();
            return reply(le32_bytes(role.version.scm_hash, 8), length);
        default:
            break;
        }
    }
    std::optional<UsbReply> r = role.bootloader ? boot_request(role, type, req, value, out)
                                                : app_request(role, type, req, value, index);
    // The helpers build replies at full size, so the host's length is applied here; negative
    // errors pass unchanged.
    if (r && r->result > int(length))
        r->result = length;
    return r;
}

std::optional<UsbReply> UsbLegacy::app_request(const UsbRole &role, uint8_t type, uint8_t req,
                                               uint16_t value, uint16_t index)
{
    if (type == IN_DEVICE) {
        switch (req) {
        case 0:
        case 6:
            state = NORMAL;
            press_at_.reset();
            return reply({0}, 1);
        case 1:
            // Stored before enter, which on firmware 1.x may record the auto-press at once with
            // this key and modifier.
            record_key_ = value;
            record_mod_ = index;
            enter(RECORD_MODE, role);
            return reply({0}, 1);
        case 2:
            enter(DELETE_MODE, role);
            return reply({0}, 1);
        case 3:
            // Forgets all records by the size alone; their bytes and the settings remain.
            set_size(HEAD);
            return reply({0}, 1);
        case 4: {
            const int i = find_key(uint8_t(index), uint8_t(value));
            if (i >= 0)
                remove(i);
            // The first byte is 0 when a record was removed and 1 when none matched.
            return reply({uint8_t(i >= 0 ? 0 : 1), 0}, 2);
        }
        case 5:
            if (is_gen1_firmware(role.version))
                return stall();
            return reply({state}, 1);
        case 7:
            // Replaces bit 7 only, keeping the product bits: 0x06 with value 1 becomes 0x86.
            eeprom[3] = uint8_t((eeprom[3] & 0x7F) | (value & 1) << 7);
            return reply({0}, 1);
        default:
            return stall();
        }
    }
    if (type == IN_ENDPOINT && req == 7)
        return reply({0}, 1); // settings take effect
    if (type == IN_ENDPOINT && req == 13 && role.version.major == 3)
        return reply({uint8_t(role.te_sku ? 0 : 1)}, 1);
    return std::nullopt;
}

std::optional<UsbReply> UsbLegacy::boot_request(const UsbRole &role, uint8_t type, uint8_t req,
                                                uint16_t value, const std::vector<uint8_t> &out)
{
    const bool gen1 = role.generation == 1;
    if (type == IN_ENDPOINT && req == 1) {
        // Device information; a new upload starts.
        std::vector<uint8_t> info;
        if (gen1)
            info.push_back(1); // report ID
        info.push_back(uint8_t(USB_PAGE_SIZE));
        info.push_back(uint8_t(USB_PAGE_SIZE >> 8));
        const std::vector<uint8_t> size = le32_bytes(USB_FLASH_SIZE, 4);
        info.insert(info.end(), size.begin(), size.end());
        write_page_ = 0;
        return reply(info, uint16_t(info.size()));
    }
    if (type == OUT_ENDPOINT && req == 9 && value == (gen1 ? 2 : 0)) {
        UsbReply r;
        // The transfer counts as fully moved even when the packet is then rejected; bootloader 2
        // tells of that through request 10.
        r.result = int(out.size());
        if (gen1) {
            // These packets are stored in order of arrival, skipping their first 4 bytes; a wrong
            // length does not advance the page.
            if (out.size() == BL1_PACKET)
                write_page(write_page_++, &out[4]);
            return r;
        }
        // Assumed bad until the packet proves good. The length is tested first, so the CRC byte
        // exists when it is read.
        crc_err_ = 1;
        if (out.size() == BL2_PACKET && crc8(out.data(), BL2_PACKET - 1) == out[BL2_PACKET - 1]) {
            last_page_ = wib::get_le16(&out[USB_PAGE_SIZE]);
            write_page(last_page_, out.data());
            crc_err_ = 0;
        }
        return r;
    }
    if (!gen1 && type == IN_ENDPOINT && req == 10) {
        // Four bytes of page number, low first, then the error flag.
        std::vector<uint8_t> status = le32_bytes(last_page_, 5);
        status[4] = crc_err_;
        return reply(status, 5);
    }
    return std::nullopt;
}

void UsbLegacy::write_page(uint32_t page, const uint8_t *data)
{
    // Page 127 is the last that fits: 128 * 128 = 16384.
    if ((page + 1) * size_t(USB_PAGE_SIZE) > flash.size())
        return; // beyond the flash: lost
    std::copy_n(data, USB_PAGE_SIZE, flash.begin() + long(page * USB_PAGE_SIZE));
    uploaded_ = true;
}

std::optional<Version> UsbLegacy::take_flashed_version()
{
    if (!uploaded_)
        return std::nullopt;
    // Cleared before the search, so an image without a marker is not searched again until another
    // page arrives.
    uploaded_ = false;
    auto at = std::search(flash.begin(), flash.end(), MARKER, MARKER + MARKER_SIZE);
    // Covers both no marker, where the distance is 0, and one too close to the end for its three
    // 16-bit numbers.
    if (flash.end() - at < long(MARKER_SIZE + 6))
        return std::nullopt;
    const uint8_t *p = &*at + MARKER_SIZE;
    Version v;
    v.major = wib::get_le16(p);
    v.minor = wib::get_le16(p + 2);
    v.patch = wib::get_le16(p + 4);
    return v;
}

} // namespace vr::detail
