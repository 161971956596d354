// The placeholder firmware: what the generator writes, and that each image
// goes through the upload of the bootloader that takes it.
#include <vyrel/settings.h>

#include <fstream>
#include <iterator>

#include "crc.h"
#include "device_test.h"
#include "subprocess.h"
#include "temp_dir.h"
#include "vyrel_driver.h"

namespace {

// A file that cannot be opened gives empty Bytes and no failure of its own.
Bytes read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Little-endian: the bytes FE CA give 0xCAFE. at() throws past the end, so a short image fails the
// test instead of being read beyond its end.
uint16_t get16(const Bytes &b, size_t at)
{
    return uint16_t(b.at(at) | b.at(at + 1) << 8);
}

// The low half comes first: FE CA BE BA gives 0xCAFE and 0xBABE, joined to 0xBABECAFE.
uint32_t get32(const Bytes &b, size_t at)
{
    return uint32_t(get16(b, at)) | uint32_t(get16(b, at + 2)) << 16;
}

// Stops at a zero byte or after 30 characters, as a name that fills the field has no terminator.
// at() checks only byte 32, so b must hold at least 62 bytes.
std::string name_field(const Bytes &b)
{
    const char *p = reinterpret_cast<const char *>(&b.at(32));
    return std::string(p, strnlen(p, 30));
}

// Runs the generator once for the suite; the tests only read from the shared folder, so their
// order does not matter.
class FirmwareGen : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new TempDir;
        const ProcessResult r = run_process(FIRMWARE_GEN, {"firmware_gen", dir->path()});
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }
    static Bytes file(const std::string &name) { return read_file(dir->file(name)); }

    static TempDir *dir;
};

TempDir *FirmwareGen::dir = nullptr;

TEST_F(FirmwareGen, VersionTexts)
{
    const Bytes v = file("version.txt");
    EXPECT_EQ(std::string(v.begin(), v.end()), "4.9.8\n");
    const Bytes v1 = file("version_v1.txt");
    EXPECT_EQ(std::string(v1.begin(), v1.end()), "3.11.00\n");
}

// What the header of one generated image must hold; sku is compared with the name field.
struct AppCase {
    const char *file;
    const char *sku;
    uint32_t header_version;
    uint16_t major, minor, patch;
};

const AppCase kApps[] = {
    {"stage2.ossel.release.bin", "Stage2 1.0 [null]", 1, 3, 2, 0},
    {"ossel.release.bin", "Vyrel 2.0 [ossel]", 2, 4, 9, 8},
    {"frint.release.bin", "Vyrel 2.0 [frint]", 2, 4, 9, 8},
    {"pemby.release.bin", "Vyrel 2.0 [pemby]", 2, 4, 9, 8},
    {"marl1.release.bin", "Vyrel 2.0 [marl1]", 2, 4, 9, 8},
};

TEST_F(FirmwareGen, ApplicationImagesCarryTheirHeaders)
{
    for (const AppCase &c : kApps) {
        SCOPED_TRACE(c.file);
        const Bytes img = file(c.file);
        // Stops the test here on a short image, since the checksum below subtracts 256 from the
        // size and would wrap.
        ASSERT_GE(img.size(), 256u);
        EXPECT_EQ(img.size() % 64, 0u);
        EXPECT_EQ(get32(img, 0), 0xBABECAFEu);
        EXPECT_EQ(get32(img, 4), c.header_version);
        EXPECT_EQ(get32(img, 16), img.size());
        // The checksum covers only what follows the 256-byte header area, so its own field at 12
        // is not part of it.
        EXPECT_EQ(get32(img, 12), crc32_slow(img.data() + 256, uint32_t(img.size() - 256), 0xFFFFFFFF));
        EXPECT_EQ(get16(img, 20), c.major);
        EXPECT_EQ(get16(img, 22), c.minor);
        EXPECT_EQ(get16(img, 24), c.patch);
        EXPECT_EQ(name_field(img), c.sku);
        // In a version 1 header the build time starts at byte 102, so these offsets hold flags
        // only in version 2.
        if (c.header_version == 2) {
            EXPECT_EQ(img[102], 0);    // plain: the upload sends "uncrypt"
            EXPECT_EQ(img[103], 0x55); // may start
            EXPECT_EQ(img[120], 0xFF); // the receiver's flag is written in
        }
    }
    // 0x2B00 is 11008 bytes, or 172 pages of 64.
    EXPECT_EQ(file("stage2.ossel.release.bin").size(), 0x2B00u);
}

TEST_F(FirmwareGen, RawImagesNameTheirVersion)
{
    for (const char *name : {"vyrel.bl.1.4.bin", "vyrel.bl.2.0.bin"}) {
        SCOPED_TRACE(name);
        const Bytes img = file(name);
        ASSERT_GE(img.size(), 128u);
        EXPECT_EQ(img.size() % 128, 0u);
        // The explicit length keeps the zero byte after the seven letters, which a plain C string
        // would lose.
        EXPECT_EQ(std::string(img.begin(), img.begin() + 8), std::string("VYSIMFW\0", 8));
        // Together 3.11.0, the version that version_v1.txt spells 3.11.00.
        EXPECT_EQ(get16(img, 8), 3);
        EXPECT_EQ(get16(img, 10), 11);
        EXPECT_EQ(get16(img, 12), 0);
    }
}

// Exit code 2 stands for a missing folder argument, 1 for a folder that cannot be written to.
TEST(FirmwareGenUsage, RefusesBadArguments)
{
    EXPECT_EQ(run_process(FIRMWARE_GEN, {"firmware_gen"}).exit_code, 2);
    TempDir dir;
    const ProcessResult r = run_process(FIRMWARE_GEN, {"firmware_gen", dir.file("missing")});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
}

// Each application image on the bootloader that takes it, with the
// receiver's application of the same SKU.
struct UploadCase {
    const char *file;
    const char *bootloader;
    const char *sku;
    // The result expected of the upload call, which is not 0 for each image that ends up running.
    int rc;
    const char *persona; // what runs afterwards
    uint16_t minor;      // of what runs afterwards
};

class GeneratedUpload : public DeviceTest, public ::testing::WithParamInterface<UploadCase> {
protected:
    void release() override { vy_close_device(); }
};

// Generates a fresh set of images, plugs a virtual receiver that sits in its bootloader, uploads
// one image through the public API and checks both the return code and what runs afterwards.
TEST_P(GeneratedUpload, BootloaderTakesTheImage)
{
    const UploadCase &c = GetParam();
    TempDir dir;
    ASSERT_EQ(run_process(FIRMWARE_GEN, {"firmware_gen", dir.path()}).exit_code, 0);
    Bytes img = read_file(dir.file(c.file));
    vr::Plug p;
    p.persona = "hid-bl";
    p.version = c.bootloader;
    p.sku = c.sku;
    // Differs from the 4.9.8 of the images, so a minor of 9 afterwards shows that the uploaded
    // application is running.
    p.app_version = "4.5.0";
    const int id = vr::plug(p);
    ASSERT_EQ(vy_open_device(VYREL_USB_VID, VYREL_MFR_APP), 1);
    EXPECT_EQ(vy_upgrade_fw_ext_timeout(img.data(), img.size(), VYREL_USB_VID, VYREL_MFR_APP,
                                        nullptr, nullptr, 30),
              c.rc);
    EXPECT_EQ(vr::persona(id), c.persona);
    EXPECT_EQ(vr::version(id).minor, c.minor);
}

// The stage2 row expects -13 although its image takes effect: a bootloader runs again afterwards,
// but its minor has gone from 1 to 2. The other rows end in the application.
INSTANTIATE_TEST_SUITE_P(
    Images, GeneratedUpload,
    ::testing::Values(UploadCase{"stage2.ossel.release.bin", "3.1.0", "Vyrel 2.0 [ossel]", -13, "hid-bl", 2},
                      UploadCase{"ossel.release.bin", "3.2.0", "Vyrel 2.0 [ossel]", 0, "hid-fw", 9},
                      UploadCase{"frint.release.bin", "3.3.0", "Vyrel 2.0 [frint]", 0, "hid-fw", 9},
                      UploadCase{"pemby.release.bin", "3.3.0", "Vyrel 2.0 [pemby]", 0, "hid-fw", 9},
                      UploadCase{"marl1.release.bin", "3.3.0", "Vyrel 2.0 [marl1]", 0, "hid-fw", 9}),
    [](const ::testing::TestParamInfo<UploadCase> &info) {
        // Test names may hold only letters, digits and underscores and must differ, so the file
        // name is cut at its first dot: "ossel.release.bin" becomes "ossel".
        std::string name = info.param.file;
        return name.substr(0, name.find('.'));
    });

} // namespace
