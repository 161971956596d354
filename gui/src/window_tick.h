// Keeps the program painting while the library waits on the receiver, in
// whichever call the wait sits: the library calls the tick at least every
// 250 ms of a reply wait, drain or sleep. A tick never acts on user input
// (it stays queued, or a busy scope drops it as it comes) and
// never starts a library call inside the one that waits: the timers of the
// program's windows, close requests and calls made through afterWaits are
// held back until the call is over.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QTimer;

class WaitTick : public QObject {
  public:
    // Sets the library's tick for the whole program; the destructor ends it.
    WaitTick();
    ~WaitTick() override;
    WaitTick(const WaitTick &) = delete;
    WaitTick &operator=(const WaitTick &) = delete;

    // Paints and lets timers run, as a tick does. The upgrade's progress
    // turns the same way. Only the GUI thread turns.
    static void turn();
    // A library call waits on the receiver now (a turn is running).
    static bool waiting();
    // Runs `call` now, or once the library call that waits is over; nothing
    // when `context` is gone by then.
    static void afterWaits(QObject *context, std::function<void()> call);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void runHeldCalls();

    struct HeldCall {
        QPointer<QObject> context;
        std::function<void()> call;
    };
    std::vector<HeldCall> held;
    QTimer *release; // runs the held calls once no call waits
    int depth = 0;
};
