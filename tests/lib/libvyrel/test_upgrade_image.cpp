// The image checks made before a firmware is sent to its bootloader: a
// refused image leaves the receiver in its application, its flash as it was.
#include <algorithm>
#include <deque>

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

// A receiver found by the wait is checked in the same way, then let go.
TEST_F(UpgradeImage, ReceiverFoundByTheWaitStaysInItsApplication)
{
    const int id = plug("hid-fw");
    Bytes img = with(app(), 0, 0);
    EXPECT_EQ(vy_upgrade_fw_ext_timeout(img.data(), img.size(), VYREL_USB_VID, VYREL_MFR_APP,
                                        nullptr, nullptr, 5),
              -13);
    const std::vector<std::string> names = vr::commands();
    EXPECT_EQ(std::count(names.begin(), names.end(), "bflag_stay"), 0);
    EXPECT_EQ(vy_get_state(), -19) << "closed";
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

// A header word that the firmware does not give leaves its SKU unknown,
// never another one: the upgrade goes on, and the bootloader reads the
// name itself.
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

TEST_P(FailedSkuWord, IsAnUnknownSkuNotAnotherOne)
{
    const FailedWordRow &r = GetParam();
    const int id = open_fw4();
    vr::fault(r.fault, r.value, 1, int(r.offset / 4));
    Bytes img = app();
    capture();
    EXPECT_EQ(upgrade(img), 0);
    const std::string &text = log();
    EXPECT_FALSE(has_log(text, "[E]", "invalid image, incorrect sku\n")) << text;
    EXPECT_LOG(text, "[I]", "SKU of the receiver unknown, left to its bootloader\n");
    EXPECT_EQ(count(vr::commands(), "h_peek"), r.offset / 4 + 1) << "the read stops at the word";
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

// A receiver that never answers the header read is asked once: one reply
// wait, not 64.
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

TEST_P(SilentSkuRead, AsksOnceAndNamesNoSku)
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
    EXPECT_LT(vr::now_us() - start, 15000000u);
    EXPECT_EQ(count(vr::commands(), r.command), 1u);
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

} // namespace
