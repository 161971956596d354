// The ":/firmware/" tree of the two firmware resource libraries. Built
// twice: with the placeholder images (FIRMWARE_DIR names their folder) and
// without images.
#include <QFile>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "firmware_resources.h"

namespace {

// Both builds use this list: one expects each name to match its file on disk, the other expects
// each name to be absent.
const char *const kImages[] = {
    "vyrel.bl.1.4.bin", "vyrel.bl.2.0.bin",  "stage2.ossel.release.bin", "ossel.release.bin",
    "frint.release.bin", "pemby.release.bin", "marl1.release.bin",
};

class FirmwareResources : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite reads a resource.
    static void SetUpTestSuite() { initFirmwareResources(); }

    static QByteArray resource(const std::string &name)
    {
        QFile f(QString::fromStdString(":/firmware/" + name));
        // A missing resource and an empty one both read as an empty array, so callers must compare
        // with something that is not empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(FirmwareResources, VersionTexts)
{
    EXPECT_EQ(resource("version.txt"), QByteArray("4.9.8\n"));
    EXPECT_EQ(resource("version_v1.txt"), QByteArray("3.11.00\n"));
}

#ifdef FIRMWARE_DIR
TEST_F(FirmwareResources, CarriesTheGeneratedImagesUnchanged)
{
    EXPECT_TRUE(firmwareImagesBuiltIn());
    for (const char *name : kImages) {
        std::ifstream in(std::string(FIRMWARE_DIR) + "/" + name, std::ios::binary);
        const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // An unreadable file gives an empty string, which would equal a missing resource and let
        // the comparison pass; this stops the test before that.
        ASSERT_FALSE(file.empty()) << name;
        EXPECT_EQ(resource(name), QByteArray(file.data(), int(file.size()))) << name;
    }
}
#else
TEST_F(FirmwareResources, CarriesNoImages)
{
    EXPECT_FALSE(firmwareImagesBuiltIn());
    for (const char *name : kImages)
        EXPECT_FALSE(QFile::exists(QString(":/firmware/") + name)) << name;
}
#endif

} // namespace
