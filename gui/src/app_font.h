// The application font: the resource "DroidSans.ttf".
#pragma once

#include <QString>

// Adds the resource fonts to the font database (once) and returns the
// family of the application font.
QString applicationFontFamily();
