/*
 * An application-wide event filter sleeps in the GUI thread before each matching paint, then
 * returns false so that the paint still takes place.
 */
#include "qtest/slow_paint.h"

#include <QApplication>
#include <QEvent>
#include <QThread>

SlowPaint::SlowPaint(const QString &objectName, int extraMs) : name(objectName), extra(extraMs) {
    qApp->installEventFilter(this);
}

SlowPaint::~SlowPaint() {
    qApp->removeEventFilter(this);
}

bool SlowPaint::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Paint && watched->objectName() == name)
        QThread::msleep(static_cast<unsigned long>(extra));
    return false;
}
