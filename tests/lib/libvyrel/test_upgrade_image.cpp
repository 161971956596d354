// The image checks made before a firmware is sent to its bootloader: a
// refused image leaves the receiver in its application, its flash as it was.
#include <algorithm>
#include <deque>
#include <stdexcept>

#include "driver_test.h"
#include "firmware_images.h"

namespace {

using fixtures::longer;
using fixtures::prefix;
using fixtures::with;

const char FRINT[] = "Vyrel 2.0 [frint]";
const char OSSEL[] = "Vyrel 2.0 [ossel]";
constexpr size_t APP_SIZE = 4096;
constexpr size_t RAW_PAGES = 5;
constexpr size_t RAW_PAGE = 128;

Bytes app(const char *name = FRINT, int header_version = 2, size_t size = APP_SIZE)
{
    fixtures::AppImage spec;
    spec.name = name;
    spec.header_version = header_version;
    spec.size = size;
    return fixtures::make_app_image(spec);
}

Bytes raw()
{
    return fixtures::make_raw_image(RAW_PAGES, 3, 12, 0);
}

struct RefusedRow {
    const char *name;
    const char *persona;
    const char *boot;
    const char *sku;
    Bytes image;
    int rc;
    const char *line; // "[X] text"
    const char *version = nullptr; // of the firmware; the persona's default
};

void PrintTo(const RefusedRow &r, std::ostream *os)
{
    *os << r.name;
}

// Everything an upload could change: the application area of a
// generation-3 receiver, the flash of a generation 1 or 2 one.
Bytes flash(int id, bool hid)
{
    if (!hid)
        return vr::usb_flash(id);
    Bytes words;
    for (uint32_t addr = 0x4000; addr < 0x4000 + 2 * APP_SIZE; addr += 4) {
        const uint32_t w = vr::flash_word(id, addr);
        words.insert(words.end(), {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)});
    }
    return words;
}

size_t count(const std::vector<std::string> &names, const std::string &name)
{
    return size_t(std::count(names.begin(), names.end(), name));
}

int upgrade(Bytes &img)
{
    return vy_upgrade_fw_ext_timeout(img.data(), img.size(), VYREL_USB_VID, VYREL_MFR_APP, nullptr,
                                     nullptr, 30);
}

// A firmware 4.5 receiver with bootloader 3.3 and the SKU FRINT, opened.
int open_fw4()
{
    vr::Plug p;
    p.persona = "hid-fw";
    p.version = "4.5.0";
    p.boot_version = "3.3.0";
    p.sku = FRINT;
    const int id = vr::plug(p);
    EXPECT_EQ(vy_open_device(VYREL_USB_VID, VYREL_MFR_APP), 2);
    vr::clear_trace();
    return id;
}

class RefusedBeforeTheSwitch : public DriverTest, public ::testing::WithParamInterface<RefusedRow> {};

TEST_P(RefusedBeforeTheSwitch, ReceiverStaysInItsApplication)
{
    const RefusedRow &r = GetParam();
    const bool hid = std::string(r.persona) == "hid-fw";
    vr::Plug p;
    p.persona = r.persona;
    p.boot_version = r.boot;
    p.sku = r.sku;
    if (r.version)
        p.version = r.version;
    const int id = vr::plug(p);
    ASSERT_EQ(open(), 2);
    const Bytes before = flash(id, hid);
    vr::clear_trace();
    Bytes img = r.image;
    capture();
    EXPECT_EQ(vy_upgrade_fw_ext_timeout(img.data(), img.size(), VYREL_USB_VID, VYREL_MFR_APP,
                                        nullptr, nullptr, 30),
              r.rc);
    const std::string line = r.line;
    EXPECT_LOG(log(), line.substr(0, 3), line.substr(4));
    EXPECT_LOG(log(), "[E]", "image refused, device stays in its firmware\n");
    EXPECT_EQ(out(), "[DEVICE]        Failed\n");

    const std::vector<std::string> names = vr::commands();
    EXPECT_EQ(std::count(names.begin(), names.end(), "bflag_stay"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "reset"), 0);
    for (const vr::Exchange &e : exchanges(vr::Exchange::Control))
        EXPECT_NE(e.name, "C2/05") << "no switch to the bootloader";
    EXPECT_EQ(vy_fw_state(), 2) << "still open";
    EXPECT_GE(vy_major_version(), 0);
    vr::advance_us(5000000);
    EXPECT_EQ(vr::persona(id), r.persona);
    EXPECT_EQ(flash(id, hid), before);
}

// An image that no bootloader of a libusb firmware can take: an
// application image (2,560 bytes, 20 whole pages) and a raw image one page
// larger than the largest application area (16 KiB less 2 KiB).
std::vector<RefusedRow> usb_generation_rows()
{
    struct Generation {
        const char *name, *persona, *version, *boot;
    };
    static const Generation generations[] = {
        {"Fw0", "usb-fw", "0.9.0", "1.4.0"},     {"Fw1", "usb-fw", "1.4.0", "1.4.0"},
        {"Fw20", "usb-fw", "2.0.0", "2.0.0"},    {"Fw21", "usb-fw", "2.1.0", "2.0.0"},
        {"Fw30", "usb-fw", "3.0.0", "2.0.0"},    {"Fw39", "usb-fw", "3.9.0", "2.0.0"},
        {"Fw311", "usb-fw", "3.11.0", "2.0.0"},  {"Kestle", "usb-kestle", "3.11.0", "2.0.0"},
    };
    static std::deque<std::string> names; // the rows point into it
    const Bytes oversized = fixtures::make_raw_image((16 * 1024 - 2048) / RAW_PAGE + 1, 3, 12, 0);
    std::vector<RefusedRow> rows;
    for (const Generation &g : generations) {
        names.push_back(std::string("ApplicationImageOn") + g.name);
        rows.push_back(RefusedRow{names.back().c_str(), g.persona, g.boot, "", app(FRINT, 2, 2560),
                                  -13, "[E] image has an application header: not a raw image\n",
                                  g.version});
        names.push_back(std::string("LargerThanAnyFlashOn") + g.name);
        rows.push_back(RefusedRow{names.back().c_str(), g.persona, g.boot, "", oversized, -13,
                                  "[E] Not enough size on device\n", g.version});
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(
    UsbGenerations, RefusedBeforeTheSwitch, ::testing::ValuesIn(usb_generation_rows()),
    [](const ::testing::TestParamInfo<RefusedRow> &i) { return std::string(i.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Images, RefusedBeforeTheSwitch,
    ::testing::Values(
        RefusedRow{"Unsigned", "hid-fw", "3.3.0", FRINT, with(app(), 0, 0xFF), -13,
                   "[E] not a valid image\n"},
        RefusedRow{"RawImageForFirmware4", "hid-fw", "3.3.0", FRINT, raw(), -13,
                   "[E] not a valid image\n"},
        RefusedRow{"HeaderVersion3", "hid-fw", "3.3.0", FRINT, with(app(), 4, 3), -13,
                   "[E] unsupported image\n"},
        RefusedRow{"CutInTheHeader", "hid-fw", "3.3.0", FRINT, prefix(app(), 100), -13,
                   "[E] Image: 100\n"},
        RefusedRow{"CutInTheMiddle", "hid-fw", "3.2.0", FRINT, prefix(app(), APP_SIZE / 2), -13,
                   "[E] image length 2048 != application size 4096\n"},
        RefusedRow{"LastPageMissing", "hid-fw", "3.0.0", FRINT, prefix(app(), APP_SIZE - 64), -13,
                   "[E] image length 4032 != application size 4096\n"},
        RefusedRow{"ExtraByte", "hid-fw", "3.3.0", FRINT, longer(app(), 1), -13,
                   "[E] image length 4097 != application size 4096\n"},
        RefusedRow{"WrongSku", "hid-fw", "3.3.0", FRINT, app(OSSEL), -12,
                   "[E] Vyrel 2.0 [ossel]    Vyrel 2.0 [frint]\n"},
        RefusedRow{"WrongSkuVersion1", "hid-fw", "3.2.0", OSSEL, app(FRINT, 1), -12,
                   "[E] Vyrel 2.0 [frint]    Vyrel 2.0 [ossel]\n"},
        RefusedRow{"RawCutInTheFirstPage", "usb-fw", "2.0.0", "", prefix(raw(), 100), -13,
                   "[E] image provided is incorrect size\n"},
        RefusedRow{"RawCutInTheMiddle", "usb-fw", "2.0.0", "", prefix(raw(), 2 * RAW_PAGE + 64),
                   -13, "[E] image provided is incorrect size\n"},
        RefusedRow{"RawLastByteMissing", "usb-fw", "1.4.0", "", prefix(raw(), RAW_PAGES * RAW_PAGE - 1),
                   -13, "[E] image provided is incorrect size\n"},
        RefusedRow{"RawExtraByte", "usb-kestle", "2.0.0", "", longer(raw(), 1), -13,
                   "[E] image provided is incorrect size\n"}),
    [](const ::testing::TestParamInfo<RefusedRow> &i) { return std::string(i.param.name); });

class UpgradeImage : public DriverTest {};

// The second stage goes to bootloader 3.1 whatever the application's SKU.
TEST_F(UpgradeImage, SecondStageIsNotComparedWithTheSku)
{
    vr::Plug p;
    p.persona = "hid-fw";
    p.boot_version = "3.1.0";
    p.sku = OSSEL;
    const int id = vr::plug(p);
    ASSERT_EQ(open(), 2);
    Bytes img = app("Stage2 1.0 [null]", 1, 0x2B00);
    EXPECT_EQ(vy_upgrade_fw_ext_timeout(img.data(), img.size(), VYREL_USB_VID, VYREL_MFR_APP,
                                        nullptr, nullptr, 30),
              -13)
        << "back as bootloader 3.2";
    EXPECT_EQ(vr::persona(id), "hid-bl");
    EXPECT_EQ(vr::version(id).minor, 2);
}

// A receiver found by the wait is checked in the same way, and left open
// in its application as an open one is.
TEST_F(UpgradeImage, ReceiverFoundByTheWaitStaysInItsApplication)
{
    const int id = plug("hid-fw");
    Bytes img = with(app(), 0, 0);
    EXPECT_EQ(vy_upgrade_fw_ext_timeout(img.data(), img.size(), VYREL_USB_VID, VYREL_MFR_APP,
                                        nullptr, nullptr, 5),
              -13);
    const std::vector<std::string> names = vr::commands();
    EXPECT_EQ(std::count(names.begin(), names.end(), "bflag_stay"), 0);
    EXPECT_EQ(vy_fw_state(), 2);
    EXPECT_GE(vy_get_state(), 0) << "open";
    vr::advance_us(5000000);
    EXPECT_EQ(vr::persona(id), "hid-fw");
}

// Larger than the application area (the 64 kB flash less the 16 kB
// bootloader and 8 kB kept): the bootloader refuses it before the first
// erase, and the receiver goes back to its application.
TEST_F(UpgradeImage, ImageLargerThanTheApplicationAreaLeavesTheApplication)
{
    const int id = open_fw4();
    const Bytes before = flash(id, true);
    Bytes img = app(FRINT, 2, 61440);
    capture();
    EXPECT_EQ(upgrade(img), -1);
    EXPECT_LOG(log(), "[E]", "Not enough size on device\n");
    const std::vector<std::string> names = vr::commands();
    EXPECT_EQ(count(names, "bflag_stay"), 1u);
    EXPECT_EQ(count(names, "erasesec"), 0u);
    EXPECT_EQ(count(names, "program"), 0u);
    EXPECT_EQ(count(names, "checkapp"), 1u);
    EXPECT_EQ(count(names, "enterapp"), 1u);
    vr::advance_us(5000000);
    EXPECT_EQ(vr::persona(id), "hid-fw");
    EXPECT_EQ(vr::version(id).minor, 5) << "the application it had";
    EXPECT_EQ(flash(id, true), before);
}

// A header word that the firmware does not give at once is asked again,
// and the name compared.
struct FailedWordRow {
    const char *name;
    vr::Fault fault;
    int value;
    uint32_t offset; // of the word in the header; the name is at 32
};

void PrintTo(const FailedWordRow &r, std::ostream *os)
{
    *os << r.name;
}

class FailedSkuWord : public DriverTest, public ::testing::WithParamInterface<FailedWordRow> {};

TEST_P(FailedSkuWord, IsAskedAgain)
{
    const FailedWordRow &r = GetParam();
    const int id = open_fw4();
    vr::fault(r.fault, r.value, 1, int(r.offset / 4));
    Bytes img = app();
    capture();
    EXPECT_EQ(upgrade(img), 0);
    const std::string &text = log();
    EXPECT_FALSE(has_log(text, "[E]", "invalid image, incorrect sku\n")) << text;
    EXPECT_FALSE(has_log(text, "[I]", "SKU of the receiver unknown, left to its bootloader\n"));
    EXPECT_EQ(count(vr::commands(), "h_peek"), 65u) << "the word once more";
    EXPECT_EQ(vr::persona(id), "hid-fw");
    EXPECT_EQ(vr::version(id).minor, 9) << "runs the new firmware";
}

INSTANTIATE_TEST_SUITE_P(
    Words, FailedSkuWord,
    ::testing::Values(FailedWordRow{"RefusedAtTheNamesStart", vr::Fault::Status, 255, 32},
                      FailedWordRow{"RefusedInTheMiddle", vr::Fault::Status, 255, 40},
                      // "]" and the NUL of "Vyrel 2.0 [frint]"
                      FailedWordRow{"RefusedAtTheNamesEnd", vr::Fault::Status, 255, 48},
                      FailedWordRow{"UnansweredInTheMiddle", vr::Fault::NoReply, 0, 40}),
    [](const ::testing::TestParamInfo<FailedWordRow> &i) { return std::string(i.param.name); });

// A receiver that never answers the header read is asked twice: two reply
// waits, not 64.
struct SilentRow {
    const char *persona;
    const char *version;
    const char *command;
    int state;
};

void PrintTo(const SilentRow &r, std::ostream *os)
{
    *os << r.persona << " " << r.version;
}

class SilentSkuRead : public DriverTest, public ::testing::WithParamInterface<SilentRow> {};

TEST_P(SilentSkuRead, AsksTwiceAndNamesNoSku)
{
    const SilentRow &r = GetParam();
    vr::Plug p;
    p.persona = r.persona;
    p.version = r.version;
    vr::plug(p);
    ASSERT_EQ(open(), r.state);
    vr::clear_trace();
    vr::fault(vr::Fault::NoReply, 0, 64);
    const uint64_t start = vr::now_us();
    EXPECT_EQ(vy_get_sku(), nullptr);
    EXPECT_LT(vr::now_us() - start, 25000000u);
    EXPECT_EQ(count(vr::commands(), r.command), 2u);
}

INSTANTIATE_TEST_SUITE_P(Receivers, SilentSkuRead,
                         ::testing::Values(SilentRow{"hid-fw", "4.9.8", "h_peek", 2},
                                           SilentRow{"hid-fw", "4.0.0", "h_peek", 2},
                                           SilentRow{"hid-bl", "3.1.0", "peek", 1},
                                           SilentRow{"hid-bl", "3.2.0", "peek", 1},
                                           SilentRow{"hid-bl", "3.3.0", "peek", 1}),
                         [](const ::testing::TestParamInfo<SilentRow> &i) {
                             std::string name = std::string(i.param.persona) + i.param.version;
                             for (char &c : name)
                                 if (c == '-' || c == '.')
                                     c = '_';
                             return name;
                         });


// ---- Header reads and refusals in the bootloader: the receiver ends in its firmware ----

// Where the upgrade starts: the firmware, or its bootloader opened directly.
enum class Side { Firmware, Bootloader };

// "Fw330": the firmware over bootloader 3.3.0; "Bl330": that bootloader.
std::string target_name(Side side, const char *boot)
{
    std::string name = side == Side::Firmware ? "Fw" : "Bl";
    for (const char *c = boot; *c; c++)
        if (*c != '.')
            name += *c;
    return name;
}

uint32_t app_base(const std::string &boot)
{
    return boot == "3.2.0" ? 0x6C00 : 0x4000;
}

// The whole application area of a generation-3 receiver.
Bytes app_area(int id)
{
    Bytes words;
    for (uint32_t addr = 0x4000; addr < 0x10000; addr += 4) {
        const uint32_t w = vr::flash_word(id, addr);
        words.insert(words.end(), {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)});
    }
    return words;
}

// Firmware 4.5 of SKU FRINT over bootloader `boot`, opened on `side`.
int open_side(Side side, const char *boot)
{
    vr::Plug p;
    p.sku = FRINT;
    if (side == Side::Firmware) {
        p.persona = "hid-fw";
        p.version = "4.5.0";
        p.boot_version = boot;
    } else {
        p.persona = "hid-bl";
        p.version = boot;
        p.app_version = "4.5.0";
    }
    const int id = vr::plug(p);
    EXPECT_EQ(vy_open_device(VYREL_USB_VID, VYREL_MFR_APP), side == Side::Firmware ? 2 : 1);
    return id;
}

// Whatever the outcome, the call returns with the receiver open in its
// firmware: the new one when written, else the one it had, flash unchanged.
void expect_in_firmware(int id, bool written, const Bytes &before)
{
    EXPECT_EQ(vy_fw_state(), 2);
    EXPECT_GE(vy_get_state(), 0) << "open";
    EXPECT_EQ(vr::persona(id), "hid-fw");
    EXPECT_EQ(vr::version(id).minor, written ? 9 : 5);
    if (!written) {
        EXPECT_EQ(count(vr::commands(), "erasesec"), 0u);
        EXPECT_EQ(app_area(id), before);
    }
}

struct HeaderFaultRow {
    Side side;
    const char *boot;
    uint32_t word;  // of the header read: 0 the signature, 9 in the name, 63 the last
    vr::Fault fault;
    int value;      // of the fault
    int failures;   // 1: read again; 2: the word stays unread
    bool same_sku;
};

// Each way a read can fail: no reply, a refusal, a cut reply, a reply of
// the other report ID; and a reply that comes only when the next request is
// written, which a retry takes (it is of the same word) and the next word
// does not.
struct FaultKind {
    vr::Fault fault;
    int value;
    const char *name;
};

const FaultKind FAULT_KINDS[] = {{vr::Fault::NoReply, 0, "NoReply"},
                                 {vr::Fault::Status, 255, "Status255"},
                                 {vr::Fault::Status, 254, "Status254"},
                                 {vr::Fault::ShortReport, 0, "CutReply"},
                                 {vr::Fault::WrongId, 0, "OtherReportId"},
                                 {vr::Fault::LateReply, 0, "LateReply"}};

const FaultKind &kind_of(vr::Fault f, int value)
{
    for (const FaultKind &k : FAULT_KINDS)
        if (k.fault == f && k.value == value)
            return k;
    throw std::invalid_argument("fault kind");
}

std::string header_fault_name(const HeaderFaultRow &r)
{
    std::string name = target_name(r.side, r.boot);
    name += "Word" + std::to_string(r.word);
    name += kind_of(r.fault, r.value).name;
    name += r.failures == 1 ? "Once" : "Twice";
    name += r.same_sku ? "SameSku" : "OtherSku";
    return name;
}

void PrintTo(const HeaderFaultRow &r, std::ostream *os)
{
    *os << header_fault_name(r);
}

class HeaderReadFault : public DriverTest, public ::testing::WithParamInterface<HeaderFaultRow> {};

// A word of the receiver's header that could not be read, the signature
// word included, leaves its SKU unknown: the upgrade is refused before
// anything is erased or switched, and the receiver stays in its firmware.
TEST_P(HeaderReadFault, AnUnreadWordIsRefusedAndAnotherSkuNeverGoesIn)
{
    const HeaderFaultRow &r = GetParam();
    const int id = open_side(r.side, r.boot);
    const Bytes before = app_area(id);
    vr::clear_trace();
    // The first exchanges of the upgrade read the header ("h_peek" from the
    // firmware, "peek" from the bootloader).
    vr::fault(r.fault, r.value, r.failures, int(r.word));
    Bytes img = app(r.same_sku ? FRINT : OSSEL);
    capture();
    const int rc = upgrade(img);

    const bool unread = r.failures == 2 && r.fault != vr::Fault::LateReply;
    const int want = unread ? -7 : r.same_sku ? 0 : -12;
    EXPECT_EQ(rc, want);
    const std::string &text = log();
    if (unread) {
        EXPECT_LOG(text, "[E]", "could not read the header of the device\n");
        EXPECT_FALSE(has_log(text, "[E]", "invalid image, incorrect sku\n")) << text;
    }
    if (r.side == Side::Firmware && want != 0) {
        EXPECT_EQ(count(vr::commands(), "bflag_stay"), 0u) << "refused before the switch";
    }
    expect_in_firmware(id, want == 0, before);
}

std::vector<HeaderFaultRow> header_fault_rows()
{
    struct Target {
        Side side;
        const char *boot;
    };
    const Target targets[] = {{Side::Firmware, "3.0.0"}, {Side::Firmware, "3.2.0"},
                              {Side::Firmware, "3.3.0"}, {Side::Bootloader, "3.2.0"},
                              {Side::Bootloader, "3.3.0"}};
    std::vector<HeaderFaultRow> rows;
    for (const Target &t : targets)
        for (uint32_t word : {0u, 9u, 63u})
            for (const FaultKind &k : FAULT_KINDS)
                for (int failures : {1, 2})
                    for (bool same : {true, false})
                        rows.push_back({t.side, t.boot, word, k.fault, k.value, failures, same});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, HeaderReadFault, ::testing::ValuesIn(header_fault_rows()),
    [](const ::testing::TestParamInfo<HeaderFaultRow> &i) { return header_fault_name(i.param); });

// A bootloader whose application area is erased answers its header words
// with 0xFFFFFFFF: no header, no name to compare, and any image goes in.
class ErasedHeader : public DriverTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(ErasedHeader, StillUpgrades)
{
    vr::Plug p;
    p.persona = "hid-bl";
    p.version = GetParam();
    p.has_app = false;
    const int id = vr::plug(p);
    ASSERT_EQ(vy_open_device(VYREL_USB_VID, VYREL_MFR_APP), 1);
    ASSERT_EQ(vr::flash_word(id, app_base(GetParam())), 0xFFFFFFFFu);
    Bytes img = app(OSSEL);
    capture();
    EXPECT_EQ(upgrade(img), 0);
    EXPECT_LOG(log(), "[E]", "not a valid image on device\n");
    EXPECT_EQ(vy_fw_state(), 2);
    EXPECT_EQ(vr::persona(id), "hid-fw");
    EXPECT_EQ(vr::version(id).minor, 9);
}

INSTANTIATE_TEST_SUITE_P(Boot, ErasedHeader, ::testing::Values("3.2.0", "3.3.0"),
                         [](const ::testing::TestParamInfo<const char *> &i) {
                             return target_name(Side::Bootloader, i.param);
                         });

// Images a bootloader refuses before its first erase, from the firmware or
// with the bootloader opened directly: the receiver goes back to the
// application it had, plain ("uncrypt" first, from 3.1) or enciphered.
struct BootRefusalRow {
    Side side;
    const char *boot;
    bool oversize; // else not whole pages
    bool plain;
};

std::string boot_refusal_name(const BootRefusalRow &r)
{
    std::string name = target_name(r.side, r.boot);
    name += r.oversize ? "Oversize" : "NotWholePages";
    name += r.plain ? "PlainApp" : "EncipheredApp";
    return name;
}

void PrintTo(const BootRefusalRow &r, std::ostream *os)
{
    *os << boot_refusal_name(r);
}

class BootRefusal : public DriverTest, public ::testing::WithParamInterface<BootRefusalRow> {};

TEST_P(BootRefusal, EndsWithTheReceiverInItsFirmware)
{
    const BootRefusalRow &r = GetParam();
    const std::string boot = r.boot;
    const int id = open_side(r.side, r.boot);
    if (r.plain)
        vr::write_flash(id, app_base(boot) + 102, {0}); // `encrypted`
    const Bytes before = app_area(id);
    // The application area: the flash less the 16 kB bootloader and what
    // each version keeps.
    const size_t area = boot == "3.0.0" ? 48 * 1024 : boot == "3.2.0" ? 29 * 1024 : 40 * 1024;
    Bytes img = app(FRINT, 2, r.oversize ? area + 64 : 4100);
    vr::clear_trace();
    capture();
    EXPECT_EQ(upgrade(img), -1);
    const std::string line = r.oversize ? "Not enough size on device\n" : "Invalid binary image\n";
    EXPECT_LOG(log(), "[E]", line);
    const std::vector<std::string> names = vr::commands();
    EXPECT_EQ(count(names, "program"), 0u);
    EXPECT_EQ(count(names, "uncrypt"), r.plain && boot != "3.0.0" ? 1u : 0u);
    EXPECT_EQ(count(names, "checkapp"), 1u);
    EXPECT_EQ(count(names, "enterapp"), 1u);
    expect_in_firmware(id, false, before);
}

std::vector<BootRefusalRow> boot_refusal_rows()
{
    std::vector<BootRefusalRow> rows;
    for (Side side : {Side::Firmware, Side::Bootloader})
        for (const char *boot : {"3.0.0", "3.2.0", "3.3.0"})
            for (bool oversize : {false, true})
                for (bool plain : {false, true})
                    rows.push_back({side, boot, oversize, plain});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, BootRefusal, ::testing::ValuesIn(boot_refusal_rows()),
    [](const ::testing::TestParamInfo<BootRefusalRow> &i) { return boot_refusal_name(i.param); });

// "h_peek" replies name their address: a reply that comes after the
// library gave up on it, and after its drain, is not taken for the next
// word's.
TEST_F(UpgradeImage, LateHeaderReplyIsNotTakenForTheNextWord)
{
    vr::Plug p;
    p.sku = FRINT;
    const int id = vr::plug(p);
    ASSERT_EQ(open(), 2);
    vr::clear_trace();
    vr::fault(vr::Fault::LateReply, 0, 1, 8); // the name's first word
    capture();
    const char *sku = vy_get_sku();
    ASSERT_NE(sku, nullptr);
    EXPECT_STREQ(sku, FRINT);
    EXPECT_EQ(vr::pending_reports(id), 0u) << "no reply left for a later command";
    EXPECT_EQ(vy_get_state(), 0) << "the next command reads its own reply";
}

} // namespace
