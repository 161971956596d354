// The controller pictures: every element a layout names exists, dark and
// highlight elements of a key cover the same area, elements are top-level
// groups without transforms, and nothing is drawn outside its element's
// bounds (labels stay on their keys).
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <QtMath>

#include <gtest/gtest.h>

#include "resource_reader.h"

namespace {

const char *const kPictures[] = {
    "minimalist.svg", "GetChannels.svg", "nvidia.svg", "nvidia_gen2.svg",       "ps4.svg",
    "us101.svg",      "boxee.svg",       "kodi.svg",   "Vyrel-windowsmedia.svg", "windowsmedia.svg",
    "media_keys.svg", "firetv.svg",      "xbox.svg",   "vyrel_te.svg",
};

bool sameRect(const QRectF &a, const QRectF &b) {
    return qFuzzyCompare(a.x() + 1, b.x() + 1) && qFuzzyCompare(a.y() + 1, b.y() + 1) &&
           qFuzzyCompare(a.width(), b.width()) && qFuzzyCompare(a.height(), b.height());
}

std::string text(const QRectF &r) {
    return QString("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// Renders an element into its bounds inside a transparent margin and
// reports whether any pixel landed in the margin.
bool drawsOutsideBounds(QSvgRenderer &renderer, const QString &id) {
    const QRectF bounds = renderer.boundsOnElement(id);
    const int margin = 12, slack = 2;
    const int w = qCeil(bounds.width()), h = qCeil(bounds.height());
    QImage image(w + 2 * margin, h + 2 * margin, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, id, QRectF(margin, margin, bounds.width(), bounds.height()));
    painter.end();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const bool inside = x >= margin - slack && x < margin + w + slack && y >= margin - slack &&
                                y < margin + h + slack;
            if (!inside && qAlpha(image.pixel(x, y)) != 0)
                return true;
        }
    }
    return false;
}

TEST(ControllerPictures, EveryLayoutElementExistsWithEqualBounds) {
    const std::vector<LayoutController> layouts = readLayouts(":/keyboards/default.xml");
    ASSERT_EQ(14u, layouts.size());
    for (const LayoutController &c : layouts) {
        SCOPED_TRACE(c["name"].toStdString());
        QSvgRenderer renderer(c["image"]);
        ASSERT_TRUE(renderer.isValid());
        ASSERT_TRUE(renderer.elementExists("background"));
        const QRectF background = renderer.boundsOnElement("background");
        for (const LayoutKey &k : c.keys) {
            SCOPED_TRACE(k["name"].toStdString());
            ASSERT_TRUE(renderer.elementExists(k["dark"])) << k["dark"].toStdString();
            ASSERT_TRUE(renderer.elementExists(k["highlight"])) << k["highlight"].toStdString();
            const QRectF dark = renderer.boundsOnElement(k["dark"]);
            const QRectF lit = renderer.boundsOnElement(k["highlight"]);
            EXPECT_FALSE(dark.isEmpty());
            EXPECT_TRUE(sameRect(dark, lit)) << text(dark) << " vs " << text(lit);
            EXPECT_TRUE(background.contains(dark)) << text(dark) << " outside " << text(background);
        }
    }
}

TEST(ControllerPictures, NothingDrawnOutsideElementBounds) {
    const std::vector<LayoutController> layouts = readLayouts(":/keyboards/default.xml");
    for (const LayoutController &c : layouts) {
        SCOPED_TRACE(c["name"].toStdString());
        QSvgRenderer renderer(c["image"]);
        for (const LayoutKey &k : c.keys) {
            EXPECT_FALSE(drawsOutsideBounds(renderer, k["dark"])) << k["dark"].toStdString();
            EXPECT_FALSE(drawsOutsideBounds(renderer, k["highlight"])) << k["highlight"].toStdString();
        }
    }
}

// The renderer places an element by its own bounds and ignores the
// transforms of its ancestors, so every element with an id must be a
// direct child of the root and no element may carry a transform.
TEST(ControllerPictures, ElementsAreTopLevelWithoutTransforms) {
    for (const char *file : kPictures) {
        SCOPED_TRACE(file);
        QXmlStreamReader xml(readResource(QString(":/images/") + file));
        int depth = 0, groups = 0;
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::EndElement)
                --depth;
            if (token != QXmlStreamReader::StartElement)
                continue;
            ++depth;
            const auto attributes = xml.attributes();
            EXPECT_FALSE(attributes.hasAttribute("transform")) << xml.name().toString().toStdString();
            if (attributes.hasAttribute("id") && xml.name() != QLatin1String("linearGradient") &&
                xml.name() != QLatin1String("radialGradient")) {
                EXPECT_EQ(2, depth) << attributes.value("id").toString().toStdString();
                ++groups;
            }
        }
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        EXPECT_GT(groups, 2);
    }
}

}  // namespace
