/*
 * Turns a widget position or a key into a press and a release on the native window that holds the
 * widget. Asynchronous delivery only queues them, so a call returns before their handlers run. The
 * window must already exist natively, since windowHandle() is null until then.
 */
#include "queued_input.h"

#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

namespace {

using Queued = QWindowSystemInterface::AsynchronousDelivery;

void queueButton(QWindow *window, QPoint global, Qt::MouseButtons buttons, QEvent::Type type) {
    QWindowSystemInterface::handleMouseEvent<Queued>(window, window->mapFromGlobal(global), global, buttons,
                                                     Qt::LeftButton, type);
}

} // namespace

void queueClickAt(QWidget *window, QPoint global) {
    QWindow *handle = window->window()->windowHandle();
    queueButton(handle, global, Qt::LeftButton, QEvent::MouseButtonPress);
    // No button is held after the release, while the left one is still the button that changed.
    queueButton(handle, global, Qt::NoButton, QEvent::MouseButtonRelease);
}

void queueClick(QWidget *widget, QPoint pos) {
    queueClickAt(widget, widget->mapToGlobal(pos.isNull() ? widget->rect().center() : pos));
}

void queueKey(QWidget *widget, int key, const QString &text) {
    QWindow *handle = widget->window()->windowHandle();
    QWindowSystemInterface::handleKeyEvent<Queued>(handle, QEvent::KeyPress, key, Qt::NoModifier, text);
    QWindowSystemInterface::handleKeyEvent<Queued>(handle, QEvent::KeyRelease, key, Qt::NoModifier, text);
}
