// Checks of a controller picture as the program shows it for one layout:
// the go button of a sequenced layout covers no key, and every label can
// be read against what lies behind it.
#pragma once

#include <QByteArray>
#include <QRgb>

#include <string>
#include <vector>

#include "layouts.h"

namespace layout_gen {

// Least contrast ratio of a label against its background.
constexpr double kMinimumContrast = 4.5;

// Contrast ratio of two colours, from 1 (equal) to 21 (black on white).
double contrastRatio(QRgb a, QRgb b);

// What makes the picture unfit for the layout, one line per fault; empty
// when nothing does. Labels are the picture's texts in the background and
// the keys' dark elements; they need the fonts they name.
std::vector<std::string> pictureProblems(const QByteArray &svg, const Layout &layout);

}  // namespace layout_gen
