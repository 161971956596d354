// Generation-3 bootloader tables and upload, on the virtual receiver.
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

#include <wib/le.h>

#include "determine_iface.h"
#include "../driver_test.h"
#include "firmware_images.h"

namespace {

const char FRINT[] = "Vyrel 2.0 [frint]";
const char OSSEL[] = "Vyrel 2.0 [ossel]";
const char STAGE2[] = "Stage2 1.0 [null]";
constexpr uint32_t APP_BASE = 0x4000;
constexpr uint32_t STAGE2_BASE = 0x6C00;

Bytes image(const std::string &name = FRINT, int header_version = 2, size_t size = 4096,
            bool encrypted = false)
{
    fixtures::AppImage spec;
    spec.name = name;
    spec.header_version = header_version;
    spec.size = size;
    spec.encrypted = encrypted;
    return fixtures::make_app_image(spec);
}

Bytes stage2_image()
{
    return image(STAGE2, 1, 0x2B00);
}

std::vector<int> percents;

void record_percent(int percent, void *priv)
{
    EXPECT_EQ(priv, &percents);
    percents.push_back(percent);
}

// Runs of the same command: {"peek x64", "flash_info", ...}.
std::vector<std::string> runs(const std::vector<std::string> &names)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < names.size();) {
        size_t j = i;
        while (j < names.size() && names[j] == names[i])
            j++;
        out.push_back(j - i > 1 ? names[i] + " x" + std::to_string(j - i) : names[i]);
        i = j;
    }
    return out;
}

size_t count(const std::vector<std::string> &names, const std::string &name)
{
    return size_t(std::count(names.begin(), names.end(), name));
}

// What "flash_info" reports.
struct Geometry {
    uint32_t flash_kb = 64, bootloader_kb = 16, page_size = 64;
};

class Bl3 : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        percents.clear();
    }

    vr::Plug bootloader(const char *version, const char *sku = FRINT, Geometry g = {})
    {
        vr::Plug p;
        p.persona = "hid-bl";
        p.version = version;
        p.sku = sku;
        p.app_version = "4.5.0";
        p.flash_kb = g.flash_kb;
        p.bootloader_kb = g.bootloader_kb;
        p.page_size = g.page_size;
        return p;
    }

    // A firmware 4.5.0 with this bootloader behind it.
    static vr::Plug firmware(const char *boot_version)
    {
        vr::Plug p;
        p.persona = "hid-fw";
        p.version = "4.5.0";
        p.boot_version = boot_version;
        p.sku = FRINT;
        return p;
    }

    // Plugs and opens the bootloader.
    void open_bootloader(const vr::Plug &p)
    {
        id = vr::plug(p);
        ASSERT_EQ(open(), 1);
    }

    int upgrade(Bytes &img, int timeout = 30)
    {
        return vy_upgrade_fw_ext_timeout(img.data(), img.size(), VYREL_USB_VID, VYREL_MFR_APP,
                                         &percents, record_percent, timeout);
    }

    uint32_t header_word(uint32_t base, uint32_t offset) { return vr::flash_word(id, base + offset); }

    // What the receiver runs once a restart is over.
    std::string persona_after_restart()
    {
        vr::advance_us(2000000);
        return vr::persona(id);
    }

    int id = 0;
};

// ---- Tables ----------------------------------------------------------------

TEST(Bl3Tables, EachVersionFillsItsMembersOnly)
{
    for (int minor = 0; minor <= 3; minor++) {
        vy_iface_t *t = determine_iface(1, 3, minor);
        ASSERT_NE(t, nullptr);
        EXPECT_NE(t->vy_leave_bootloader, nullptr) << minor;
        EXPECT_NE(t->vy_upload_fw, nullptr) << minor;
        EXPECT_NE(t->vy_fw_scm_hash, nullptr) << minor;
        EXPECT_EQ(t->vy_log != nullptr, minor >= 1) << minor;
        EXPECT_EQ(t->vy_get_sku != nullptr, minor >= 1) << minor;
        vy_iface_t rest = *t;
        rest.vy_leave_bootloader = nullptr;
        rest.vy_upload_fw = nullptr;
        rest.vy_fw_scm_hash = nullptr;
        rest.vy_log = nullptr;
        rest.vy_get_sku = nullptr;
        const vy_iface_t empty{};
        EXPECT_EQ(memcmp(&rest, &empty, sizeof rest), 0) << "other members of 3." << minor;
        free(t);
    }
}

TEST(Bl3Tables, LaterVersionsReplaceTheUploadAndSku)
{
    vy_iface_t *t[4];
    for (int minor = 0; minor <= 3; minor++)
        t[minor] = determine_iface(1, 3, minor);
    for (int minor = 1; minor <= 3; minor++) {
        EXPECT_NE(t[minor]->vy_upload_fw, t[minor - 1]->vy_upload_fw) << minor;
        EXPECT_EQ(t[minor]->vy_leave_bootloader, t[0]->vy_leave_bootloader) << minor;
        EXPECT_EQ(t[minor]->vy_log, t[1]->vy_log) << minor;
    }
    EXPECT_NE(t[2]->vy_get_sku, t[1]->vy_get_sku);
    EXPECT_NE(t[3]->vy_get_sku, t[2]->vy_get_sku);
    for (vy_iface_t *table : t)
        free(table);
}

// ---- The whole upgrade -----------------------------------------------------

TEST_F(Bl3, UpgradeFromFirmwareThroughBootloader33)
{
    id = vr::plug(firmware("3.3.0"));
    ASSERT_EQ(open(), 2);
    vr::clear_trace();
    Bytes img = image(FRINT, 2, 4096); // 4.9.8

    capture();
    ASSERT_EQ(upgrade(img), 0);
    const std::string text = out();
    const std::vector<std::string> expected_out = {
        "[DEVICE]        Setting DFU\n",   "[DEVICE]        Waiting",
        "[DEVICE]        Bootloader Detected\n",
        "[DEVICE]        Waiting",         "[DEVICE]        FW Detected\n",
        "[DEVICE]        EOK\n"};
    size_t at = 0;
    for (const std::string &part : expected_out) {
        const size_t next = text.find(part, at);
        ASSERT_NE(next, std::string::npos) << "missing in order: " << part << "\nin:\n" << text;
        at = next + part.size();
    }

    // 64 words of the application's header, which holds the manufacturing
    // flag too, 160 erases (64 kB flash, 16 kB bootloader, 8 kB kept, 64-byte
    // pages).
    const std::vector<std::string> wire = runs(vr::commands());
    const std::vector<std::string> upload = {"peek x64", "flash_info", "erasesec x160", "flash_info",
                                             "uncrypt",  "program",    "checkapp",      "enterapp"};
    auto first = std::find(wire.begin(), wire.end(), "peek x64");
    ASSERT_NE(first, wire.end()) << ::testing::PrintToString(wire);
    EXPECT_EQ(std::vector<std::string>(first, first + long(upload.size())), upload)
        << ::testing::PrintToString(wire);
    // The firmware's SKU is read for the image check before the switch.
    EXPECT_EQ(std::vector<std::string>(wire.begin(), wire.begin() + 3),
              (std::vector<std::string>{"h_peek x64", "bflag_stay", "reset"}));
    EXPECT_EQ(wire.back(), "bflag") << ::testing::PrintToString(wire);
    EXPECT_EQ(vr::data_pages(id).size(), 64u);

    // The receiver runs the new firmware, may start it again, and keeps
    // its manufacturing flag.
    EXPECT_EQ(vr::persona(id), "hid-fw");
    EXPECT_EQ(vr::version(id).minor, 9);
    EXPECT_EQ(vr::version(id).patch, 8);
    EXPECT_EQ(header_word(APP_BASE, 100) >> 24, 0x55u); // boot_flag, byte 103
    EXPECT_EQ(percents.front(), 0);
    EXPECT_EQ(percents.back(), 100);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    // The waits repeat the last percentage: 65 reports of the upload's own.
    percents.erase(std::unique(percents.begin(), percents.end()), percents.end());
    EXPECT_EQ(percents.size(), 65u);
}

TEST_F(Bl3, UpgradeWithTheBootloaderOpenLeavesTheBootFlagToTheFirmware)
{
    open_bootloader(bootloader("3.3.0"));
    Bytes img = image();
    const uint32_t before = uint32_t(time(nullptr));
    capture();
    ASSERT_EQ(upgrade(img), 0);
    const uint32_t after = uint32_t(time(nullptr));
    const std::string text = out();
    EXPECT_EQ(text.find("[DEVICE]        Uploading\n"), 0u) << text;
    EXPECT_NE(text.find("[DEVICE]        EOK\n"), std::string::npos) << text;
    // The caller's image carries the stamps the receiver received.
    const uint32_t stamp = wib::get_le32(&img[116]);
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    EXPECT_EQ(img[120], 0);   // tested, as the receiver's flag says
    EXPECT_EQ(img[103], 0);   // held until the firmware sets its flag
    EXPECT_EQ(header_word(APP_BASE, 116), stamp);
    EXPECT_EQ(vr::persona(id), "hid-fw");
}

// ---- Version differences ---------------------------------------------------

struct EraseRow {
    const char *version;
    Geometry geometry;
    size_t erases;     // "erasesec" commands
    uint32_t last;     // last page number erased
    size_t flash_infos;
    const char *erase_line; // "[X] text"
    bool erase_dots;        // "Erase..." logged
};

void PrintTo(const EraseRow &r, std::ostream *os)
{
    *os << r.version << " " << r.geometry.flash_kb << "/" << r.geometry.bootloader_kb << "/"
        << r.geometry.page_size;
}

class Bl3Erase : public Bl3, public ::testing::WithParamInterface<EraseRow> {};

TEST_P(Bl3Erase, ErasesTheApplicationArea)
{
    const EraseRow &row = GetParam();
    const bool stage = std::string(row.version) == "3.1.0";
    const bool stage2 = std::string(row.version) == "3.2.0";
    open_bootloader(bootloader(row.version, stage2 ? OSSEL : FRINT, row.geometry));
    Bytes img = stage ? stage2_image() : image(stage2 ? OSSEL : FRINT, 2, 3072);
    vr::clear_trace();
    capture();
    EXPECT_EQ(upgrade(img), stage ? -13 : 0); // the second stage comes back as a bootloader
    const std::vector<std::string> names = vr::commands();
    EXPECT_EQ(count(names, "erasesec"), row.erases);
    EXPECT_EQ(count(names, "flash_info"), row.flash_infos);
    std::vector<uint32_t> pages;
    for (const vr::Exchange &e : vr::trace())
        if (e.kind == vr::Exchange::HidWrite && e.name == "erasesec")
            pages.push_back(wib::get_le32(&e.out[13]));
    ASSERT_EQ(pages.size(), row.erases);
    for (size_t i = 0; i < pages.size(); i++)
        ASSERT_EQ(pages[i], 4 * i);
    EXPECT_EQ(pages.back(), row.last);
    const std::string &text = log();
    const std::string line = row.erase_line;
    EXPECT_LOG(text, line.substr(0, 3), line.substr(4));
    EXPECT_EQ(text.find("Erase...") != std::string::npos, row.erase_dots) << text;
    const std::string success_tag = std::string(row.version) == "3.0.0" ? "[D]" : "[I]";
    EXPECT_LOG(text, success_tag, "Success");
}

INSTANTIATE_TEST_SUITE_P(
    Versions, Bl3Erase,
    ::testing::Values(EraseRow{"3.0.0", {64, 16, 64}, 192, 764, 1, "[D] Erase...", true},
                      EraseRow{"3.1.0", {64, 16, 64}, 160, 636, 2, "[I] Erasing Page: 636\n", true},
                      EraseRow{"3.2.0", {64, 16, 64}, 116, 460, 2, "[I] erasing flash\n", false},
                      EraseRow{"3.3.0", {64, 16, 64}, 160, 636, 2, "[I] Erasing Page: 0\n", true},
                      // each term in whole pages: 1344 - 341 - 170 = 833 (not 39936 / 48 = 832)
                      EraseRow{"3.3.0", {63, 16, 48}, 209, 832, 2, "[I] Erase...", true}));

struct UncryptRow {
    const char *version;
    int header_version;
    bool encrypted;
    bool uncrypt;
};

void PrintTo(const UncryptRow &r, std::ostream *os)
{
    *os << r.version << " v" << r.header_version << (r.encrypted ? " enciphered" : " plain");
}

class Bl3Uncrypt : public Bl3, public ::testing::WithParamInterface<UncryptRow> {};

TEST_P(Bl3Uncrypt, OnlyAPlainVersion2ImageIsAnnounced)
{
    const UncryptRow &row = GetParam();
    const bool stage = std::string(row.version) == "3.1.0";
    open_bootloader(bootloader(row.version));
    Bytes img = image(stage ? STAGE2 : FRINT, row.header_version, stage ? 0x2B00 : 2048,
                      row.encrypted);
    vr::clear_trace();
    capture();
    EXPECT_EQ(upgrade(img), stage ? -13 : 0);
    const std::vector<std::string> names = vr::commands();
    EXPECT_EQ(count(names, "uncrypt"), row.uncrypt ? 1u : 0u);
    if (row.uncrypt) {
        EXPECT_LT(std::find(names.begin(), names.end(), "uncrypt"),
                  std::find(names.begin(), names.end(), "program"));
        EXPECT_LOG(log(), "[I]", "disabling encryption\n");
    }
    EXPECT_EQ(count(names, "checkapp"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Images, Bl3Uncrypt,
                         ::testing::Values(UncryptRow{"3.0.0", 2, false, false},
                                           UncryptRow{"3.1.0", 2, false, true},
                                           UncryptRow{"3.1.0", 2, true, false},
                                           UncryptRow{"3.1.0", 1, false, false},
                                           UncryptRow{"3.3.0", 2, false, true},
                                           UncryptRow{"3.3.0", 2, true, false},
                                           UncryptRow{"3.3.0", 1, false, false}));

TEST_F(Bl3, FirstStageInstallsTheSecondStageThenTheApplication)
{
    open_bootloader(bootloader("3.1.0", OSSEL));
    Bytes stage = stage2_image();
    capture();
    // The second stage comes back as bootloader 3.2: the upgrade is not over.
    EXPECT_EQ(upgrade(stage), -13);
    EXPECT_NE(out().find("[DEVICE]        Failed\n"), std::string::npos) << out();
    EXPECT_EQ(vr::persona(id), "hid-bl");
    EXPECT_EQ(vr::version(id).minor, 2);
    EXPECT_EQ(vy_fw_state(), 1);
    EXPECT_EQ(vy_minor_version(), 2);
    EXPECT_EQ(vr::data_pages(id).size(), 172u);

    // Its application area was erased with the first stage's.
    Bytes app = image(OSSEL, 2, 8192);
    vr::clear_trace();
    capture();
    EXPECT_EQ(upgrade(app), 0);
    EXPECT_LOG(log(), "[E]", "not a valid image on device\n");
    EXPECT_EQ(count(vr::commands(), "erasesec"), 116u);
    EXPECT_EQ(vr::persona(id), "hid-fw");
    EXPECT_EQ(vr::version(id).minor, 9);
    EXPECT_EQ(header_word(STAGE2_BASE, 0), 0xBABECAFEu);
    EXPECT_EQ(header_word(APP_BASE, 32), wib::get_le32(&stage[32])); // the second stage stays
}

TEST_F(Bl3, FirstStageWithoutApplicationSkipsTheNameTest)
{
    vr::Plug p = bootloader("3.1.0");
    p.has_app = false;
    open_bootloader(p);
    Bytes img = stage2_image();
    capture();
    EXPECT_EQ(upgrade(img), -13);
    EXPECT_LOG(log(), "[E]", "not a valid image on device\n");
    EXPECT_EQ(count(vr::commands(), "program"), 1u);
}

// ---- Refused images: the flash stays as it was -----------------------------

struct RefusalRow {
    const char *name;
    const char *version;
    Bytes img;
    int rc;
    const char *line; // "[X] text"
    Geometry geometry{};
    const char *refused_command = nullptr; // answered with status 255
};

void PrintTo(const RefusalRow &r, std::ostream *os)
{
    *os << r.name;
}

using fixtures::longer;
using fixtures::prefix;
using fixtures::with;

// A flash the receiver describes but cannot take an upload to: its own result.
RefusalRow geometry(const char *name, const char *version, uint32_t flash_kb,
                    uint32_t bootloader_kb, uint32_t page_size, const char *line)
{
    RefusalRow r{name, version, image(), -VY_ENXIO, line};
    r.geometry = {flash_kb, bootloader_kb, page_size};
    return r;
}

// No room for an application: the image does not fit.
RefusalRow too_small(const char *name, uint32_t flash_kb, uint32_t bootloader_kb, const char *line)
{
    RefusalRow r = geometry(name, "3.3.0", flash_kb, bootloader_kb, 64, line);
    r.rc = -1;
    return r;
}

RefusalRow refused(const char *name, const char *version, const char *command, const char *line)
{
    RefusalRow r{name, version, image(), -VY_ENXIO, line};
    r.refused_command = command;
    return r;
}

class Bl3Refusal : public Bl3, public ::testing::WithParamInterface<RefusalRow> {};

TEST_P(Bl3Refusal, RefusesBeforeErasing)
{
    const RefusalRow &row = GetParam();
    open_bootloader(bootloader(row.version, FRINT, row.geometry));
    const uint32_t base = std::string(row.version) == "3.2.0" ? STAGE2_BASE : APP_BASE;
    const uint32_t crc = header_word(base, 12);
    Bytes img = row.img;
    if (row.refused_command)
        vr::script(row.refused_command, {}, 255);
    vr::clear_trace();
    capture();
    EXPECT_EQ(upgrade(img), row.rc);
    const std::string line = row.line;
    EXPECT_LOG(log(), line.substr(0, 3), line.substr(4));
    const std::vector<std::string> names = vr::commands();
    EXPECT_EQ(count(names, "erasesec"), 0u) << ::testing::PrintToString(runs(names));
    EXPECT_EQ(count(names, "program"), 0u);
    EXPECT_TRUE(vr::data_pages(id).empty());
    EXPECT_EQ(header_word(base, 12), crc); // the application is untouched
    // A refusal of the bootloader starts the receiver's application again,
    // and the upgrade returns with it open; the library's own refusal of an
    // empty image sends nothing.
    if (row.rc == -13) {
        EXPECT_EQ(persona_after_restart(), "hid-bl");
        return;
    }
    EXPECT_EQ(vy_fw_state(), 2);
    EXPECT_GE(vy_get_state(), 0) << "open";
    EXPECT_EQ(persona_after_restart(), "hid-fw");
    EXPECT_EQ(vr::version(id).minor, 5); // the application it had
}

INSTANTIATE_TEST_SUITE_P(
    Images, Bl3Refusal,
    ::testing::Values(
        RefusalRow{"Empty", "3.3.0", Bytes{}, -13, "[E] no firmware image\n"},
        RefusalRow{"SevenBytes", "3.0.0", Bytes(7, 0xFE), -1, "[E] Image: 7\n"},
        RefusalRow{"NoSignature", "3.3.0", with(image(), 0, 0xFF), -1, "[E] not a valid image\n"},
        RefusalRow{"HeaderVersion3", "3.3.0", with(image(), 4, 3), -1, "[E] unsupported image\n"},
        RefusalRow{"ShorterThanItsHeader", "3.3.0", prefix(image(), 120),
                   -1, "[E] Image: 120\n"},
        RefusalRow{"ShortVersion1", "3.0.0", prefix(image(FRINT, 1), 109),
                   -1, "[E] Image: 109\n"},
        // Whole pages fewer or more than the header counts.
        RefusalRow{"CutByOnePage30", "3.0.0", prefix(image(), 4096 - 64), -1,
                   "[E] image length 4032 != application size 4096\n"},
        RefusalRow{"CutToOnePage33", "3.3.0", prefix(image(), 128), -1,
                   "[E] image length 128 != application size 4096\n"},
        RefusalRow{"CutSecondStage31", "3.1.0", prefix(stage2_image(), 0x2B00 - 0x100), -1,
                   "[E] image length 10752 != application size 11008\n"},
        RefusalRow{"ExtraPage32", "3.2.0", longer(image(), 64), -1,
                   "[E] image length 4160 != application size 4096\n"},
        RefusalRow{"ExtraPages33", "3.3.0", longer(image(), 4096), -1,
                   "[E] image length 8192 != application size 4096\n"},
        RefusalRow{"Unaligned30", "3.0.0", image(FRINT, 2, 200), -1,
                   "[D] Pages must be aligned to 64 byte boundaries\n"},
        RefusalRow{"Unaligned33", "3.3.0", image(FRINT, 2, 4100), -1,
                   "[D] Pages must be aligned to 64 byte boundaries\n"},
        RefusalRow{"WrongSku33", "3.3.0", image(OSSEL), -12, "[E] invalid image, incorrect sku\n"},
        RefusalRow{"WrongSku32", "3.2.0", image(OSSEL), -12, "[E] Vyrel 2.0 [ossel]    Vyrel 2.0 [frint]\n"},
        RefusalRow{"NotTheSecondStage", "3.1.0", image(FRINT, 1, 0x2B00), -1,
                   "[E] Vyrel 2.0 [frint]    Stage2 1.0 [null]\n"},
        RefusalRow{"SecondStageOfAnotherSize", "3.1.0", image(STAGE2, 1, 0x2B40), -1,
                   "[E] header size != 0x2B00\n"},
        geometry("PageSizeZero", "3.3.0", 64, 16, 0, "[E] unsupported page size: 0\n"),
        geometry("PageSizeOverAPacket", "3.3.0", 64, 16, 128, "[E] unsupported page size: 128\n"),
        geometry("PageSizeOverAPacket30", "3.0.0", 64, 16, 128, "[E] unsupported page size: 128\n"),
        too_small("NoRoomAboveTheBootloader", 24, 16, "[E] flash too small: 24 kB flash, 16 kB bootloader\n"),
        too_small("BootloaderLargerThanFlash", 16, 32, "[E] could not erase device\n"),
        refused("FlashInfoRefused33", "3.3.0", "flash_info", "[E] could not get flash information\n"),
        refused("FlashInfoRefused30", "3.0.0", "flash_info", "[E] could not get flash information\n")),
    [](const ::testing::TestParamInfo<RefusalRow> &info) { return std::string(info.param.name); });

TEST_F(Bl3, DeviceHeaderOfAnUnknownVersionIsNotCompared)
{
    open_bootloader(bootloader("3.3.0"));
    Bytes first(20, 0);
    first[0] = 0xFE, first[1] = 0xCA, first[2] = 0xBE, first[3] = 0xBA;
    Bytes second(20, 0);
    second[0] = 3;
    vr::script("peek", first);
    vr::script("peek", second);
    vr::script("peek", Bytes(20, 0xFF));
    Bytes img = image(OSSEL);
    capture();
    EXPECT_EQ(upgrade(img), 0);
    EXPECT_LOG(log(), "[E]", "not a valid image on device\n");
    EXPECT_LOG(log(), "[I]", "device check flag: 255\n");
    EXPECT_EQ(img[120], 0xFF);
}

// A word of the receiver's header refused once is read again, and the
// name compared.
TEST_F(Bl3, DeviceNameWordRefusedOnceIsReadAgain)
{
    for (const char *version : {"3.2.0", "3.3.0"}) {
        SCOPED_TRACE(version);
        open_bootloader(bootloader(version));
        vr::fault(vr::Fault::Status, 255, 1, 10); // in "Vyrel 2.0 [frint]"
        Bytes img = image();
        capture();
        EXPECT_EQ(upgrade(img), 0);
        EXPECT_FALSE(has_log(log(), "[E]", "not a valid image on device\n")) << log();
        EXPECT_EQ(vr::persona(id), "hid-fw");
        vy_close_device();
        vr::unplug(id);
    }
}

// ---- A receiver that stops answering -----------------------------------------

// Virtual times of the progress callbacks.
std::vector<uint64_t> ticks;

void record_tick(int, void *)
{
    ticks.push_back(vr::now_us());
}

// The longest stretch without a callback from start to the last one.
uint64_t longest_gap(uint64_t start)
{
    uint64_t gap = 0, last = start;
    for (uint64_t t : ticks) {
        gap = std::max(gap, t - last);
        last = t;
    }
    return gap;
}

struct SilentRow {
    const char *version;
    bool from_firmware; // switched from its firmware, else opened directly
};

void PrintTo(const SilentRow &r, std::ostream *os)
{
    *os << r.version << (r.from_firmware ? " after the switch" : " opened directly");
}

class Bl3Silent : public Bl3, public ::testing::WithParamInterface<SilentRow> {
protected:
    void SetUp() override
    {
        Bl3::SetUp();
        ticks.clear();
    }

    int upgrade_ticking(Bytes &img)
    {
        return vy_upgrade_fw_ext_timeout(img.data(), img.size(), VYREL_USB_VID, VYREL_MFR_APP,
                                         nullptr, record_tick, 30);
    }
};

// A bootloader that answers nothing of the upload: its first header word is
// asked twice, then no more header or flag words, and nothing else twice;
// the callback comes through every wait, and the whole is over within 55 s.
// Where the header holds the SKU (3.2, 3.3) the unread header refuses the
// image at once; 3.0 gets as far as "flash_info".
TEST_P(Bl3Silent, BootloaderIsAskedNothingTwiceAndTicks)
{
    const SilentRow &r = GetParam();
    id = vr::plug(r.from_firmware ? firmware(r.version) : bootloader(r.version));
    ASSERT_EQ(open(), r.from_firmware ? 2 : 1);
    for (const char *command : {"peek", "flash_info", "checkapp", "uncrypt"})
        vr::silence(command);
    const uint32_t base = std::string(r.version) == "3.2.0" ? STAGE2_BASE : APP_BASE;
    const uint32_t crc = header_word(base, 12);
    const bool has_header = std::string(r.version) != "3.0.0";
    vr::clear_trace();
    Bytes img = image();
    const uint64_t start = vr::now_us();
    EXPECT_EQ(upgrade_ticking(img), has_header ? -VY_EFAULT : -VY_ENXIO);
    EXPECT_LT(vr::now_us() - start, 55000000u);
    EXPECT_LT(longest_gap(start), 1000000u);
    EXPECT_LT(vr::now_us() - ticks.back(), 1000000u);
    const std::vector<std::string> names = vr::commands();
    SCOPED_TRACE(::testing::PrintToString(runs(names)));
    EXPECT_EQ(count(names, "peek"), 2u);
    EXPECT_EQ(count(names, "flash_info"), has_header ? 0u : 1u);
    EXPECT_EQ(count(names, "checkapp"), 1u);
    EXPECT_EQ(count(names, "uncrypt"), 0u);
    EXPECT_EQ(count(names, "erasesec"), 0u);
    EXPECT_EQ(header_word(base, 12), crc);
    EXPECT_EQ(vr::persona(id), "hid-bl");
}

INSTANTIATE_TEST_SUITE_P(Versions, Bl3Silent,
                         ::testing::Values(SilentRow{"3.0.0", false}, SilentRow{"3.0.0", true},
                                           SilentRow{"3.2.0", false}, SilentRow{"3.2.0", true},
                                           SilentRow{"3.3.0", false}, SilentRow{"3.3.0", true}));

// A firmware that never answers "h_peek": its SKU stays unknown, so the
// image is refused before the switch, with the callback through the wait.
TEST_F(Bl3Silent, FirmwareSilentOnItsHeaderIsRefusedAndTicks)
{
    id = vr::plug(firmware("3.3.0"));
    ASSERT_EQ(open(), 2);
    vr::silence("h_peek");
    Bytes img = image(OSSEL);
    const uint64_t start = vr::now_us();
    EXPECT_EQ(upgrade_ticking(img), -VY_EFAULT);
    EXPECT_LT(vr::now_us() - start, 60000000u);
    EXPECT_LT(longest_gap(start), 1000000u);
    EXPECT_EQ(count(vr::commands(), "bflag_stay"), 0u);
    EXPECT_EQ(vy_fw_state(), 2);
    EXPECT_EQ(vr::persona(id), "hid-fw");
    EXPECT_EQ(vr::version(id).minor, 5);
}

// ---- Refusals that must bring the application back ------------------------

struct RestartRow {
    std::string name;
    const char *version;
    Bytes img;
    std::function<void(int)> arm; // faults, given the replies before the bootloader's
    int rc;
    size_t uncrypts, checkapps;
    size_t peeks;      // asked of the receiver in all
    bool opened = true; // else the upgrade finds the receiver itself
    bool from_firmware = false;
};

void PrintTo(const RestartRow &r, std::ostream *os)
{
    *os << r.name;
}

void no_fault(int) {}

// Both tries of a word refused with a status (or held back, or answered
// late) after `skip` replies of the bootloader.
std::function<void(int)> fault_at(vr::Fault f, int skip, int count = 2)
{
    return [=](int before) { vr::fault(f, f == vr::Fault::Status ? 255 : 0, count, before + skip); };
}

// Replies of a firmware before its bootloader's first: 64 "h_peek",
// "bflag_stay" and the bootloader's "getversion".
constexpr int FIRMWARE_REPLIES = 66;

Bytes oversize()
{
    return image(FRINT, 2, 40 * 1024 + 64);
}

class Bl3Restart : public Bl3, public ::testing::WithParamInterface<RestartRow> {};

// The receiver holds a plain application (`encrypted` 0), which "checkapp"
// refuses unless "uncrypt" came first.
TEST_P(Bl3Restart, RefusalLeavesTheApplicationRunning)
{
    const RestartRow &r = GetParam();
    id = vr::plug(r.from_firmware ? firmware(r.version) : bootloader(r.version));
    const uint32_t base = std::string(r.version) == "3.2.0" ? STAGE2_BASE : APP_BASE;
    vr::write_flash(id, base + 102, {0});
    const uint32_t crc = header_word(base, 12);
    if (r.opened) {
        ASSERT_EQ(open(), r.from_firmware ? 2 : 1);
    }
    vr::clear_trace();
    r.arm(r.from_firmware ? FIRMWARE_REPLIES : 0);
    Bytes img = r.img;
    capture();
    EXPECT_EQ(upgrade(img), r.rc);
    const std::vector<std::string> names = vr::commands();
    SCOPED_TRACE(::testing::PrintToString(runs(names)));
    EXPECT_EQ(count(names, "uncrypt"), r.uncrypts);
    EXPECT_EQ(count(names, "checkapp"), r.checkapps);
    EXPECT_EQ(count(names, "peek"), r.peeks);
    EXPECT_EQ(count(names, "bflag_stay"), r.from_firmware ? 1u : 0u);
    EXPECT_EQ(count(names, "erasesec"), 0u);
    EXPECT_TRUE(vr::data_pages(id).empty());
    EXPECT_EQ(header_word(base, 12), crc);
    // Back in its application, which the upgrade left open.
    EXPECT_EQ(vy_fw_state(), 2);
    EXPECT_GE(vy_get_state(), 0);
    EXPECT_EQ(vr::persona(id), "hid-fw");
    EXPECT_EQ(vr::version(id).minor, 5);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Bl3Restart,
    ::testing::Values(
        // The name refused from the one header read, which says the
        // application is plain: a fault armed for a second read never fires.
        RestartRow{"OtherSku33", "3.3.0", image(OSSEL), fault_at(vr::Fault::Status, 64 + 9),
                   -EWRONGDEV, 1, 1, 64},
        RestartRow{"OtherSku32", "3.2.0", image(OSSEL), fault_at(vr::Fault::Status, 64 + 9),
                   -EWRONGDEV, 1, 1, 64},
        // Read in part, before `encrypted`: that word is read alone.
        RestartRow{"HeaderCutAtWord9_33", "3.3.0", image(), fault_at(vr::Fault::Status, 9),
                   -VY_EFAULT, 1, 1, 12},
        RestartRow{"HeaderCutAtWord9_32", "3.2.0", image(), fault_at(vr::Fault::Status, 9),
                   -VY_EFAULT, 1, 1, 12},
        // No header word at all: refused before anything else is asked
        // (the image too large is never found out); "checkapp" refused
        // without "uncrypt" is asked again after it.
        RestartRow{"SignatureUnreadable33", "3.3.0", oversize(), fault_at(vr::Fault::Status, 0),
                   -VY_EFAULT, 1, 2, 2},
        // "checkapp" unanswered, or answered by another command's reply.
        RestartRow{"CheckappUnanswered33", "3.3.0", image(OSSEL), fault_at(vr::Fault::NoReply, 65, 1),
                   -EWRONGDEV, 1, 2, 64},
        RestartRow{"CheckappOtherReply33", "3.3.0", image(OSSEL),
                   fault_at(vr::Fault::WrongName, 65, 1), -EWRONGDEV, 1, 2, 64},
        // Found by the upgrade itself: the refusal's own result, open.
        RestartRow{"OtherSkuNotOpen33", "3.3.0", image(OSSEL), no_fault, -EWRONGDEV, 1, 1, 64,
                   false},
        RestartRow{"OversizeNotOpen33", "3.3.0", oversize(), no_fault, -1, 1, 1, 64, false},
        // The same after the switch from the firmware.
        RestartRow{"HeaderCutAtWord9FromFirmware33", "3.3.0", image(),
                   fault_at(vr::Fault::Status, 9), -VY_EFAULT, 1, 1, 12, true, true},
        RestartRow{"SignatureUnreadableFromFirmware33", "3.3.0", oversize(),
                   fault_at(vr::Fault::Status, 0), -VY_EFAULT, 1, 2, 2, true, true}),
    [](const ::testing::TestParamInfo<RestartRow> &info) { return info.param.name; });

// Ways a reply goes missing: none, cut one byte short, of another report ID.
struct Miss {
    const char *name;
    vr::Fault fault;
};

const Miss MISSES[] = {{"NoReply", vr::Fault::NoReply},
                       {"ShortReport", vr::Fault::ShortReport},
                       {"WrongId", vr::Fault::WrongId}};

// A plain application whose header read stopped before `encrypted` was
// known, on both tries of a word missed (the receiver then answers again),
// or on the `encrypted` word refused twice: the image is refused (-7), the
// "checkapp" refused without "uncrypt" is asked again after one, and the
// receiver ends in its application. After the switch the firmware refuses
// an image of another SKU itself.
std::vector<RestartRow> unknown_cipher_rows()
{
    std::vector<RestartRow> rows;
    for (const char *version : {"3.2.0", "3.3.0"})
        for (bool from_firmware : {false, true})
            for (const char *sku : {FRINT, OSSEL}) {
                if (from_firmware && sku == OSSEL)
                    continue;
                const std::string name = std::string("V3") + version[2] +
                                         (sku == FRINT ? "OwnSku" : "OtherSku") +
                                         (from_firmware ? "FromFirmware" : "");
                for (const Miss &m : MISSES)
                    for (int word : {1, 9, 17, 25})
                        rows.push_back({name + "Word" + std::to_string(word) + m.name, version,
                                        image(sku), fault_at(m.fault, word), -VY_EFAULT, 1, 2,
                                        size_t(word) + 2, true, from_firmware});
                rows.push_back({name + "EncryptedWordRefused", version, image(sku),
                                fault_at(vr::Fault::Status, 25), -VY_EFAULT, 1, 2, 27, true,
                                from_firmware});
            }
    // No header word at all: the image (too large besides) is refused as
    // for a header read in part, before "flash_info" or the flag is asked.
    for (const char *version : {"3.2.0", "3.3.0"})
        for (const Miss &m : MISSES)
            rows.push_back({std::string("V3") + version[2] + "Signature" + m.name + "Oversize",
                            version, oversize(), fault_at(m.fault, 0), -VY_EFAULT, 1, 2, 2});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(
    UnknownCipher, Bl3Restart, ::testing::ValuesIn(unknown_cipher_rows()),
    [](const ::testing::TestParamInfo<RestartRow> &info) { return info.param.name; });

// The "checkapp" after the "uncrypt" of an unknown cipher, left without a
// reply, is asked once more like any other.
TEST_F(Bl3, UnknownCipherRetriesItsLastCheckapp)
{
    id = vr::plug(bootloader("3.3.0"));
    vr::write_flash(id, APP_BASE + 102, {0});
    ASSERT_EQ(open(), 1);
    for (uint32_t word = 0; word < 9; word++) {
        const uint32_t w = header_word(APP_BASE, 4 * word);
        vr::script("peek", {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)});
    }
    vr::silence("peek");
    vr::fault_on("checkapp", vr::Fault::NoReply, 0, 1, 1);
    vr::clear_trace();
    Bytes img = image();
    EXPECT_EQ(upgrade(img), -VY_EFAULT);
    const std::vector<std::string> names = vr::commands();
    EXPECT_EQ(count(names, "peek"), 11u);
    const auto first = std::find(names.begin(), names.end(), "checkapp");
    ASSERT_LE(first + 6, names.end()) << ::testing::PrintToString(runs(names));
    // The retry's own reply is told from the late one by a sync request.
    EXPECT_EQ(runs(std::vector<std::string>(first, first + 6)),
              (std::vector<std::string>{"checkapp", "uncrypt", "checkapp", "vy_sync1", "checkapp",
                                        "enterapp"}));
    EXPECT_EQ(vr::persona(id), "hid-fw");
    EXPECT_EQ(vr::version(id).minor, 5);
}

// A reply to a retried word's first try that comes late is no answer to
// the next word: the image of the receiver's own SKU is taken.
TEST_F(Bl3, LateReplyToARetriedWordShiftsNothing)
{
    for (const char *version : {"3.2.0", "3.3.0"}) {
        for (bool from_firmware : {false, true}) {
            SCOPED_TRACE(std::string(version) + (from_firmware ? " from its firmware" : ""));
            id = vr::plug(from_firmware ? firmware(version) : bootloader(version));
            ASSERT_EQ(open(), from_firmware ? 2 : 1);
            fault_at(vr::Fault::LateReply, 5, 1)(from_firmware ? FIRMWARE_REPLIES : 0);
            Bytes img = image();
            EXPECT_EQ(upgrade(img), 0);
            EXPECT_EQ(vr::persona(id), "hid-fw");
            EXPECT_EQ(vr::version(id).minor, 9) << "the new firmware";
            vy_close_device();
            vr::unplug(id);
        }
    }
}

// ---- Images larger than the application area ----------------------------------

struct OversizeRow {
    const char *version;
    Geometry geometry;
    size_t area; // bytes the erase would clear
};

void PrintTo(const OversizeRow &r, std::ostream *os)
{
    *os << r.version << " " << r.area;
}

class Bl3Oversize : public Bl3, public ::testing::WithParamInterface<OversizeRow> {};

TEST_P(Bl3Oversize, IsRefusedBeforeErasingAndTheApplicationRunsAgain)
{
    const OversizeRow &row = GetParam();
    const bool stage = std::string(row.version) == "3.1.0";
    open_bootloader(bootloader(row.version, FRINT, row.geometry));
    const uint32_t base = std::string(row.version) == "3.2.0" ? STAGE2_BASE : APP_BASE;
    const uint32_t crc = header_word(base, 12);
    Bytes img = stage ? stage2_image() : image(FRINT, 2, row.area + row.geometry.page_size);
    ASSERT_GT(img.size(), row.area);
    vr::clear_trace();
    capture();
    EXPECT_EQ(upgrade(img), -1);
    EXPECT_LOG(log(), "[E]", "Not enough size on device\n");
    const std::vector<std::string> names = vr::commands();
    EXPECT_EQ(count(names, "erasesec"), 0u) << ::testing::PrintToString(runs(names));
    EXPECT_EQ(count(names, "program"), 0u);
    EXPECT_EQ(count(names, "enterapp"), 1u);
    EXPECT_TRUE(vr::data_pages(id).empty());
    EXPECT_EQ(header_word(base, 12), crc);
    EXPECT_EQ(persona_after_restart(), "hid-fw");
    EXPECT_EQ(vr::version(id).minor, 5) << "the application it had";
}

INSTANTIATE_TEST_SUITE_P(Versions, Bl3Oversize,
                         ::testing::Values(OversizeRow{"3.0.0", {64, 16, 64}, 48 * 1024},
                                           // the second stage, 0x2B00 bytes, on 8 kB
                                           OversizeRow{"3.1.0", {32, 16, 64}, 8 * 1024},
                                           OversizeRow{"3.2.0", {64, 16, 64}, 29 * 1024},
                                           OversizeRow{"3.3.0", {64, 16, 64}, 40 * 1024}));

TEST_F(Bl3, ImageFillingTheApplicationAreaIsWritten)
{
    open_bootloader(bootloader("3.3.0"));
    Bytes img = image(FRINT, 2, 40 * 1024);
    EXPECT_EQ(upgrade(img), 0);
    EXPECT_EQ(vr::data_pages(id).size(), 640u);
    EXPECT_EQ(vr::persona(id), "hid-fw");
}

// ---- Failures after the erase ------------------------------------------------

TEST_F(Bl3, ChecksumMismatchKeepsTheBootloader)
{
    open_bootloader(bootloader("3.3.0"));
    Bytes img = with(image(), 3000, 0); // code changed after the checksum was made
    capture();
    EXPECT_EQ(upgrade(img), -1);
    const std::string &text = log();
    EXPECT_LOG(text, "[E]", "Image CRC mismatched\n");
    EXPECT_LOG(text, "[E]", "failed to enter app\n");
    EXPECT_EQ(count(vr::commands(), "enterapp"), 0u);
    EXPECT_EQ(vr::persona(id), "hid-bl");
}

// "checkapp" after the last page, unanswered or answered by another
// command's reply, is asked once more.
TEST_F(Bl3, ChecksumUnansweredIsAskedAgain)
{
    // 64 peeks, flash_info, 160 erases, flash_info, uncrypt, program, and
    // the 64 pages' acknowledgements, which carry no name.
    const std::pair<vr::Fault, int> faults[] = {{vr::Fault::NoReply, 292}, {vr::Fault::WrongName, 228}};
    for (const auto &[f, skip] : faults) {
        open_bootloader(bootloader("3.3.0"));
        vr::fault(f, 0, 1, skip);
        vr::clear_trace();
        Bytes img = image();
        EXPECT_EQ(upgrade(img), 0);
        EXPECT_EQ(count(vr::commands(), "checkapp"), 2u);
        EXPECT_EQ(vr::persona(id), "hid-fw");
        EXPECT_EQ(vr::version(id).minor, 9) << "the new firmware";
        vy_close_device();
        vr::unplug(id);
    }
}

TEST_F(Bl3, RefusedProgramStopsBeforeThePages)
{
    open_bootloader(bootloader("3.3.0"));
    vr::script("program", {}, 255);
    Bytes img = image();
    capture();
    EXPECT_EQ(upgrade(img), -1);
    EXPECT_LOG(log(), "[E]", "could not enable programming mode\n");
    EXPECT_TRUE(vr::data_pages(id).empty());
}

TEST_F(Bl3, RefusedPageEndsTheUpload)
{
    open_bootloader(bootloader("3.3.0"));
    Bytes img = image(FRINT, 2, 640); // 10 pages
    vr::script("program", Bytes(20, 0)); // arms nothing: every page is refused
    capture();
    EXPECT_EQ(upgrade(img), -1);
    const std::string &text = log();
    EXPECT_LOG(text, "[E]", "bootloader_page_write error\n");
    EXPECT_LOG(text, "[E]", "Could not upload entire image\n");
    EXPECT_EQ(vr::data_pages(id).size(), 1u);
    // The final report shows no page sent; the pause after repeats it.
    percents.erase(std::unique(percents.begin(), percents.end()), percents.end());
    EXPECT_EQ(percents, std::vector<int>{0});
    EXPECT_EQ(count(vr::commands(), "checkapp"), 0u);
}

TEST_F(Bl3, FailedEraseStops)
{
    open_bootloader(bootloader("3.3.0"));
    vr::script("erasesec", {});
    vr::script("erasesec", {}, 255);
    Bytes img = image();
    capture();
    EXPECT_EQ(upgrade(img), -1);
    EXPECT_LOG(log(), "[E]", "erase sector failed\n");
    EXPECT_EQ(count(vr::commands(), "erasesec"), 2u);
    EXPECT_EQ(count(vr::commands(), "program"), 0u);
}

// The cable is pulled after N exchanges of the upload: the call fails and
// the receiver is a bootloader when it comes back.
TEST_F(Bl3, CutConnectionLeavesTheBootloader)
{
    // 64 peeks, flash_info, 160 erases, flash_info, uncrypt, program,
    // 64 pages, checkapp, enterapp.
    for (int n : {0, 5, 64, 66, 136, 225, 226, 227, 236, 292, 293}) {
        SCOPED_TRACE(n);
        open_bootloader(bootloader("3.3.0"));
        Bytes img = image();
        vr::fault(vr::Fault::Disconnect, n);
        EXPECT_LT(upgrade(img, 5), 0);
        EXPECT_FALSE(vr::present(id));
        vr::replug(id);
        EXPECT_EQ(vr::persona(id), "hid-bl");
        vy_close_device();
        vr::unplug(id);
    }
}

// ---- Other members -----------------------------------------------------------

TEST_F(Bl3, LeaveBootloaderVerifiesFirst)
{
    vr::Plug p = bootloader("3.3.0");
    p.has_app = false;
    open_bootloader(p);
    capture();
    EXPECT_EQ(vy_leave_bootloader(), -1);
    EXPECT_LOG(log(), "[E]", "Image CRC mismatched\n");
    EXPECT_EQ(vr::commands().back(), "checkapp");
    EXPECT_EQ(vr::persona(id), "hid-bl");
}

TEST_F(Bl3, LeaveBootloaderStartsTheApplicationMuted)
{
    open_bootloader(bootloader("3.2.0"));
    capture();
    EXPECT_EQ(vy_leave_bootloader(), 0);
    EXPECT_EQ(get_loglevel(), 5);
    const std::string &text = log();
    EXPECT_LOG(text, "[V]", "checking application image CRC\n");
    const std::string last = "sending enterapp command\n";
    ASSERT_NE(text.find(last), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.find(last) + last.size()), "") << "nothing logged of the enterapp";
    EXPECT_EQ(persona_after_restart(), "hid-fw");
}

TEST_F(Bl3, Ver3LeaveBootloaderSkipsTheCheck)
{
    open_bootloader(bootloader("3.3.0"));
    vr::clear_trace();
    vy_ver3_leave_bootloader();
    EXPECT_EQ(vr::commands(), std::vector<std::string>{"enterapp"});
    EXPECT_EQ(persona_after_restart(), "hid-fw");
}

TEST_F(Bl3, ScmHashAndBuildType)
{
    open_bootloader(bootloader("3.0.0"));
    Bytes reply(20, 0);
    reply[0] = 3;
    reply[6] = 0x78, reply[7] = 0x56, reply[8] = 0x34, reply[9] = 0x12;
    memcpy(&reply[10], "release", 7);
    vr::script("getversion", reply);
    capture();
    EXPECT_EQ(vy_fw_scm_hash(), 0x12345678u);
    EXPECT_LOG(log(), "[V]", "BUILD: release\n");
    vr::fault(vr::Fault::Status, 255);
    EXPECT_EQ(vy_fw_scm_hash(), 1u);
}

TEST_F(Bl3, BuildTypeIsLoggedPrintable)
{
    open_bootloader(bootloader("3.0.0"));
    Bytes reply(20, 0);
    reply[0] = 3;
    memcpy(&reply[10], "rel\x1b[2J\a", 8);
    vr::script("getversion", reply);
    capture();
    vy_fw_scm_hash();
    EXPECT_LOG(log(), "[V]", "BUILD: rel\\x1B[2J\\x07\n");
}

TEST_F(Bl3, LogCopiesThePendingText)
{
    open_bootloader(bootloader("3.3.0"));
    char buf[64];
    memset(buf, 'x', sizeof buf);
    vr::append_log(id, "hello");
    EXPECT_EQ(vy_log(buf), 5);
    EXPECT_STREQ(buf, "hello");
    vr::append_log(id, "0123456789abcdefghijKLMN");
    EXPECT_EQ(vy_log(buf), 20);
    EXPECT_STREQ(buf, "0123456789abcdefghij");
    vr::fault(vr::Fault::Status, 255);
    EXPECT_EQ(vy_log(buf), 0);
    EXPECT_STREQ(buf, "");
}

struct SkuRow {
    const char *version;
    const char *sku; // null: none
};

class Bl3Sku : public Bl3, public ::testing::WithParamInterface<SkuRow> {};

TEST_P(Bl3Sku, ReadsTheApplicationName)
{
    open_bootloader(bootloader(GetParam().version, OSSEL));
    const char *sku = vy_get_sku();
    if (!GetParam().sku) {
        EXPECT_EQ(sku, nullptr);
        return;
    }
    ASSERT_NE(sku, nullptr);
    EXPECT_STREQ(sku, GetParam().sku);
}

INSTANTIATE_TEST_SUITE_P(Versions, Bl3Sku,
                         ::testing::Values(SkuRow{"3.0.0", nullptr}, SkuRow{"3.1.0", OSSEL},
                                           SkuRow{"3.2.0", OSSEL}, SkuRow{"3.3.0", OSSEL}));


struct SkuReadRow {
    const char *name;
    const char *persona;
    bool has_app;
    std::function<void(int)> arm;
    bool sku;        // a name is returned
    int unreadable;  // vy_sku_unreadable afterwards
};

void PrintTo(const SkuReadRow &r, std::ostream *os)
{
    *os << r.name;
}

class Bl3SkuRead : public Bl3, public ::testing::WithParamInterface<SkuReadRow> {};

// A null SKU tells "no header" from "could not be read" through
// vy_sku_unreadable, for the bootloader's "peek" and the firmware's "h_peek".
TEST_P(Bl3SkuRead, TellsAnUnreadableHeader)
{
    const SkuReadRow &r = GetParam();
    vr::Plug p = std::string(r.persona) == "hid-bl" ? bootloader("3.3.0") : firmware("3.3.0");
    p.has_app = r.has_app;
    id = vr::plug(p);
    ASSERT_GT(open(), 0);
    r.arm(0);
    EXPECT_EQ(vy_get_sku() != nullptr, r.sku);
    EXPECT_EQ(vy_sku_unreadable(), r.unreadable);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Bl3SkuRead,
    ::testing::Values(SkuReadRow{"Whole", "hid-bl", true, no_fault, true, 0},
                      SkuReadRow{"NoApplication", "hid-bl", false, no_fault, false, 0},
                      SkuReadRow{"CutAtWord9", "hid-bl", true, fault_at(vr::Fault::Status, 9), false, 1},
                      SkuReadRow{"SignatureUnanswered", "hid-bl", true,
                                 fault_at(vr::Fault::NoReply, 0), false, 1},
                      SkuReadRow{"FirmwareWhole", "hid-fw", true, no_fault, true, 0},
                      SkuReadRow{"FirmwareCutAtWord9", "hid-fw", true,
                                 fault_at(vr::Fault::Status, 9), false, 1}),
    [](const ::testing::TestParamInfo<SkuReadRow> &info) { return std::string(info.param.name); });

// ---- The manufacturing flag carried into the upload ------------------------

struct FlagRow {
    const char *version;
    uint32_t word;  // of the flag read; the flag is in word 30
    int failures;   // 1: read again; 2: the word stays unread
};

void PrintTo(const FlagRow &r, std::ostream *os)
{
    *os << r.version << " word " << r.word << " x" << r.failures;
}

class Bl3Flag : public Bl3, public ::testing::WithParamInterface<FlagRow> {};

// The flag's own word is read whatever failed before it; only that word
// failing twice gives 255. 3.3 takes it from the header it read for its
// SKU, with the word asked again, and reads nothing more.
TEST_P(Bl3Flag, KeepsTheReceiversFlag)
{
    const FlagRow &r = GetParam();
    const bool from_header = std::string(r.version) == "3.3.0";
    open_bootloader(bootloader(r.version));
    ASSERT_EQ(header_word(APP_BASE, 120) & 0xFF, 0u) << "tested";
    vr::clear_trace();
    // 3.2 reads its application's header for its SKU first.
    const int before = std::string(r.version) == "3.2.0" ? 64 : 0;
    vr::fault(vr::Fault::Status, 255, r.failures, before + int(r.word));
    Bytes img = image();
    capture();
    EXPECT_EQ(upgrade(img), 0);
    const uint8_t want = !from_header && r.word == 30 && r.failures == 2 ? 0xFF : 0;
    EXPECT_LOG(log(), "[I]", "device check flag: " + std::to_string(want) + "\n");
    EXPECT_EQ(img[120], want);
    const uint32_t base = std::string(r.version) == "3.2.0" ? STAGE2_BASE : APP_BASE;
    EXPECT_EQ(header_word(base, 120) & 0xFF, want) << "written with the new firmware";
    if (from_header) {
        EXPECT_EQ(count(vr::commands(), "peek"), 65u);
    }
}

std::vector<FlagRow> flag_rows()
{
    std::vector<FlagRow> rows;
    for (const char *version : {"3.0.0", "3.2.0", "3.3.0"})
        for (uint32_t word : {5u, 29u, 30u, 40u})
            for (int failures : {1, 2})
                // On 3.3 a word of the header failing twice refuses the image.
                if (failures == 1 || std::string(version) != "3.3.0")
                    rows.push_back({version, word, failures});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, Bl3Flag, ::testing::ValuesIn(flag_rows()),
                         [](const ::testing::TestParamInfo<FlagRow> &i) {
                             return "V3" + std::string(1, i.param.version[2]) +
                                    "Word" + std::to_string(i.param.word) + "Failing" +
                                    std::to_string(i.param.failures);
                         });

// ---- A receiver that misses replies, then answers again ----------------------

struct AnswersRow {
    std::string name;
    const char *version;
    bool from_firmware;
    vr::Fault fault; // on both tries of one word
    int value;       // a status
    int skip;        // replies of the bootloader before the word's first try
    uint8_t flag;    // written with the new firmware
    size_t peeks;
};

void PrintTo(const AnswersRow &r, std::ostream *os)
{
    *os << r.name;
}

class Bl3Answers : public Bl3, public ::testing::WithParamInterface<AnswersRow> {};

// A word missed twice makes the receiver silent only until it answers the
// next command: the flag, not yet read, is read alone before the first
// erase. Only the flag's own word failing twice gives 255.
TEST_P(Bl3Answers, FlagIsReadBeforeTheErase)
{
    const AnswersRow &r = GetParam();
    id = vr::plug(r.from_firmware ? firmware(r.version) : bootloader(r.version));
    ASSERT_EQ(open(), r.from_firmware ? 2 : 1);
    ASSERT_EQ(header_word(APP_BASE, 120) & 0xFF, 0u) << "tested";
    vr::clear_trace();
    vr::fault(r.fault, r.value, 2, (r.from_firmware ? FIRMWARE_REPLIES : 0) + r.skip);
    Bytes img = image();
    capture();
    EXPECT_EQ(upgrade(img), 0);
    EXPECT_LOG(log(), "[I]", "device check flag: " + std::to_string(r.flag) + "\n");
    EXPECT_EQ(img[120], r.flag);
    const std::vector<std::string> names = vr::commands();
    SCOPED_TRACE(::testing::PrintToString(runs(names)));
    EXPECT_EQ(count(names, "peek"), r.peeks);
    const auto erase = std::find(names.begin(), names.end(), "erasesec");
    EXPECT_EQ(std::find(erase, names.end(), "peek"), names.end()) << "nothing read after the erase";
    // The new firmware runs, its header stamped with the receiver's flag.
    EXPECT_EQ(vr::persona(id), "hid-fw");
    EXPECT_EQ(vr::version(id).minor, 9);
    const uint32_t base = std::string(r.version) == "3.2.0" ? STAGE2_BASE : APP_BASE;
    EXPECT_EQ(header_word(base, 120) & 0xFF, r.flag);
    EXPECT_EQ(header_word(base, 12), wib::get_le32(&img[12])) << "its checksum";
}

std::vector<AnswersRow> answers_rows()
{
    struct Kind {
        const char *name;
        vr::Fault fault;
        int value;
        bool silent; // no reply of its own: the read stops there
    };
    std::vector<Kind> kinds = {{"Status254", vr::Fault::Status, 254, false},
                               {"Status255", vr::Fault::Status, 255, false}};
    for (const Miss &m : MISSES)
        kinds.push_back({m.name, m.fault, 0, true});
    std::vector<AnswersRow> rows;
    auto add = [&](const char *version, const std::string &what, int skip, uint8_t flag,
                   size_t silent_peeks, size_t refused_peeks, bool both_sides = true) {
        for (const Kind &k : kinds)
            for (bool fw : {false, true})
                if (!fw || both_sides)
                        rows.push_back({std::string("V3") + version[2] + what + k.name +
                                        (fw ? "FromFirmware" : ""),
                                    version, fw, k.fault, k.value, skip, flag,
                                    k.silent ? silent_peeks : refused_peeks});
    };
    // 3.0 reads the flag from the 64 words at 0x4000; the read stops at the
    // word, and the flag is read alone.
    for (int word = 0; word < 30; word++)
        add("3.0.0", "Word" + std::to_string(word), word, 0, word + 3, word + 3,
            word == 0 || word == 29);
    add("3.0.0", "FlagWord", 30, 0xFF, 32, 32);
    // 3.2: its header at 0x6C00, then the flag's run at 0x4000. (A header
    // word 0 missed twice refuses the image, on 3.2 and 3.3 alike.)
    for (int word : {0, 29})
        add("3.2.0", "FlagRunWord" + std::to_string(word), 64 + word, 0, 64 + word + 3,
            64 + word + 3);
    add("3.2.0", "FlagRunFlagWord", 64 + 30, 0xFF, 96, 96);
    return rows;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Bl3Answers, ::testing::ValuesIn(answers_rows()),
    [](const ::testing::TestParamInfo<AnswersRow> &i) { return i.param.name; });

} // namespace

namespace {

// ---- A progress callback that throws ---------------------------------------

struct BarThrown : std::runtime_error {
    BarThrown() : std::runtime_error("thrown by the progress callback") {}
};

int bar_calls_left = 0;

void bar_throwing_at_call(int, void *)
{
    if (--bar_calls_left == 0)
        throw BarThrown();
}

struct ThrowRow {
    const char *version;
    bool from_firmware;
};

void PrintTo(const ThrowRow &r, std::ostream *os)
{
    *os << r.version << (r.from_firmware ? " after the switch" : " opened directly");
}

class Bl3Throw : public Bl3, public ::testing::WithParamInterface<ThrowRow> {};

// Whichever call of the progress callback throws: before the first
// "erasesec" the receiver's application runs again afterwards (it was
// never touched); from the erase on the receiver stays in its bootloader,
// as after a pull. Every reply comes 150 ms late, so that the callback is
// called during the exchanges before the erase too.
TEST_P(Bl3Throw, BeforeTheEraseTheApplicationRunsAgain)
{
    const ThrowRow &r = GetParam();
    int erased_rows = 0, kept_rows = 0;
    for (int call = 1;; call++) {
        SCOPED_TRACE("thrown at call " + std::to_string(call));
        vr::reset_all();
        vr::install_virtual_clock();
        id = vr::plug(r.from_firmware ? firmware(r.version) : bootloader(r.version));
        ASSERT_EQ(open(), r.from_firmware ? 2 : 1);
        vr::fault(vr::Fault::DelayedReply, 150, -1);
        vr::clear_trace();
        Bytes img = image();
        bar_calls_left = call;
        bool thrown = false;
        try {
            vy_upgrade_fw_ext_timeout(img.data(), img.size(), VYREL_USB_VID, VYREL_MFR_APP, nullptr,
                                      bar_throwing_at_call, 30);
        } catch (const BarThrown &) {
            thrown = true;
        }
        vy_close_device();
        if (!thrown)
            break; // the upgrade ended before that call
        const bool erased = count(vr::commands(), "erasesec") > 0;
        const std::string now = persona_after_restart();
        if (erased) {
            EXPECT_EQ(now, "hid-bl");
            if (++erased_rows == 3)
                break;
            continue;
        }
        EXPECT_EQ(now, "hid-fw") << ::testing::PrintToString(runs(vr::commands()));
        EXPECT_EQ(vr::version(id).minor, 5) << "the application it had";
        kept_rows++;
    }
    EXPECT_EQ(erased_rows, 3);
    EXPECT_GE(kept_rows, 3) << "thrown before the erase";
}

INSTANTIATE_TEST_SUITE_P(Versions, Bl3Throw,
                         ::testing::Values(ThrowRow{"3.0.0", false}, ThrowRow{"3.0.0", true},
                                           ThrowRow{"3.3.0", false}, ThrowRow{"3.3.0", true}));

} // namespace

namespace {

// ---- Late "peek" replies ---------------------------------------------------

struct LatePeekRow {
    const char *version;
    bool from_firmware;
    int late_ms; // after the 10 s reply wait
    int count;   // peeks answered that late, in a row
    int skip;    // peeks answered in time before them
};

void PrintTo(const LatePeekRow &r, std::ostream *os)
{
    *os << r.version << (r.from_firmware ? " after the switch" : " opened directly") << ", "
        << r.count << " peeks late by " << r.late_ms << " ms after " << r.skip;
}

class Bl3LatePeeks : public Bl3, public ::testing::WithParamInterface<LatePeekRow> {};

// The receiver's own image is never refused as another SKU's: a late reply
// is never taken for another word. The upload succeeds, or refuses the
// unread header (-7) with the application running again.
TEST_P(Bl3LatePeeks, NeverRefuseTheReceiversOwnImage)
{
    const LatePeekRow &r = GetParam();
    id = vr::plug(r.from_firmware ? firmware(r.version) : bootloader(r.version));
    ASSERT_EQ(open(), r.from_firmware ? 2 : 1);
    vr::fault_on("peek", vr::Fault::DelayedReply, 10000 + r.late_ms, r.count, r.skip);
    Bytes img = image();
    const int rc = upgrade(img);
    EXPECT_NE(rc, -EWRONGDEV);
    EXPECT_TRUE(rc == 0 || rc == -VY_EFAULT) << rc;
    vy_close_device();
    EXPECT_EQ(persona_after_restart(), "hid-fw");
    EXPECT_EQ(vr::version(id).minor, rc == 0 ? 9 : 5);
}

std::vector<LatePeekRow> late_peek_rows()
{
    std::vector<LatePeekRow> rows;
    for (const char *version : {"3.2.0", "3.3.0"})
        for (bool fw : {false, true})
            for (int late : {150, 400, 700})
                for (int count : {1, 2, 3})
                    for (int skip : {0, 5})
                        rows.push_back({version, fw, late, count, skip});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, Bl3LatePeeks, ::testing::ValuesIn(late_peek_rows()));

} // namespace
