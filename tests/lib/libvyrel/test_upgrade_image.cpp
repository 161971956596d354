// The image checks made before a firmware is sent to its bootloader: a
// refused image leaves the receiver in its application, its flash as it was.
#include <algorithm>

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
};

void PrintTo(const RefusedRow &r, std::ostream *os)
{
    *os << r.name;
}

class RefusedBeforeTheSwitch : public DriverTest, public ::testing::WithParamInterface<RefusedRow> {
protected:
    // Everything an upload could change: the application area of a
    // generation-3 receiver, the flash of a generation 1 or 2 one.
    static Bytes flash(int id, bool hid)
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
};

TEST_P(RefusedBeforeTheSwitch, ReceiverStaysInItsApplication)
{
    const RefusedRow &r = GetParam();
    const bool hid = std::string(r.persona) == "hid-fw";
    vr::Plug p;
    p.persona = r.persona;
    p.boot_version = r.boot;
    p.sku = r.sku;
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

} // namespace
