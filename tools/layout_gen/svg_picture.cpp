/*
 * Turns shapes, key faces and captions into the text of an SVG Tiny 1.2 picture. body() and
 * caption() collect markup for the background, while key() only stores what it is given; svg()
 * then writes the background followed by two groups per key, a highlight and a dark one, under the
 * ids its lookup supplies. Outlines carry both a path and the box in which the face is laid out,
 * so new key shapes need no change to the face code. Texts are sized and centred with Qt's font
 * metrics, which need a running QGuiApplication and depend on the installed fonts.
 */
#include "svg_picture.h"

#include <QFont>
#include <QFontMetricsF>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "layout_xml.h"

namespace layout_gen {

namespace {

// Used both for measuring and in the written text elements; the two must agree or labels will not
// fit their keys.
const char *const kFontFamily = "DejaVu Sans";
// For the dark drawing when a face names no colour. The highlight drawing takes the next one
// regardless of the face.
const char *const kLabelColour = "#e8ebef";
const char *const kLitLabelColour = "#ffffff";
const double kStrokeWidth = 1.5;
const double kPi = 3.14159265358979323846;

// Glyphs are drawn in a unit box [-1, 1] scaled by s around (cx, cy).
struct Pen {
    // y grows downwards, so negative values lie above the centre. With centre 100, 50 and s = 10,
    // at(0.5, -1) gives "105,40"; len() scales without moving and serves for radii.
    double cx, cy, s;
    std::string at(double x, double y) const { return num(cx + x * s) + ',' + num(cy + y * s); }
    std::string len(double v) const { return num(v * s); }
};

std::string filled(const std::string &d, const std::string &colour) {
    return "<path d=\"" + d + "\" fill=\"" + colour + "\"/>";
}

std::string stroked(const std::string &d, const std::string &colour, double width) {
    return "<path d=\"" + d + "\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"" +
           num(width) + "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>";
}

// Returns path data, not an element: results can be joined into one path with several closed
// subpaths, as the glyphs below do.
std::string polygon(const Pen &p, std::initializer_list<std::pair<double, double>> points) {
    std::string d;
    for (const auto &pt : points)
        d += (d.empty() ? "M" : " L") + p.at(pt.first, pt.second);
    return d + " Z";
}

std::string box(const Pen &p, double x0, double y0, double x1, double y1) {
    return polygon(p, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

std::string glyphSvg(Glyph g, const Pen &p, const std::string &c) {
    // Line widths follow the glyph's size; the factors below 1 further down thin them for the
    // finer shapes.
    const double sw = 0.2 * p.s;
    switch (g) {
    case Glyph::None: return "";
    case Glyph::Play: return filled(polygon(p, {{-0.55, -0.75}, {0.75, 0}, {-0.55, 0.75}}), c);
    case Glyph::Pause:
        return filled(box(p, -0.6, -0.7, -0.15, 0.7) + box(p, 0.15, -0.7, 0.6, 0.7), c);
    case Glyph::PlayPause:
        return filled(polygon(p, {{-0.95, -0.6}, {-0.05, 0}, {-0.95, 0.6}}) +
                          box(p, 0.12, -0.6, 0.4, 0.6) + box(p, 0.62, -0.6, 0.9, 0.6), c);
    case Glyph::Stop: return filled(box(p, -0.6, -0.6, 0.6, 0.6), c);
    case Glyph::FastForward:
        return filled(polygon(p, {{-0.9, -0.6}, {0, 0}, {-0.9, 0.6}}) +
                          polygon(p, {{0, -0.6}, {0.9, 0}, {0, 0.6}}), c);
    case Glyph::Rewind:
        return filled(polygon(p, {{0.9, -0.6}, {0, 0}, {0.9, 0.6}}) +
                          polygon(p, {{0, -0.6}, {-0.9, 0}, {0, 0.6}}), c);
    case Glyph::Next:
        return filled(polygon(p, {{-0.9, -0.6}, {-0.1, 0}, {-0.9, 0.6}}) +
                          polygon(p, {{-0.1, -0.6}, {0.7, 0}, {-0.1, 0.6}}) +
                          box(p, 0.7, -0.6, 0.9, 0.6), c);
    case Glyph::Previous:
        return filled(polygon(p, {{0.9, -0.6}, {0.1, 0}, {0.9, 0.6}}) +
                          polygon(p, {{0.1, -0.6}, {-0.7, 0}, {0.1, 0.6}}) +
                          box(p, -0.9, -0.6, -0.7, 0.6), c);
    case Glyph::Record: return filled(circlePath(p.cx, p.cy, 0.6 * p.s), c);
    case Glyph::Power: {
        // The arc leaves 55 degrees open on either side of the top. It starts at the upper left
        // and, with the large-arc flag set and the sweep flag clear, runs through the bottom to
        // the upper right, 250 degrees in all. The upright bar passes through the opening.
        const double r = 0.62, a = 55 * kPi / 180;
        const std::string arc = "M" + p.at(-r * std::sin(a), -r * std::cos(a)) + " A" + p.len(r) +
                                ',' + p.len(r) + " 0 1 0 " + p.at(r * std::sin(a), -r * std::cos(a));
        return stroked(arc + " M" + p.at(0, -0.85) + " L" + p.at(0, -0.1), c, sw);
    }
    case Glyph::Mute:
        return filled(polygon(p, {{-0.9, -0.28}, {-0.5, -0.28}, {-0.05, -0.7}, {-0.05, 0.7},
                                  {-0.5, 0.28}, {-0.9, 0.28}}), c) +
               stroked("M" + p.at(0.25, -0.32) + " L" + p.at(0.85, 0.32) + " M" + p.at(0.25, 0.32) +
                           " L" + p.at(0.85, -0.32), c, sw * 0.8);
    case Glyph::Home:
        return filled(polygon(p, {{-0.85, 0.02}, {0, -0.78}, {0.85, 0.02}, {0.58, 0.02}, {0.58, 0.72},
                                  {0.16, 0.72}, {0.16, 0.28}, {-0.16, 0.28}, {-0.16, 0.72},
                                  {-0.58, 0.72}, {-0.58, 0.02}}), c);
    case Glyph::Back:
        // The shaft ends at x = -0.45, just inside the arrowhead, whose base is at -0.4, so its
        // round cap stays hidden.
        return stroked("M" + p.at(0.7, 0.7) + " L" + p.at(0.7, 0.0) + " A" + p.len(0.42) + ',' +
                           p.len(0.42) + " 0 0 0 " + p.at(0.28, -0.42) + " L" + p.at(-0.45, -0.42),
                       c, sw) +
               filled(polygon(p, {{-0.9, -0.42}, {-0.4, -0.82}, {-0.4, -0.02}}), c);
    case Glyph::Menu:
        return filled(box(p, -0.7, -0.6, 0.7, -0.38) + box(p, -0.7, -0.11, 0.7, 0.11) +
                          box(p, -0.7, 0.38, 0.7, 0.6), c);
    case Glyph::Up: return filled(polygon(p, {{-0.6, 0.32}, {0, -0.38}, {0.6, 0.32}}), c);
    case Glyph::Down: return filled(polygon(p, {{-0.6, -0.32}, {0, 0.38}, {0.6, -0.32}}), c);
    case Glyph::Left: return filled(polygon(p, {{0.32, -0.6}, {-0.38, 0}, {0.32, 0.6}}), c);
    case Glyph::Right: return filled(polygon(p, {{-0.32, -0.6}, {0.38, 0}, {-0.32, 0.6}}), c);
    case Glyph::Eject:
        return filled(polygon(p, {{-0.7, 0.12}, {0, -0.68}, {0.7, 0.12}}) +
                          box(p, -0.7, 0.34, 0.7, 0.58), c);
    case Glyph::Ring:
        return stroked(circlePath(p.cx, p.cy, 0.62 * p.s), c, sw) +
               filled(circlePath(p.cx, p.cy, 0.2 * p.s), c);
    case Glyph::Triangle:
        return stroked(polygon(p, {{0, -0.72}, {0.72, 0.5}, {-0.72, 0.5}}), c, sw * 0.8);
    case Glyph::Circle: return stroked(circlePath(p.cx, p.cy, 0.62 * p.s), c, sw * 0.8);
    case Glyph::Cross:
        return stroked("M" + p.at(-0.6, -0.6) + " L" + p.at(0.6, 0.6) + " M" + p.at(-0.6, 0.6) + " L" +
                           p.at(0.6, -0.6), c, sw * 0.8);
    case Glyph::Square: return stroked(box(p, -0.58, -0.58, 0.58, 0.58), c, sw * 0.8);
    case Glyph::Fullscreen:
        return stroked("M" + p.at(-0.8, -0.3) + " L" + p.at(-0.8, -0.7) + " L" + p.at(-0.4, -0.7) +
                           " M" + p.at(0.4, -0.7) + " L" + p.at(0.8, -0.7) + " L" + p.at(0.8, -0.3) +
                           " M" + p.at(0.8, 0.3) + " L" + p.at(0.8, 0.7) + " L" + p.at(0.4, 0.7) +
                           " M" + p.at(-0.4, 0.7) + " L" + p.at(-0.8, 0.7) + " L" + p.at(-0.8, 0.3),
                       c, sw * 0.8);
    case Glyph::Window:
        return stroked(box(p, -0.8, -0.6, 0.8, 0.6), c, sw * 0.7) +
               filled(box(p, -0.8, -0.6, 0.8, -0.3), c);
    case Glyph::Plus:
        // The two bars overlap in the middle. Both run in the same direction, so under SVG's
        // default nonzero fill rule the centre stays filled.
        return filled(box(p, -0.65, -0.12, 0.65, 0.12) + box(p, -0.12, -0.65, 0.12, 0.65), c);
    case Glyph::Minus: return filled(box(p, -0.65, -0.12, 0.65, 0.12), c);
    }
    // Reached only by a value that is no enumerator. Without a default case, compilers can warn
    // when a new glyph is not handled above.
    return "";
}

// Rounds to whole pixels with a minimum of 1, the same way the contrast check does when it
// measures a finished label.
QFont labelFont(double size) {
    QFont font(kFontFamily);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    return font;
}

// The largest font size up to maxSize whose text fits the width.
double fittedSize(const std::string &text, double maxSize, double width) {
    double size = maxSize;
    // Stops at 6 even if the text is still too wide, so very long labels can run over. Sizes are
    // measured after rounding to whole pixels: a start of 12.5 is measured at 13 and, if it fits,
    // returned as 13.
    while (size > 6 && QFontMetricsF(labelFont(size)).horizontalAdvance(QString::fromStdString(text)) > width)
        size -= 0.5;
    return std::round(size);
}

std::string textLine(double cx, double cy, const std::string &text, double size, const std::string &colour) {
    // Half the height of a capital below cy, so capitals appear centred on it: with a cap height
    // of 10 and cy = 50 the baseline is 55.
    const double baseline = cy + QFontMetricsF(labelFont(size)).capHeight() / 2;
    // The anchor makes x the middle of the text, so no width is needed. The text is escaped
    // because keyboard labels include "<" and "&".
    return "<text x=\"" + num(cx) + "\" y=\"" + num(baseline) + "\" font-family=\"" + kFontFamily +
           "\" font-size=\"" + num(size) + "\" fill=\"" + colour + "\" text-anchor=\"middle\">" +
           xmlEscape(text) + "</text>";
}

std::string faceSvg(const Outline &o, const Face &face, const std::string &colour) {
    // A glyph takes precedence over any text in the face. Its unit box reaches 0.36 of the shorter
    // side in each direction; a circle of radius 42 has a box of 60.9 by 54.6, which gives s of
    // about 19.7.
    if (face.glyph != Glyph::None)
        return glyphSvg(face.glyph, {o.cx, o.cy, 0.36 * std::min(o.w, o.h)}, colour);
    const double width = o.w * 0.88;
    if (face.upper.empty()) {
        // Half of the box height, but at most 17, so large keys do not get oversized labels. An
        // empty text always fits and yields a blank text element.
        const double size = fittedSize(face.text, std::min(o.h * 0.5, 17.0), width);
        return textLine(o.cx, o.cy, face.text, size, colour);
    }
    // Both lines take the smaller of the two fitted sizes, so they match. A key 48 high has a box
    // of 44, and the cap is then min(13.2, 13) = 13.
    const double size = std::min(fittedSize(face.upper, std::min(o.h * 0.3, 13.0), width),
                                 fittedSize(face.text, std::min(o.h * 0.3, 13.0), width));
    return textLine(o.cx, o.cy - o.h * 0.2, face.upper, size, colour) +
           textLine(o.cx, o.cy + o.h * 0.22, face.text, size, colour);
}

// The result goes straight into a fill attribute. The url forms must match gradient ids in kDefs;
// the flat colours need no definition.
const char *darkFill(Tone tone) {
    switch (tone) {
    case Tone::Plain: return "url(#keyDark)";
    case Tone::Light: return "url(#keyLight)";
    case Tone::Red: return "#b8433f";
    case Tone::Green: return "#2a6e36";
    case Tone::Yellow: return "#c8a633";
    case Tone::Blue: return "#3a66b8";
    }
    return "";
}

std::string shape(const Outline &o, const char *fill, const char *stroke) {
    return "<path d=\"" + o.path + "\" fill=\"" + fill + "\" stroke=\"" + stroke + "\" stroke-width=\"" +
           num(kStrokeWidth) + "\"/>";
}

// Written once per picture, ahead of the shapes that refer to it. The coordinates from 0 to 1 are
// relative to the filled shape, so a gradient spans each key from its top to its bottom. The group
// itself has no id, which keeps it in the document when the contrast check removes unused elements
// by id.
const char *const kDefs =
    "<defs>\n"
    "<linearGradient id=\"bodyFill\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
    "<stop offset=\"0\" stop-color=\"#4a5058\"/><stop offset=\"0.08\" stop-color=\"#353a41\"/>"
    "<stop offset=\"1\" stop-color=\"#1f2227\"/></linearGradient>\n"
    "<linearGradient id=\"bodySilver\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
    "<stop offset=\"0\" stop-color=\"#eef0f2\"/><stop offset=\"0.08\" stop-color=\"#cfd3d8\"/>"
    "<stop offset=\"1\" stop-color=\"#9aa0a7\"/></linearGradient>\n"
    "<linearGradient id=\"bodyNavy\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
    "<stop offset=\"0\" stop-color=\"#4a5d78\"/><stop offset=\"0.08\" stop-color=\"#34445a\"/>"
    "<stop offset=\"1\" stop-color=\"#1a2230\"/></linearGradient>\n"
    "<linearGradient id=\"bodyBlack\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
    "<stop offset=\"0\" stop-color=\"#3c3f44\"/><stop offset=\"0.08\" stop-color=\"#222428\"/>"
    "<stop offset=\"1\" stop-color=\"#0d0e10\"/></linearGradient>\n"
    "<linearGradient id=\"panelFill\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
    "<stop offset=\"0\" stop-color=\"#22262b\"/><stop offset=\"1\" stop-color=\"#2c3036\"/></linearGradient>\n"
    "<linearGradient id=\"keyDark\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
    "<stop offset=\"0\" stop-color=\"#4b515a\"/><stop offset=\"1\" stop-color=\"#2a2e34\"/></linearGradient>\n"
    "<linearGradient id=\"keyLight\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
    "<stop offset=\"0\" stop-color=\"#6b737e\"/><stop offset=\"1\" stop-color=\"#4a515a\"/></linearGradient>\n"
    "<linearGradient id=\"keyLit\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
    "<stop offset=\"0\" stop-color=\"#6cc4ff\"/><stop offset=\"1\" stop-color=\"#1677d9\"/></linearGradient>\n"
    "</defs>\n";

}  // namespace

std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    std::string s = buf;
    // The two decimals guarantee a point in the text, so zeros before it are kept: "100.00"
    // becomes "100." and then "100", while "12.50" becomes "12.5".
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.')
        s.pop_back();
    // A tiny negative value such as -0.001 is printed as "-0.00" and trimmed to "-0".
    return s == "-0" ? "0" : s;
}

// Runs clockwise from the end of the top left corner. r must not exceed half of w or h, or the
// straight parts would run backwards; at exactly half of h the sides shrink to nothing and the
// ends become half circles.
std::string roundRectPath(double x, double y, double w, double h, double r) {
    const std::string rr = num(r) + ',' + num(r) + " 0 0 1 ";
    return "M" + num(x + r) + ',' + num(y) + " H" + num(x + w - r) + " A" + rr + num(x + w) + ',' +
           num(y + r) + " V" + num(y + h - r) + " A" + rr + num(x + w - r) + ',' + num(y + h) + " H" +
           num(x + r) + " A" + rr + num(x) + ',' + num(y + h - r) + " V" + num(y + r) + " A" + rr +
           num(x + r) + ',' + num(y) + " Z";
}

// Two half circles, because an SVG arc whose end equals its start is not drawn.
std::string circlePath(double cx, double cy, double r) {
    const std::string rr = num(r) + ',' + num(r) + " 0 1 0 ";
    return "M" + num(cx - r) + ',' + num(cy) + " A" + rr + num(cx + r) + ',' + num(cy) + " A" + rr +
           num(cx - r) + ',' + num(cy) + " Z";
}

Face label(const std::string &text, const std::string &colour) { return {Glyph::None, text, "", colour}; }
Face symbol(Glyph glyph, const std::string &colour) { return {glyph, "", "", colour}; }
// The upper line comes first here but third in Face; the lower line takes the slot of a plain
// label. faceSvg() tells the two forms apart by whether the upper text is empty.
Face twoLine(const std::string &upper, const std::string &lower) { return {Glyph::None, lower, upper, ""}; }

// The path has the full size, while the box for the face is 2 smaller on each side to keep it off
// the border.
Outline roundRect(double x, double y, double w, double h, double r) {
    return {roundRectPath(x, y, w, h, r), x + w / 2, y + h / 2, w - 4, h - 4};
}

// The face box is 1.45 r by 1.3 r. Its corners lie about 0.97 r from the centre, so the box just
// fits inside the circle.
Outline circle(double cx, double cy, double r) { return {circlePath(cx, cy, r), cx, cy, r * 1.45, r * 1.3}; }

Outline ringSegment(double cx, double cy, double outer, double inner, Glyph direction) {
    // Angles are in degrees and grow clockwise, since y points down. Any direction not listed, Up
    // included, gives the top segment.
    double centre = 0;
    switch (direction) {
    case Glyph::Right: centre = 0; break;
    case Glyph::Down: centre = 90; break;
    case Glyph::Left: centre = 180; break;
    default: centre = 270; break;
    }
    const double gap = 3;  // half the gap between two segments
    // q is 45 degrees, half of the quarter turn that a segment covers before the gaps are taken
    // off.
    const double c = centre * kPi / 180, q = kPi / 4;
    auto point = [&](double r, double a) { return num(cx + r * std::cos(a)) + ',' + num(cy + r * std::sin(a)); };
    // Dividing the distance by the radius gives an angle in radians, so about the same distance
    // stays free at both arcs: 3 at radius 120 is 0.025, at radius 50 it is 0.06. Both radii must
    // be above zero.
    const double dOuter = gap / outer, dInner = gap / inner;
    // Out along the outer arc clockwise, straight in, and back along the inner arc, hence the
    // opposite sweep flags. The large-arc flags are 0 because a segment covers less than 90
    // degrees.
    const std::string path = "M" + point(outer, c - q + dOuter) + " A" + num(outer) + ',' + num(outer) +
                             " 0 0 1 " + point(outer, c + q - dOuter) + " L" + point(inner, c + q - dInner) +
                             " A" + num(inner) + ',' + num(inner) + " 0 0 0 " + point(inner, c - q + dInner) +
                             " Z";
    // The face sits halfway between the two radii on the segment's middle line, in a square of 0.8
    // of the ring's width.
    const double mid = (outer + inner) / 2, size = (outer - inner) * 0.8;
    return {path, cx + mid * std::cos(c), cy + mid * std::sin(c), size, size};
}

Picture::Picture(std::string file, double width, double height)
    : file_(std::move(file)), width_(width), height_(height) {}

// Takes finished markup and does not escape it. Pieces are painted in the order they are added,
// all of them beneath the keys.
void Picture::body(const std::string &svg) { body_ += svg + "\n"; }

void Picture::caption(double x, double y, const std::string &text, double size, const std::string &colour) {
    // The fallback colour is read now, so a later change of captionColour_ does not reach captions
    // already added.
    body(textLine(x, y, text, size, colour.empty() ? captionColour_ : colour));
}

// Stores the key without checking the name: adding the same name twice gives two pairs of groups
// with whatever ids the lookup returns. The order of the calls decides which of two overlapping
// keys lies on top.
void Picture::key(const std::string &name, const Outline &outline, const Face &face, Tone tone) {
    keys_.push_back({name, outline, face, tone});
}

// Leaves the picture unchanged, so it can be called again with another lookup. The lookup returns
// a pair for a key name: first the id of the dark group, second that of the highlight.
std::string Picture::svg(const IdLookup &ids) const {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.2\" baseProfile=\"tiny\" width=\"" +
                      num(width_) + "\" height=\"" + num(height_) + "\" viewBox=\"0 0 " + num(width_) + ' ' +
                      num(height_) + "\">\n" + kDefs;
    // The picture checks look for this id, and they expect the background and key groups to be
    // direct children of the root.
    out += "<g id=\"background\">\n" + body_ + "</g>\n";
    for (const Key &k : keys_) {
        const auto id = ids(k.name);
        const std::string colour = k.face.colour.empty() ? kLabelColour : k.face.colour;
        // Highlight first: a viewer of the whole file then sees the keys dark.
        out += "<g id=\"" + xmlEscape(id.second) + "\">" + shape(k.outline, "url(#keyLit)", "#bfe4ff") +
               faceSvg(k.outline, k.face, kLitLabelColour) + "</g>\n";
        // Both groups use the same outline, so the dark one covers the highlight exactly. Only
        // this one takes the key's tone and the colour of its face.
        out += "<g id=\"" + xmlEscape(id.first) + "\">" + shape(k.outline, darkFill(k.tone), "#121418") +
               faceSvg(k.outline, k.face, colour) + "</g>\n";
    }
    return out + "</svg>\n";
}

}  // namespace layout_gen
