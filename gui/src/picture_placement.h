// Where the controller view shows a picture, and where the form's go
// button lies over it. The layout generator checks its pictures with the
// same computation.
#pragma once

#include <QRectF>
#include <QSizeF>

// The controller view's size and the go button's area in the view's
// coordinates, as the form places them.
const QSizeF kControllerViewSize(801, 401);
const QRectF kGoButtonInView(710, 330, 81, 61);

struct PicturePlacement {
    double scale = 0;  // 0: the picture cannot be shown
    QRectF sceneRect;  // the part of the scene the view shows
};

// Fits a picture with these bounds and vertical alignment (0 top, 1
// bottom) into a view of that size.
PicturePlacement placePicture(const QRectF &picture, double valign, const QSizeF &view);

// The part of the scene under a rectangle of the view, which centres the
// shown part of the scene.
QRectF sceneUnder(const PicturePlacement &placement, const QSizeF &view, const QRectF &viewRect);
