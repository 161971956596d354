// Building blocks of the controller drawings: chassis, key grids,
// direction pads and rockers.
#pragma once

#include <string>
#include <vector>

#include "svg_picture.h"

namespace layout_gen {

// One key of a grid; a null name leaves the cell empty.
struct Cell {
    Cell(const char *name, Face face, Tone tone = Tone::Plain)
        : name(name), face(std::move(face)), tone(tone) {}
    const char *name;
    Face face;
    Tone tone;
};

struct GridSpec {
    double x, y;     // top-left corner of the first cell
    double w, h;     // size of one cell
    double gap;      // space between cells
    int columns;
    double radius;   // corner radius; square cells with radius >= w/2 are circles
};

enum class Finish { Graphite, Silver, Navy, Black };

// The remote's body, a rounded slab with a light rim.
void chassis(Picture &p, double x, double y, double w, double h, double r, Finish finish = Finish::Graphite);
// A recessed area of the body.
void well(Picture &p, double x, double y, double w, double h, double r);
// A small status light on the body.
void lamp(Picture &p, double cx, double cy, double r);

void grid(Picture &p, const GridSpec &spec, const std::vector<Cell> &cells);

// Four ring segments and a centre key; names are up, down, left, right, centre.
void dpad(Picture &p, double cx, double cy, double outer, double inner, const char *up, const char *down,
          const char *left, const char *right, const char *centre, const Face &centreFace);

// Two stacked keys with a caption between them (volume, channel).
void rocker(Picture &p, double x, double y, double w, double h, const char *up, const char *down,
            const std::string &caption);

}  // namespace layout_gen
