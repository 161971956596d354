// The layout generator's checks of a picture as the program shows it, on
// small fixture pictures that break them and on ones that do not.
#include <QFile>
#include <QFontDatabase>

#include <gtest/gtest.h>

#include "picture_checks.h"

using namespace layout_gen;

namespace {

QByteArray fixture(const char *name) {
    QFile file(QStringLiteral(PICTURE_FIXTURES "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "no fixture " << name;
    return file.readAll();
}

KeyRow key(const char *name) {
    return {name, nullptr, nullptr, nullptr, "4", nullptr, nullptr, nullptr};
}

Layout twoKeys(const char *type, const char *valign) {
    return {"Fixture", "Fixture", ":/images/fixture.svg", type, valign, {key("a"), key("b")}};
}

class PictureChecks : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_GE(QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")),
                  0);
    }
};

TEST_F(PictureChecks, ContrastRatioSpansOneToTwentyOne) {
    EXPECT_DOUBLE_EQ(21.0, contrastRatio(qRgb(0, 0, 0), qRgb(255, 255, 255)));
    EXPECT_DOUBLE_EQ(1.0, contrastRatio(qRgb(90, 90, 90), qRgb(90, 90, 90)));
    // A worked example: #767676 on white is the classic 4.5:1 grey.
    EXPECT_NEAR(4.54, contrastRatio(qRgb(0x76, 0x76, 0x76), qRgb(255, 255, 255)), 0.01);
}

// Sequenced: the go button sits over the bottom-right corner of a picture
// placed at the bottom of the view.
TEST_F(PictureChecks, KeyInTheGoButtonsCornerIsReported) {
    EXPECT_EQ(std::vector<std::string>{"key \"b\" lies under the go button"},
              pictureProblems(fixture("key_under_go.svg"), twoKeys("sequenced", "1.0")));
    EXPECT_TRUE(pictureProblems(fixture("go_corner_free.svg"), twoKeys("sequenced", "1.0")).empty());
}

TEST_F(PictureChecks, GoButtonMattersOnlyToSequencedLayouts) {
    EXPECT_TRUE(pictureProblems(fixture("key_under_go.svg"), twoKeys("normal", "1.0")).empty());
}

// Labels of the background and of the keys' dark elements; the highlight
// elements are not what the picture shows.
TEST_F(PictureChecks, FaintLabelsAreReported) {
    EXPECT_EQ((std::vector<std::string>{"label \"VOL\" of background has a contrast of 1.3:1, below 4.5:1",
                                        "label \"B\" of b_g has a contrast of 1.3:1, below 4.5:1"}),
              pictureProblems(fixture("faint_labels.svg"), twoKeys("normal", "0.5")));
}

}  // namespace
