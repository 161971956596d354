/*
 * Fits a picture into a view with margins and maps view rectangles back to the scene, so both
 * directions share one scale.
 */
#include "picture_placement.h"

PicturePlacement placePicture(const QRectF &picture, double valign, const QSizeF &view) {
    const QRectF room(10, 4, view.width() - 20, view.height() - 4);
    if (picture.width() <= 0 || picture.height() <= 0 || room.width() <= 0 || room.height() <= 0)
        return {};
    // The tighter side decides: a 1562 by 397 picture in the 781 by 397 room gets 0.5 from its
    // width, and h becomes 794.
    const double s = room.width() / room.height() < picture.width() / picture.height()
                         ? room.width() / picture.width()
                         : room.height() / picture.height();
    const double h = room.height() / s;
    return {s, QRectF(picture.left(), picture.top() + picture.height() * valign - h * valign - 4, picture.width(), h)};
}

// Undoes the centring, then the scale, so the scale must not be 0.
QRectF sceneUnder(const PicturePlacement &placement, const QSizeF &view, const QRectF &viewRect) {
    const double s = placement.scale;
    const QRectF &shown = placement.sceneRect;
    const double left = (view.width() - shown.width() * s) / 2;
    const double top = (view.height() - shown.height() * s) / 2;
    return QRectF(shown.left() + (viewRect.left() - left) / s, shown.top() + (viewRect.top() - top) / s,
                  viewRect.width() / s, viewRect.height() / s);
}
