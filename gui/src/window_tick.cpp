#include "window_tick.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include "busy_scope.h"
#include "vyrel_driver.h"

namespace {

WaitTick *instance = nullptr;

void tick(void *) {
    WaitTick::turn();
}

bool onGuiThread() {
    return instance && QThread::currentThread() == instance->thread();
}

} // namespace

WaitTick::WaitTick()
    : release(new QTimer(this)),
      windowManagerClose(std::make_unique<WindowManagerClose>([this](QWidget *window) { return holdClose(window); })) {
    instance = this;
    release->setInterval(0);
    release->setSingleShot(true);
    connect(release, &QTimer::timeout, this, &WaitTick::runHeldCalls);
    vy_set_wait_tick(tick, nullptr);
}

WaitTick::~WaitTick() {
    vy_set_wait_tick(nullptr, nullptr);
    if (instance == this)
        instance = nullptr;
}

WaitTick::Nested::Nested(QDialog *box) {
    if (instance->depth++ == 0)
        qApp->installEventFilter(instance);
    instance->shown.push_back(box);
}

WaitTick::Nested::~Nested() {
    instance->shown.pop_back();
    if (--instance->depth > 0)
        return;
    qApp->removeEventFilter(instance);
    if (!instance->held.empty())
        instance->release->start();
}

void WaitTick::turn() {
    // The worker thread's waits have no window to paint.
    if (!onGuiThread() || instance->depth > 0)
        return;
    const Nested nested(nullptr);
    // Input waits for the end of the handler, unless a busy scope drops it.
    QCoreApplication::processEvents(BusyScope::refusingInput() ? QEventLoop::AllEvents
                                                               : QEventLoop::ExcludeUserInputEvents);
}

int WaitTick::exec(QDialog &box) {
    if (!onGuiThread())
        return box.exec();
    const Nested nested(&box);
    return box.exec();
}

bool WaitTick::waiting() {
    return instance && instance->depth > 0;
}

void WaitTick::afterWaits(QObject *context, std::function<void()> call) {
    if (!waiting()) {
        call();
        return;
    }
    instance->held.push_back({context, std::move(call)});
}

void WaitTick::runHeldCalls() {
    if (depth > 0)
        return;
    std::vector<HeldCall> calls;
    calls.swap(held);
    for (HeldCall &held_call : calls)
        if (held_call.context)
            held_call.call();
}

bool WaitTick::inShownBox(const QObject *object) const {
    for (const QObject *o = object; o; o = o->parent())
        for (const QPointer<QDialog> &box : shown)
            if (box && o == box)
                return true;
    return false;
}

// Timers of the program's windows and of what they own wait; so do
// single-shot timers, whose receiver cannot be told, unless a box is shown
// (its own may need them). A box's own timers run.
bool WaitTick::heldTimer(QObject *object) const {
    if (object->inherits("QSingleShotTimer"))
        return !shown.back();
    if (inShownBox(object))
        return false;
    for (QObject *o = object; o; o = o->parent())
        if (o->isWidgetType())
            return true;
    return false;
}

bool WaitTick::holdClose(QWidget *window) {
    if (depth == 0 || inShownBox(window))
        return false;
    afterWaits(window, [window] { window->close(); });
    return true;
}

bool WaitTick::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::Timer:
        // Not acted on now: the timer fires again at its next interval.
        return heldTimer(watched);
    case QEvent::Close:
        if (!watched->isWidgetType() || !holdClose(static_cast<QWidget *>(watched)))
            return false;
        event->ignore();
        return true;
    default: return false;
    }
}
