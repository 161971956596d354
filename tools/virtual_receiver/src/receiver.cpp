/*
 * Emulates one receiver's firmware and bootloader over a 64 KB byte array, answering named
 * commands, data pages and control requests as the running persona would. The constructor picks
 * both sides of the firmware and bootloader pair and stamps a header into flash; later answers
 * depend on the running model and version. An upload runs through erase, program, data pages,
 * checkapp and enterapp, all measured from app_base(), which follows the bootloader version. An
 * answer carries a Restart value that is not acted on while answering: it has to be passed to
 * restart(), which swaps the persona through run().
 */
#include "receiver.h"
#include "usb_legacy.h"
#include "version_gate.h"

#include <wib/app_info.h>
#include <wib/flash_info.h>
#include <wib/le.h>
#include <wib/usb_if.h>
#include <wib/version.h>

#include <libusb.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace vr::detail {

namespace {

// Clearing the whole field first and copying at most width - 1 bytes keeps a terminating zero and
// leaves no remains of an older, longer text. With width 8, "virtual" just fits and a ninth
// character would be cut along with the eighth.
void put_text(std::vector<uint8_t> &b, size_t at, size_t width, const std::string &text)
{
    std::fill(b.begin() + long(at), b.begin() + long(at + width), 0);
    std::memcpy(&b[at], text.data(), std::min(text.size(), width - 1));
}

// Application-information header (little-endian, packed).
using V2 = app_info_v2_t;
// Offsets come from the structs, so a layout change there carries over here. Names without V1 or
// V2 serve both header versions, which relies on the two layouts agreeing on those fields; the
// build timestamp has an offset for each.
constexpr size_t HDR_SIGNATURE = offsetof(V2, signature);
constexpr size_t HDR_VERSION = offsetof(V2, header_version);
constexpr size_t HDR_SIZE = offsetof(V2, header_size);
constexpr size_t HDR_CRC = offsetof(V2, app_crc);
constexpr size_t HDR_APP_SIZE = offsetof(V2, app_size);
constexpr size_t HDR_MAJOR = offsetof(V2, app_major_version);
constexpr size_t HDR_MINOR = offsetof(V2, app_minor_version);
constexpr size_t HDR_PATCH = offsetof(V2, app_patch_version);
constexpr size_t HDR_SCM = offsetof(V2, app_scm_hash);
constexpr size_t HDR_TYPE_INT = offsetof(V2, app_type_int);
constexpr size_t HDR_NAME = offsetof(V2, app_name);
constexpr size_t HDR_TYPE = offsetof(V2, app_type);
constexpr size_t HDR_MACHINE = offsetof(V2, build_machine);
constexpr size_t HDR_ARCH = offsetof(V2, build_arch);
constexpr size_t HDR_BRANCH = offsetof(V2, build_branch);
constexpr size_t HDR_V1_BUILD_TS = offsetof(app_info_v1_t, build_timestamp);
constexpr size_t HDR_V2_ENCRYPTED = offsetof(V2, encrypted);
constexpr size_t HDR_V2_BOOT_FLAG = offsetof(V2, boot_flag);
constexpr size_t HDR_V2_BUILD_TS = offsetof(V2, build_timestamp);
constexpr size_t HDR_V2_TESTED = offsetof(V2, tested);
constexpr uint8_t BOOT_FLAG_RUN = 0x55;
constexpr uint32_t LOOPBACK_TE = 40; // inter-key value of a looped-back transmission
constexpr uint32_t BUILD_TIME = 1700000000;

// Flash of a generation-3 bootloader receiver.
constexpr size_t FLASH_SIZE = 64 * 1024;
// The regions must not overlap: the second stage ends at 0x4000 + 0x2B00 = 0x6B00, below the
// application at 0x6C00, which in turn ends at 0xEC00, inside the 64 KB array.
constexpr uint32_t APP_BASE = 0x4000;
constexpr uint32_t APP_BASE_STAGE2 = 0x6C00;
constexpr uint32_t APP_SIZE = 0x8000;
constexpr uint32_t STAGE2_SIZE = 0x2B00;
// The checksum covers the application after its first 256 bytes, which
// hold the header the host stamps during an upload.
constexpr uint32_t CRC_FROM = 256;

constexpr const char *DEFAULT_SKU = "Vyrel 2.0 [frint]";
constexpr const char *STAGE2_NAME = "Stage2 1.0 [null]";
constexpr const char *BUILD_TYPE = "release";

// Empty text selects the fallback. Text that does not parse throws, so a receiver is not built
// with a half-known version.
Version version_or_default(const std::string &text, const char *fallback)
{
    const auto v = parse_version(text.empty() ? fallback : text);
    if (!v)
        throw std::invalid_argument("virtual receiver: bad version '" + text + "'");
    return *v;
}

const Persona &persona_or_throw(const std::string &name)
{
    const Persona *p = find_persona(name);
    if (!p)
        throw std::invalid_argument("virtual receiver: unknown persona '" + name + "'");
    return *p;
}

// Named commands, by generation; a command outside its row is unknown (254).
enum class Cmd {
    GetVersion, UsbIf, Bflag, BflagStay, Reset,
    Peek, FlashInfo, EraseSector, Uncrypt, Program, CheckApp, EnterApp, GetLog
};

// A row matches on name, running model and minimum version together, so one name can appear once
// for each model. An empty `since` is version 0.0 and sets no lower limit.
struct CommandRow {
    const char *name;
    Model model;
    Version since; // version that added it
    Cmd cmd;
};

const CommandRow kCommands[] = {
    {"getversion", Model::Fw4, {}, Cmd::GetVersion},
    {"bflag", Model::Fw4, {}, Cmd::Bflag},
    {"bflag_stay", Model::Fw4, {}, Cmd::BflagStay},
    {"reset", Model::Fw4, {}, Cmd::Reset},
    {"usb_if", Model::Fw4, {4, 6}, Cmd::UsbIf},
    {"getversion", Model::Bl3, {}, Cmd::GetVersion},
    {"peek", Model::Bl3, {}, Cmd::Peek},
    {"flash_info", Model::Bl3, {}, Cmd::FlashInfo},
    {"erasesec", Model::Bl3, {}, Cmd::EraseSector},
    {"program", Model::Bl3, {}, Cmd::Program},
    {"checkapp", Model::Bl3, {}, Cmd::CheckApp},
    {"enterapp", Model::Bl3, {}, Cmd::EnterApp},
    {"uncrypt", Model::Bl3, {3, 1}, Cmd::Uncrypt},
    {"get_log", Model::Bl3, {3, 1}, Cmd::GetLog},
};

constexpr uint32_t PAGES_PER_ERASE = 4;
// program() refuses a larger page size, because data_page() takes one packet as one whole page.
constexpr uint32_t MAX_PAGE_SIZE = 64; // one data packet
constexpr uint8_t PAGE_REFUSED = 1;

// Vendor control requests of the libusb personas; others stall.
enum class Req { Version, Dfu, LeaveBl2, LeaveBl1 };

struct RequestRow {
    uint8_t type;
    uint8_t request;
    Model model;
    int pid; // -1: any of the model
    int value; // -1: any
    Req req;
};

constexpr int ANY = -1;
// Type 0xC2 is a device-to-host vendor request addressed to an endpoint. The two rows that leave a
// bootloader are tied to a product id, since the generations use different request numbers for it.
const RequestRow kRequests[] = {
    {0xC2, 1, Model::UsbApp, ANY, ANY, Req::Version},
    {0xC2, 4, Model::UsbBoot, ANY, ANY, Req::Version},
    {0xC2, 5, Model::UsbApp, ANY, 90, Req::Dfu},
    {0xC2, 11, Model::UsbBoot, 0x0002, ANY, Req::LeaveBl2},
    {0xC2, 9, Model::UsbBoot, 0x0000, 11, Req::LeaveBl1},
};

// Product variants of the libusb firmware, as settings byte 3 keeps them.
constexpr uint16_t KESTLE_PID = 0x0004;
constexpr uint8_t KESTLE_VARIANT = 2, PLAIN_VARIANT = 3;

// Translates the outcome of a UsbLegacy request into the restart kinds that restart() understands;
// None leaves the persona running.
Restart restart_of(UsbThen then)
{
    switch (then) {
    case UsbThen::Reboot: return Restart::Again;
    case UsbThen::ToBootloader: return Restart::ToBootloader;
    case UsbThen::ToApplication: return Restart::ToApplication;
    case UsbThen::None: break;
    }
    return Restart::None;
}

} // namespace

// Each byte takes eight double shifts, sixteen places in all, so a standard CRC-32 routine gives
// other results and cannot replace this. From the initial value with a first byte of 0, the first
// step gives 0xFFFFFFFC ^ 0x04C11DB7 = 0xFB3EE24B. Zero length returns 0xFFFFFFFF, the value
// app_checks() expects for an application with no bytes past its header.
uint32_t receiver_crc(const uint8_t *data, size_t len)
{
    uint32_t c = 0xFFFFFFFF;
    for (size_t i = 0; i < len; ++i) {
        c ^= uint32_t(data[i]) << 24;
        for (int step = 0; step < 8; ++step)
            c = (c & 0x40000000) ? (c << 2) ^ 0x04C11DB7 : c << 2;
    }
    return c;
}

// Flash starts erased, as all 0xFF. The plug names the side that runs first and the persona table
// supplies its partner; both versions must be settled before write_app_header(), because
// app_base() reads boot_version_. Throws before any header is written if a name or version is bad.
Receiver::Receiver(const Plug &plug)
    : flash_(FLASH_SIZE, 0xFF), flash_kb_(plug.flash_kb), bootloader_kb_(plug.bootloader_kb),
      page_size_(plug.page_size)
{
    const Persona &p = persona_or_throw(plug.persona);
    persona = &p;
    version = version_or_default(plug.version, p.default_version);
    const Persona &partner = persona_or_throw(p.partner);
    if (p.role == Role::App) {
        app_ = &p;
        app_version_ = version;
        boot_version_ = version_or_default(plug.boot_version, partner.default_version);
        // The table links libusb firmware to the generation-2 bootloader, so generation 1 is
        // chosen by version: a boot version of 1.4.0 gives "usb-bl1", while an empty one falls
        // back to the partner's 2.0.0 and keeps "usb-bl2".
        boot_ = p.carrier == Carrier::Libusb && boot_version_.major == 1
                    ? find_persona("usb-bl1")
                    : &partner;
    } else {
        boot_ = &p;
        boot_version_ = version;
        app_ = &partner;
        app_version_ = version_or_default(plug.app_version, partner.default_version);
    }
    sku = plug.sku.empty() ? DEFAULT_SKU : plug.sku;
    write_app_header(plug.has_app);
    if (p.carrier == Carrier::Libusb)
        usb = std::make_shared<UsbLegacy>(app_->pid == KESTLE_PID ? KESTLE_VARIANT : PLAIN_VARIANT);
}

// Where the application starts under the current bootloader: 0x6C00 for 3.2, whose second stage
// occupies 0x4000, and 0x4000 for others such as 3.1 or 3.3. The result moves when boot_version_
// changes, so it is worked out anew on each call.
uint32_t Receiver::app_base() const
{
    return boot_version_.major == 3 && boot_version_.minor == 2 ? APP_BASE_STAGE2 : APP_BASE;
}

// The application's header in flash; bootloader 3.2 also keeps its second
// stage (a version-1 header) at the first application address.
void Receiver::write_app_header(bool valid)
{
    auto header = [&](uint32_t base, uint32_t hv, const std::string &name, const Version &v,
                      uint32_t size) {
        wib::put_le32(&flash_[base + HDR_SIGNATURE], wib::APP_INFO_SIGNATURE);
        wib::put_le32(&flash_[base + HDR_VERSION], hv);
        wib::put_le32(&flash_[base + HDR_SIZE], 256);
        // The sum starts 256 bytes past the base, so the header fields written after it do not
        // change it. For the application it covers 0x8000 - 0x100 = 0x7F00 bytes.
        wib::put_le32(&flash_[base + HDR_CRC],
                      receiver_crc(&flash_[base + CRC_FROM], size - CRC_FROM));
        wib::put_le32(&flash_[base + HDR_APP_SIZE], size);
        wib::put_le16(&flash_[base + HDR_MAJOR], v.major);
        wib::put_le16(&flash_[base + HDR_MINOR], v.minor);
        wib::put_le16(&flash_[base + HDR_PATCH], v.patch);
        wib::put_le32(&flash_[base + HDR_SCM], v.scm_hash);
        wib::put_le16(&flash_[base + HDR_TYPE_INT], 0);
        put_text(flash_, base + HDR_NAME, sizeof(V2::app_name), name);
        put_text(flash_, base + HDR_TYPE, sizeof(V2::app_type), BUILD_TYPE);
        put_text(flash_, base + HDR_MACHINE, sizeof(V2::build_machine), "virtual");
        put_text(flash_, base + HDR_ARCH, sizeof(V2::build_arch), "arm");
        put_text(flash_, base + HDR_BRANCH, sizeof(V2::build_branch), "main");
    };
    if (app_base() == APP_BASE_STAGE2) {
        header(APP_BASE, 1, STAGE2_NAME, Version{3, 2, 0, 0}, STAGE2_SIZE);
        wib::put_le32(&flash_[APP_BASE + HDR_V1_BUILD_TS], BUILD_TIME);
    }
    // With no application the header area stays erased, so app_valid() finds no signature; the
    // second stage above is written either way.
    if (!valid)
        return;
    const uint32_t base = app_base();
    header(base, 2, sku, app_version_, APP_SIZE);
    flash_[base + HDR_V2_ENCRYPTED] = 1;
    flash_[base + HDR_V2_BOOT_FLAG] = BOOT_FLAG_RUN;
    wib::put_le32(&flash_[base + HDR_V2_BUILD_TS], BUILD_TIME);
    flash_[APP_BASE + HDR_V2_TESTED] = 0;
}

// Checks the signature alone, which is enough for a restart to pick a side; app_checks() does the
// full test for "checkapp".
bool Receiver::app_valid() const
{
    return wib::get_le32(&flash_[app_base() + HDR_SIGNATURE]) == wib::APP_INFO_SIGNATURE;
}

// Refers straight into flash, so erasing the header also wipes the flag to 0xFF. It lies in the
// 256 bytes the checksum skips, so setting it does not upset "checkapp".
uint8_t &Receiver::boot_flag()
{
    return flash_[app_base() + HDR_V2_BOOT_FLAG];
}

// Reads that would pass the end give all ones, like erased flash. The last readable address is
// 0xFFFC; 0xFFFD would need bytes beyond the array.
uint32_t Receiver::flash_word(uint32_t addr) const
{
    return addr <= FLASH_SIZE - 4 ? wib::get_le32(&flash_[addr]) : 0xFFFFFFFF;
}

// Writes directly, without the erase and program steps, and drops bytes that fall past the end of
// flash.
void Receiver::write_flash(uint32_t addr, const std::vector<uint8_t> &bytes)
{
    for (size_t i = 0; i < bytes.size() && addr + i < FLASH_SIZE; ++i)
        flash_[addr + i] = bytes[i];
}

// Common end of the restart paths. It resets what a power cycle loses, such as the stream, the
// player and the "uncrypt" mark; flash and the log are left as they are.
void Receiver::run(const Persona *p, const Version &v)
{
    persona = p;
    version = v;
    stream_ = false;
    player.stop();
    fw4.power_on();
    uncrypted_ = false;
}

void Receiver::restart(Restart kind)
{
    switch (kind) {
    case Restart::None:
        return;
    case Restart::Again:
        // A firmware without the boot flag stays in its bootloader.
        if (persona->model == Model::Fw4 && boot_flag() != BOOT_FLAG_RUN)
            run(boot_, boot_version_);
        else
            run(persona, version);
        return;
    case Restart::ToBootloader:
        // The request to stay is used up here, so a later "reset" follows the boot flag again.
        stay_in_bootloader_ = false;
        run(boot_, boot_version_);
        return;
    case Restart::ToApplication:
        if (usb)
            if (auto flashed = usb->take_flashed_version())
                app_version_ = *flashed;
        if (app_->carrier == Carrier::Hid) {
            // Without a signed header there is nothing to start and the bootloader comes back up.
            // Otherwise version and sku are read again from flash, so an image just uploaded shows
            // its own identity instead of the one given at construction.
            if (!app_valid()) {
                run(boot_, boot_version_);
                return;
            }
            const uint32_t base = app_base();
            app_version_.major = wib::get_le16(&flash_[base + HDR_MAJOR]);
            app_version_.minor = wib::get_le16(&flash_[base + HDR_MINOR]);
            app_version_.patch = wib::get_le16(&flash_[base + HDR_PATCH]);
            app_version_.scm_hash = wib::get_le32(&flash_[base + HDR_SCM]);
            const char *name = reinterpret_cast<const char *>(&flash_[base + HDR_NAME]);
            // The length is bounded by the field, since an uploaded header may hold a name without
            // a terminating zero.
            sku.assign(name, strnlen(name, sizeof(V2::app_name)));
        }
        run(app_, app_version_);
        return;
    }
}

// The struct starts zeroed and the copy stops one short of the field, so the type text stays
// terminated. The reply describes whichever side is running now.
Answer Receiver::version_reply() const
{
    Answer a;
    version_t v{};
    v.major_version = version.major;
    v.minor_version = version.minor;
    v.patch_version = version.patch;
    v.scm_hash = version.scm_hash;
    strncpy(v.type, BUILD_TYPE, VERSION_TYPE_SIZE - 1);
    a.payload.assign(VERSION_SIZE, 0);
    version_write(&v, a.payload.data());
    return a;
}

// Looks in the table first. For firmware 4.x, names not found there go to the infrared model and
// then to the general firmware model, so a table row hides a handler of the same name in either.
// Other models answer 254 for an unknown name. A restart is only recorded in the answer, so the
// reply still comes from the old persona.
Answer Receiver::command(const std::string &name, const std::vector<uint8_t> &payload)
{
    const CommandRow *row = nullptr;
    for (const CommandRow &r : kCommands)
        if (name == r.name && r.model == persona->model &&
            at_least(version, r.since.major, r.since.minor))
            row = &r;
    Answer a;
    if (!row && persona->model == Model::Fw4) {
        if (ir.command(version, name, payload, a)) {
            // The receiver sees its own transmission, like a remote's press.
            if (ir.completed)
                fw4.press(IrModel::pattern_hash(ir.sent.back().durations), LOOPBACK_TE, log_);
            return a;
        }
        Fw4Context ctx{version, autopress_ms, autopress_repeat, now_us,
                       [this](uint32_t offset) { return app_header_word(offset); }, log_};
        return fw4.command(name, payload, ctx);
    }
    if (!row) {
        a.status = STATUS_UNKNOWN;
        return a;
    }
    switch (row->cmd) {
    case Cmd::GetVersion:
        return version_reply();
    case Cmd::UsbIf: {
        vyrel_usb_t u;
        vyrel_usb_read(payload.data(), &u);
        if (u.iface != VYREL_USB_SECONDARY)
            a.status = STATUS_FAILED;
        else
            stream_ = u.set != 0;
        if (stream_)
            player.start(now_us);
        else
            player.stop();
        return a;
    }
    case Cmd::Bflag:
        boot_flag() = BOOT_FLAG_RUN;
        return a;
    case Cmd::BflagStay:
        stay_in_bootloader_ = true;
        return a;
    case Cmd::Reset:
        a.silent = true;
        // After "bflag_stay" the reset goes to the bootloader whatever the boot flag says;
        // otherwise restart() decides by the flag.
        a.restart = stay_in_bootloader_ ? Restart::ToBootloader : Restart::Again;
        return a;
    case Cmd::Peek: {
        const uint32_t addr = wib::get_le32(&payload[0]);
        // The address must be word-aligned and leave four bytes before the end, so 0xFFFC is the
        // highest accepted.
        if (addr % 4 != 0 || addr > FLASH_SIZE - 4) {
            a.status = STATUS_FAILED;
            return a;
        }
        a.payload.assign(4, 0);
        wib::put_le32(&a.payload[0], wib::get_le32(&flash_[addr]));
        return a;
    }
    case Cmd::FlashInfo: {
        // These are the figures the plug supplied; the array behind them stays 64 KB whatever
        // flash_kb_ says.
        const flash_desc_t desc = {bootloader_kb_, flash_kb_, page_size_};
        a.payload.assign(FLASH_DESC_SIZE, 0);
        flash_desc_write(&desc, a.payload.data());
        return a;
    }
    case Cmd::EraseSector: {
        erase_sector_t sector;
        erase_sector_read(payload.data(), &sector);
        return erase_sector(sector.addr);
    }
    case Cmd::Uncrypt: // the model keeps no enciphered form
        uncrypted_ = true;
        return a;
    case Cmd::Program: {
        cmd_program_t cmd;
        cmd_program_read(payload.data(), &cmd);
        return program(cmd.num_pages);
    }
    case Cmd::CheckApp:
        a.status = app_checks() ? STATUS_OK : STATUS_FAILED;
        return a;
    case Cmd::EnterApp:
        // A first stage that holds the second stage becomes bootloader 3.2.
        if (version.minor == 1 &&
            strncmp(reinterpret_cast<const char *>(&flash_[APP_BASE + HDR_NAME]), STAGE2_NAME,
                    30) == 0) {
            // Version 3.1 turns into 3.2 here, which moves app_base() from 0x4000 to 0x6C00. The
            // restart that follows therefore looks for an application behind the second stage and,
            // finding no signature there, brings up bootloader 3.2, ready for the application
            // upload.
            boot_version_.minor = 2;
            version.minor = 2;
        }
        a.silent = true;
        a.restart = Restart::ToApplication;
        return a;
    case Cmd::GetLog: {
        // The request's payload length limits the reply, and what is sent leaves the log. With 100
        // characters waiting and a 64-byte payload, 64 go out and 36 wait for the next call; an
        // empty payload takes nothing.
        const size_t n = std::min(log_.size(), payload.size());
        a.payload.assign(log_.begin(), log_.begin() + long(n));
        log_.erase(0, n);
        return a;
    }
    }
    return a;
}

// Erases four pages from the application base onwards.
Answer Receiver::erase_sector(uint32_t page)
{
    Answer a;
    // Page numbers count from the application base, so the bootloader's own area cannot be
    // reached. The 64-bit product keeps a huge page number from wrapping round to a valid address:
    // with 64-byte pages, page 4 starts at 0x4000 + 256 = 0x4100.
    const uint64_t from = app_base() + uint64_t(page) * page_size_;
    if (page_size_ == 0 || from >= FLASH_SIZE) {
        a.status = STATUS_FAILED;
        return a;
    }
    // Clipped to the end of flash, so a sector that starts on the last page erases just that page.
    const uint64_t to = std::min<uint64_t>(from + PAGES_PER_ERASE * page_size_, FLASH_SIZE);
    std::fill(flash_.begin() + long(from), flash_.begin() + long(to), 0xFF);
    return a;
}

// Arms `pages` page writes from the application base.
Answer Receiver::program(uint32_t pages)
{
    Answer a;
    // Checking the whole run here lets data_page() write without bounds checks of its own. With
    // 64-byte pages and base 0x4000, 768 pages end exactly at 0x10000 and are accepted, while 769
    // fail.
    if (page_size_ == 0 || page_size_ > MAX_PAGE_SIZE ||
        app_base() + uint64_t(pages) * page_size_ > FLASH_SIZE) {
        a.status = STATUS_FAILED;
        return a;
    }
    write_at_ = app_base();
    pages_left_ = pages;
    return a;
}

// "checkapp": a signed header, no armed page still missing, and the
// checksum of the application as its header gives it. From 3.1 on the
// bootloader deciphers what it writes unless told that the image is plain.
bool Receiver::app_checks() const
{
    const uint32_t base = app_base();
    const uint32_t hv = wib::get_le32(&flash_[base + HDR_VERSION]);
    if (!app_valid() || (hv != 1 && hv != 2) || pages_left_ != 0)
        return false;
    // Applies to version-2 headers, so a second stage with its version-1 header passes without
    // "uncrypt". Bootloader 3.0 skips the test as well.
    if (hv == 2 && version.minor >= 1 && flash_[base + HDR_V2_ENCRYPTED] == 0 && !uncrypted_)
        return false;
    const uint32_t size = wib::get_le32(&flash_[base + HDR_APP_SIZE]);
    // The size comes from flash and may be anything after a bad upload; without this limit the
    // checksum would read past the array.
    if (size > FLASH_SIZE - base)
        return false;
    // A size of 256 or less would underflow the subtraction, so it gets the checksum of no data.
    const uint32_t crc = size > CRC_FROM ? receiver_crc(&flash_[base + CRC_FROM], size - CRC_FROM)
                                         : 0xFFFFFFFF;
    return crc == wib::get_le32(&flash_[base + HDR_CRC]);
}

// Keeps a copy of each page whatever the persona, but just the generation-3 bootloader stores it
// in flash, and then only while "program" has pages armed. A refused page stays in `pages`
// although flash is untouched.
Answer Receiver::data_page(const std::vector<uint8_t> &page)
{
    pages.push_back(page);
    Answer a;
    if (persona->model != Model::Bl3)
        return a;
    if (pages_left_ == 0) {
        a.status = PAGE_REFUSED;
        return a;
    }
    std::copy_n(page.begin(), std::min<size_t>(page_size_, page.size()),
                flash_.begin() + write_at_);
    // Moves on by a full page even if the packet was shorter; the bytes it did not cover keep
    // their earlier content.
    write_at_ += page_size_;
    pages_left_--;
    return a;
}

// Libusb personas offer the request to UsbLegacy first, and the table handles what it declines. A
// HID persona has no UsbLegacy and matches no row, so its vendor requests stall.
ControlAnswer Receiver::control(uint8_t type, uint8_t request, uint16_t value, uint16_t index,
                                uint16_t length, const std::vector<uint8_t> &out)
{
    if (usb) {
        const UsbRole role{persona->role == Role::Boot, persona->pid == 0x0000 ? 1 : 2, version,
                           sku == "vyrel-te", now_us, autopress_ms, autopress_repeat};
        if (auto r = usb->request(role, type, request, value, index, length, out))
            return ControlAnswer{r->result, std::move(r->data), restart_of(r->then)};
    }
    const RequestRow *row = nullptr;
    for (const RequestRow &r : kRequests)
        if (r.type == type && r.request == request && r.model == persona->model &&
            (r.pid == ANY || r.pid == persona->pid) && (r.value == ANY || r.value == value))
            row = &r;
    ControlAnswer a;
    if (!row) {
        a.result = LIBUSB_ERROR_PIPE;
        return a;
    }
    switch (row->req) {
    case Req::Version:
        a.data = {uint8_t(version.major), uint8_t(version.minor)};
        // The count follows the host's length, so asking for one byte reports 1, though both
        // version bytes are in the data.
        a.result = int(std::min<size_t>(length, a.data.size()));
        return a;
    case Req::Dfu:
        a.restart = Restart::ToBootloader;
        return a;
    case Req::LeaveBl2:
        a.restart = Restart::ToApplication;
        return a;
    case Req::LeaveBl1:
        // Generation 1 resets before it answers.
        a.result = LIBUSB_ERROR_PIPE;
        a.restart = Restart::ToApplication;
        return a;
    }
    return a;
}

} // namespace vr::detail
