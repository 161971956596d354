// Keeps the program painting while the library waits on the receiver, in
// whichever call the wait sits: the library calls the tick at least every
// 100 ms of a reply wait, drain or sleep.
//
// Every nested turn of the event loop in the program goes through here: the
// tick's, a handler's own repaint (turn) and a modal box shown from a
// handler (exec). One rule holds for all of them: no other handler of the
// program starts inside the one that turns. The timers of the program's
// windows (status poll, device log poll, sequence, animation) wait, close
// requests (the window manager's included) and calls made through afterWaits
// are held back until the turn is over, and user input stays queued (a busy scope drops it as it comes); a
// box shown takes its own input and runs its own timers.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

#include "window_manager_close.h"

class QDialog;
class QTimer;

class WaitTick : public QObject {
  public:
    // Sets the library's tick for the whole program; the destructor ends it.
    WaitTick();
    ~WaitTick() override;
    WaitTick(const WaitTick &) = delete;
    WaitTick &operator=(const WaitTick &) = delete;

    // Paints, as a tick does. The upgrade's progress and the status line
    // turn the same way. Only the GUI thread turns; a turn inside another
    // does nothing.
    static void turn();
    // Shows `box` modally, as QDialog::exec does, under the same rule.
    static int exec(QDialog &box);
    // A nested turn runs now (a library call waits, or a box is shown).
    static bool waiting();
    // Runs `call` now, or once the nested turns are over; nothing when
    // `context` is gone by then.
    static void afterWaits(QObject *context, std::function<void()> call);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    // One nested turn, from its construction to its end; `box` is the box
    // it shows, or none.
    class Nested {
      public:
        explicit Nested(QDialog *box);
        ~Nested();
        Nested(const Nested &) = delete;
        Nested &operator=(const Nested &) = delete;
    };
    // Whether the object belongs to a box a turn shows.
    bool inShownBox(const QObject *object) const;
    // Holds the close of `window` until the turns are over; false outside
    // them and for a box a turn shows.
    bool holdClose(QWidget *window);
    bool heldTimer(QObject *object) const;
    void runHeldCalls();

    struct HeldCall {
        QPointer<QObject> context;
        std::function<void()> call;
    };
    std::vector<HeldCall> held;
    std::vector<QPointer<QDialog>> shown; // boxes of the turns, innermost last
    QTimer *release; // runs the held calls once the turns are over
    int depth = 0;
    std::unique_ptr<WindowManagerClose> windowManagerClose;
};
