/*
 * Finds the size by trial, measuring the whole text at one point size after another.
 */
#include "fitted_text.h"

#include <QFontMetrics>
#include <QLabel>

void fitTextSize(QLabel *label, int largest, int smallest) {
    QFont font = label->font();
    const int width = label->contentsRect().width();
    const auto fits = [&](int points) {
        font.setPointSize(points);
        return QFontMetrics(font).horizontalAdvance(label->text()) <= width;
    };
    int points = largest;
    while (points > smallest && !fits(points))
        --points;
    // Measured again because the loop can stop at `smallest` untested.
    const bool oneLine = fits(points);
    label->setFont(font);
    label->setWordWrap(!oneLine);
}
