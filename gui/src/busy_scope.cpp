#include "busy_scope.h"

#include "window_tick.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace {

bool isUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove: return true;
    default: return false;
    }
}

// The window an input event is for: a widget's, or that of the widget
// owning an action (a shortcut's receiver).
const QWidget *windowOf(QObject *receiver) {
    for (QObject *o = receiver; o; o = o->parent())
        if (o->isWidgetType())
            return static_cast<QWidget *>(o)->window();
    return nullptr;
}

} // namespace

int BusyScope::refusing = 0;

BusyScope::BusyScope(bool &flag, const QList<QWidget *> &controls) : flag(flag), outer(!flag) {
    if (!outer)
        return;
    ++refusing;
    flag = true;
    for (QWidget *top : QApplication::topLevelWidgets())
        refused.insert(top);
    for (QWidget *control : controls) {
        if (!control->isEnabled())
            continue;
        // Disabling takes the focus away from it.
        QWidget *focus = control->window()->focusWidget();
        if (focus && (focus == control || control->isAncestorOf(focus)))
            focused = focus;
        control->setEnabled(false);
        disabled << control;
    }
    qApp->installEventFilter(this);
}

BusyScope::~BusyScope() {
    if (!outer)
        return;
    // Input given during the last blocking stretch arrives now and is
    // dropped; the windows' timers wait, so no poll runs inside the caller.
    WaitTick::turn();
    qApp->removeEventFilter(this);
    for (const QPointer<QWidget> &control : disabled)
        if (control)
            control->setEnabled(true);
    if (focused && focused->isEnabled())
        focused->setFocus(Qt::OtherFocusReason);
    flag = false;
    --refusing;
    for (const QPointer<QWidget> &window : closing)
        if (window)
            QMetaObject::invokeMethod(window, "close", Qt::QueuedConnection);
}

bool BusyScope::eventFilter(QObject *watched, QEvent *event) {
    auto *window = watched->isWidgetType() ? static_cast<QWidget *>(watched) : nullptr;
    if (event->type() == QEvent::Close && refused.contains(window)) {
        if (!closing.contains(window))
            closing << window;
        event->ignore();
        return true;
    }
    return isUserInput(event->type()) && refused.contains(windowOf(watched));
}
