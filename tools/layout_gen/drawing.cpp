/*
 * Composes parts of a controller drawing and adds them to a Picture: decoration goes in through
 * body() as ready SVG paths, while anything that can be pressed goes through key() with a name,
 * outline and face. The functions keep no state of their own, so position and size come from the
 * arguments. The larger parts reuse the smaller: rocker() draws its background with well().
 */
#include "drawing.h"

#include <algorithm>

namespace layout_gen {

void chassis(Picture &p, double x, double y, double w, double h, double r, Finish finish) {
    const char *fill = "url(#bodyFill)", *rim = "#747c87";
    switch (finish) {
    case Finish::Graphite: break;
    // The one finish that also changes the picture's caption colour, to a dark grey that reads on
    // the light body.
    case Finish::Silver:
        fill = "url(#bodySilver)";
        rim = "#f4f6f8";
        p.setCaptionColour("#3b4048");
        break;
    case Finish::Navy: fill = "url(#bodyNavy)"; rim = "#7d8fa8"; break;
    case Finish::Black: fill = "url(#bodyBlack)"; rim = "#60656d"; break;
    }
    p.body("<path d=\"" + roundRectPath(x, y, w, h, r) + "\" fill=\"" + fill + "\" stroke=\"" + rim +
           "\" stroke-width=\"2\"/>");
    // The groove is inset by 6 on each side, and its corner radius shrinks by the same 6 so both
    // curves share a centre. A radius below 6 gives square corners.
    p.body("<path d=\"" + roundRectPath(x + 6, y + 6, w - 12, h - 12, std::max(r - 6, 0.0)) +
           "\" fill=\"none\" stroke=\"#15181c\" stroke-width=\"1\" stroke-opacity=\"0.6\"/>");
}

void well(Picture &p, double x, double y, double w, double h, double r) {
    p.body("<path d=\"" + roundRectPath(x, y, w, h, r) +
           "\" fill=\"url(#panelFill)\" stroke=\"#121418\" stroke-width=\"1\"/>");
}

void lamp(Picture &p, double cx, double cy, double r) {
    p.body("<path d=\"" + circlePath(cx, cy, r) + "\" fill=\"#5a1c1c\" stroke=\"#121418\" stroke-width=\"1\"/>");
}

void grid(Picture &p, const GridSpec &s, const std::vector<Cell> &cells) {
    for (size_t i = 0; i < cells.size(); ++i) {
        // An empty cell still uses up its index, so later keys keep their places. With 3 columns,
        // index 4 is column 1, row 1.
        if (!cells[i].name)
            continue;
        const double x = s.x + static_cast<double>(i % s.columns) * (s.w + s.gap);
        const double y = s.y + static_cast<double>(i / s.columns) * (s.h + s.gap);
        // Only square cells can become circles. Otherwise the radius is capped at half the shorter
        // side: a 60 x 40 cell with radius 30 gets 20.
        const bool round = s.w == s.h && s.radius * 2 >= s.w;
        const Outline outline = round ? circle(x + s.w / 2, y + s.h / 2, s.w / 2)
                                      : roundRect(x, y, s.w, s.h, std::min(s.radius, std::min(s.w, s.h) / 2));
        p.key(cells[i].name, outline, cells[i].face, cells[i].tone);
    }
}

void dpad(Picture &p, double cx, double cy, double outer, double inner, const char *up, const char *down,
          const char *left, const char *right, const char *centre, const Face &centreFace) {
    p.body("<path d=\"" + circlePath(cx, cy, outer + 7) +
           "\" fill=\"#181b1f\" stroke=\"#5d646e\" stroke-width=\"1.5\"/>");
    p.key(up, ringSegment(cx, cy, outer, inner, Glyph::Up), symbol(Glyph::Up));
    p.key(down, ringSegment(cx, cy, outer, inner, Glyph::Down), symbol(Glyph::Down));
    p.key(left, ringSegment(cx, cy, outer, inner, Glyph::Left), symbol(Glyph::Left));
    p.key(right, ringSegment(cx, cy, outer, inner, Glyph::Right), symbol(Glyph::Right));
    // The key's radius is 7 less than the ring's inner radius, which leaves a visible gap, so
    // inner must be greater than 7.
    p.key(centre, circle(cx, cy, inner - 7), centreFace, Tone::Light);
}

void rocker(Picture &p, double x, double y, double w, double h, const char *up, const char *down,
            const std::string &caption) {
    // A radius of half the width rounds the key ends fully. The gap holds the caption, and the
    // well extends 5 beyond the keys on each side: with h = 50 it is 140 high.
    const double gap = 30, r = w / 2;
    well(p, x - 5, y - 5, w + 10, 2 * h + gap + 10, r + 5);
    p.key(up, roundRect(x, y, w, h, r), symbol(Glyph::Plus));
    // Printed in the dark well, whatever the body's finish.
    p.caption(x + w / 2, y + h + gap / 2, caption, 13, "#c9ced5");
    p.key(down, roundRect(x, y + h + gap, w, h, r), symbol(Glyph::Minus));
}

}  // namespace layout_gen
