// The program's images, sounds and fonts under the resource names the
// main window, the message boxes and the about box use.
#include <QFontDatabase>
#include <QImage>
#include <QSvgRenderer>
#include <QtEndian>

#include <gtest/gtest.h>

#include "resource_reader.h"

namespace {

// Loads the resources built into the program by their paths and checks that they decode and have
// the expected form. A table of pictures drives the image test, while the other tests name their
// paths directly. The tests share no changing state and can run in any order, but the font test
// needs a running QGuiApplication.
struct ImageCase {
    const char *path;
    int width, height;  // 0: any size
};

const ImageCase kImages[] = {
    {":/images/keyboard_back.png", 801, 571},
    {":/images/TextBox.png", 601, 71},
    {":/images/bottom_connected.png", 91, 71},
    {":/images/bottom_disconnected.png", 91, 71},
    {":/images/exclamation.png", 0, 0},
    {":/images/logo-small.png", 0, 0},
    {":/images/Logo.png", 0, 0},
    {":/images/main_image.png", 0, 0},
    {":/images/keypad_back.png", 0, 0},
    {":/images/left_arrow.png", 0, 0},
    {":/images/right_arrow.png", 0, 0},
    {":/images/Buttons/goButtonGray.png", 0, 0},
    {":/images/Buttons/goButtonGreen.png", 0, 0},
    {":/images/Buttons/eraseButtonGray.png", 0, 0},
    {":/images/Buttons/eraseButtonGreen.png", 0, 0},
    {":/images/Buttons/stopButtonGray.png", 0, 0},
    {":/images/Buttons/stopButtonGreen.png", 0, 0},
};

TEST(ProgramAssets, ImagesLoad) {
    for (const ImageCase &c : kImages) {
        const QImage image(c.path);
        // A null image means either a missing resource or one that cannot be decoded.
        ASSERT_FALSE(image.isNull()) << c.path;
        // Only the width is tested for 0, so a row fixes both sizes or neither.
        if (c.width) {
            EXPECT_EQ(c.width, image.width()) << c.path;
            EXPECT_EQ(c.height, image.height()) << c.path;
        }
    }
}

// The two states of each image button differ, so hovering shows a change.
TEST(ProgramAssets, ButtonStatesDiffer) {
    for (const char *kind : {"go", "erase", "stop"}) {
        const QString base = QString(":/images/Buttons/%1Button").arg(kind);
        // Two null images compare equal, so a missing pair fails here as well.
        EXPECT_NE(QImage(base + "Gray.png"), QImage(base + "Green.png")) << kind;
    }
    EXPECT_NE(QImage(":/images/bottom_connected.png"), QImage(":/images/bottom_disconnected.png"));
}

TEST(ProgramAssets, UnreferencedPictureIsValidSvg) {
    EXPECT_TRUE(QSvgRenderer(QString(":/images/windowsmedia.svg")).isValid());
}

// A PCM WAV whose chunk sizes agree with the file's length.
TEST(ProgramAssets, SoundsAreWellFormedWav) {
    for (const char *path : {":/sounds/click.wav", ":/images/Buttons/airhorn.wav"}) {
        SCOPED_TRACE(path);
        const QByteArray wav = readResource(path);
        // The RIFF header takes 12 bytes, the format chunk 24 and the data header 8. Stopping here
        // also keeps the reads at offsets 4 and 40 inside the array.
        ASSERT_GT(wav.size(), 44);
        EXPECT_EQ("RIFF", wav.left(4));
        EXPECT_EQ("WAVE", wav.mid(8, 4));
        // The RIFF size leaves out its first 8 bytes: a file of 1044 bytes stores 1036 here and
        // 1000 as its data size.
        EXPECT_EQ(static_cast<quint32>(wav.size() - 8), qFromLittleEndian<quint32>(wav.constData() + 4));
        // Offset 36 allows only a 16-byte format body with no other chunk before the samples.
        EXPECT_EQ("data", wav.mid(36, 4));
        EXPECT_EQ(static_cast<quint32>(wav.size() - 44), qFromLittleEndian<quint32>(wav.constData() + 40));
        EXPECT_LT(wav.size(), 64 * 1024);
    }
}

TEST(ProgramAssets, FontsRegister) {
    const struct {
        const char *path, *family;
    } fonts[] = {{":/firmware/DroidSans.ttf", "Open Sans"}, {":/firmware/DejaVuSans.ttf", "DejaVu Sans"}};
    for (const auto &f : fonts) {
        const int id = QFontDatabase::addApplicationFont(f.path);
        // addApplicationFont() returns -1 on failure.
        ASSERT_GE(id, 0) << f.path;
        // The family comes from inside the font and may differ from the file name, as with the
        // first entry.
        EXPECT_TRUE(QFontDatabase::applicationFontFamilies(id).contains(f.family)) << f.path;
    }
}

TEST(ProgramAssets, FontLicencesCarried) {
    EXPECT_TRUE(readResource(":/licences/fonts-open-sans.copyright").contains("Apache-2.0"));
    EXPECT_TRUE(readResource(":/licences/Apache-2.0").contains("Apache License"));
    EXPECT_TRUE(readResource(":/licences/fonts-dejavu-core.copyright").contains("Bitstream"));
}

}  // namespace
