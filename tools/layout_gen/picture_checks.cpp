/*
 * Tests a controller picture by rendering it with Qt. pictureProblems() joins two independent
 * checks: one maps the go button of a sequenced layout back into picture coordinates and looks for
 * keys beneath it; the other strips the document down to what the layout shows, renders it with
 * and without its texts and compares the pixels. Both find keys by the dark ids the layout gives
 * them, so picture and layout must agree on those ids.
 */
#include "picture_checks.h"

#include <QColor>
#include <QDomDocument>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "picture_placement.h"

namespace layout_gen {

namespace {

// Pixels per picture unit when a label is measured.
constexpr double kLabelScale = 4;

// Undoes the sRGB transfer curve: 0 gives 0, 255 gives 1, but a middle grey of 128 only about
// 0.22. Luminance has to be summed from these linear values.
double linear(int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(QRgb c) {
    return 0.2126 * linear(qRed(c)) + 0.7152 * linear(qGreen(c)) + 0.0722 * linear(qBlue(c));
}

std::string ratioText(double ratio) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f:1", ratio);
    return buf;
}

std::vector<std::string> keysUnderGo(const QByteArray &svg, const Layout &layout) {
    QSvgRenderer renderer(svg);
    QRectF picture = renderer.boundsOnElement(QStringLiteral("background"));
    // A key element missing from the picture has null bounds, which neither widen this union nor
    // intersect the button below.
    for (const KeyRow &key : layout.keys)
        picture |= renderer.boundsOnElement(QString::fromStdString(key.darkId()));
    const PicturePlacement placement = placePicture(picture, QByteArray(layout.valign).toDouble(), kControllerViewSize);
    if (placement.scale <= 0)
        return {"the picture has no area to show"};
    // Two pixels of room for the view's rounding to whole pixels.
    const QRectF go = sceneUnder(placement, kControllerViewSize, kGoButtonInView.adjusted(-2, -2, 2, 2));
    std::vector<std::string> problems;
    for (const KeyRow &key : layout.keys)
        if (renderer.boundsOnElement(QString::fromStdString(key.darkId())).intersects(go))
            problems.push_back(std::string("key \"") + key.name + "\" lies under the go button");
    return problems;
}

// A text of the picture and the area its glyphs fall in.
struct Label {
    QString owner; // id of the top-level element that draws it
    QString text;
    QRgb colour;
    QRectF region;
};

// The nearest element that has the attribute wins. The climb ends above the root, because the
// document node converts to a null element.
QString inherited(QDomElement e, const QString &attribute, const QString &fallback) {
    for (; !e.isNull(); e = e.parentNode().toElement())
        if (e.hasAttribute(attribute))
            return e.attribute(attribute);
    return fallback;
}

Label readLabel(const QDomElement &text) {
    // Needs the text to be still attached to the document: the climb stops only at a child of the
    // root.
    QDomElement owner = text;
    while (owner.parentNode() != text.ownerDocument().documentElement())
        owner = owner.parentNode().toElement();
    const double size = inherited(text, QStringLiteral("font-size"), QStringLiteral("16")).toDouble();
    QFont font(inherited(text, QStringLiteral("font-family"), QString()));
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    const double width = QFontMetricsF(font).horizontalAdvance(text.text());
    double left = text.attribute(QStringLiteral("x")).toDouble();
    const QString anchor = inherited(text, QStringLiteral("text-anchor"), QStringLiteral("start"));
    if (anchor == QLatin1String("middle"))
        left -= width / 2;
    else if (anchor == QLatin1String("end"))
        left -= width;
    const double baseline = text.attribute(QStringLiteral("y")).toDouble();
    // Generous: only the pixels the text changes are measured.
    const QRectF region(left - size / 2, baseline - 1.3 * size, width + size, 1.8 * size);
    const QColor colour(inherited(text, QStringLiteral("fill"), QStringLiteral("black")));
    return {owner.attribute(QStringLiteral("id")), text.text(), colour.rgb(), region};
}

// The region as the program shows it, over a black backdrop.
QImage render(QSvgRenderer &renderer, const QRectF &region) {
    QImage image(static_cast<int>(std::ceil(region.width() * kLabelScale)),
                 static_cast<int>(std::ceil(region.height() * kLabelScale)), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    renderer.setViewBox(region);
    renderer.render(&painter);
    return image;
}

// Least contrast between the label's colour and what lies behind its
// glyphs; 1 when no glyph shows at all.
double labelContrast(const Label &label, QSvgRenderer &withLabels, QSvgRenderer &withoutLabels) {
    // The same region gives both images the same size and alignment, so a pixel differs only where
    // this label or another text was drawn.
    const QImage drawn = render(withLabels, label.region);
    const QImage behind = render(withoutLabels, label.region);
    double least = 21;
    bool shows = false;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            if (drawn.pixel(x, y) == behind.pixel(x, y))
                continue;
            shows = true;
            // The nominal label colour is compared, not the drawn pixel, so blended glyph edges do
            // not count as faint.
            least = std::min(least, contrastRatio(label.colour, behind.pixel(x, y)));
        }
    }
    // A label that is covered, or that has exactly the colour behind it, changes no pixel; its 1
    // is below the minimum, so it is reported.
    return shows ? least : 1;
}

std::vector<std::string> faintLabels(const QByteArray &svg, const Layout &layout) {
    QDomDocument doc;
    if (!doc.setContent(svg))
        return {"the picture is not an SVG document"};
    std::set<QString> shown{QStringLiteral("background")};
    for (const KeyRow &key : layout.keys)
        shown.insert(QString::fromStdString(key.darkId()));
    // Only what the layout shows at rest: the background and the dark
    // elements, not the highlight ones.
    const QDomElement root = doc.documentElement();
    // The next sibling is fetched first because removal unlinks e. Elements without an id, such as
    // the gradient definitions, stay, since the key fills refer to them.
    for (QDomElement e = root.firstChildElement(); !e.isNull();) {
        const QDomElement next = e.nextSiblingElement();
        if (e.hasAttribute(QStringLiteral("id")) && !shown.count(e.attribute(QStringLiteral("id"))))
            doc.documentElement().removeChild(e);
        e = next;
    }
    QSvgRenderer withLabels(doc.toByteArray());
    std::vector<Label> labels;
    // The node list is live and would shift under the removals, so the elements are copied first.
    // The renderer above was filled while the texts were still in place.
    QList<QDomElement> texts;
    const QDomNodeList found = doc.elementsByTagName(QStringLiteral("text"));
    for (int i = 0; i < found.size(); ++i)
        texts.append(found.at(i).toElement());
    for (QDomElement &text : texts) {
        // Keys with an empty face still carry a blank text; measured, it would come out as 1 and
        // be reported. readLabel() has to run before the removal, as it reads inherited attributes
        // from the ancestors.
        if (!text.text().trimmed().isEmpty())
            labels.push_back(readLabel(text));
        text.parentNode().removeChild(text);
    }
    QSvgRenderer withoutLabels(doc.toByteArray());

    std::vector<std::string> problems;
    for (const Label &label : labels) {
        const double contrast = labelContrast(label, withLabels, withoutLabels);
        if (contrast < kMinimumContrast)
            problems.push_back("label \"" + label.text.toStdString() + "\" of " + label.owner.toStdString() +
                               " has a contrast of " + ratioText(contrast) + ", below " +
                               ratioText(kMinimumContrast));
    }
    return problems;
}

}  // namespace

double contrastRatio(QRgb a, QRgb b) {
    // Larger over smaller makes the order of the arguments irrelevant; black on white gives 1.05 /
    // 0.05 = 21.
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::vector<std::string> pictureProblems(const QByteArray &svg, const Layout &layout) {
    std::vector<std::string> problems;
    if (std::string(layout.type) == "sequenced")
        problems = keysUnderGo(svg, layout);
    for (std::string &faint : faintLabels(svg, layout))
        problems.push_back(std::move(faint));
    return problems;
}

}  // namespace layout_gen
