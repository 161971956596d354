#include "window_tick.h"

#include <QCoreApplication>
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

// Whether a timer of this object may start a library call: one of the
// program's windows or anything they own, and single-shot timers, whose
// receiver cannot be told.
bool ownedByAWindow(QObject *object) {
    if (object->inherits("QSingleShotTimer"))
        return true;
    for (QObject *o = object; o; o = o->parent())
        if (o->isWidgetType())
            return true;
    return false;
}

} // namespace

WaitTick::WaitTick() : release(new QTimer(this)) {
    instance = this;
    release->setInterval(0);
    connect(release, &QTimer::timeout, this, &WaitTick::runHeldCalls);
    vy_set_wait_tick(tick, nullptr);
}

WaitTick::~WaitTick() {
    vy_set_wait_tick(nullptr, nullptr);
    if (instance == this)
        instance = nullptr;
}

void WaitTick::turn() {
    // The worker thread's waits have no window to paint.
    if (!instance || instance->depth > 0 || QThread::currentThread() != instance->thread())
        return;
    ++instance->depth;
    qApp->installEventFilter(instance);
    // Input waits for the end of the call, unless a busy scope drops it.
    QCoreApplication::processEvents(BusyScope::refusingInput() ? QEventLoop::AllEvents
                                                               : QEventLoop::ExcludeUserInputEvents);
    qApp->removeEventFilter(instance);
    --instance->depth;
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
    instance->release->start();
}

void WaitTick::runHeldCalls() {
    if (depth > 0)
        return;
    release->stop();
    std::vector<HeldCall> calls;
    calls.swap(held);
    for (HeldCall &held_call : calls)
        if (held_call.context)
            held_call.call();
}

bool WaitTick::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::Timer:
        // Not acted on now: the timer fires again at its next interval.
        return ownedByAWindow(watched);
    case QEvent::Close:
        if (!watched->isWidgetType())
            return false;
        afterWaits(watched, [window = static_cast<QWidget *>(watched)] { window->close(); });
        event->ignore();
        return true;
    default: return false;
    }
}
