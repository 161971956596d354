// Marks the main window busy while a long call on the receiver runs, and
// refuses input meanwhile: the given controls are disabled, input to the
// windows open at the start is dropped, and what was given is drained
// before the controls come back, so none of it is acted on after the call.
// A window's close request waits for the end of the scope. Windows opened
// meanwhile (a box the call shows) take input as usual. The control that
// had the keyboard focus gets it back with the controls.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

class QWidget;

class BusyScope : public QObject {
  public:
    // Within an outer scope a scope changes nothing.
    BusyScope(bool &flag, const QList<QWidget *> &controls);
    ~BusyScope() override;
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

    // A scope refuses input now: what is given is dropped as it comes.
    static bool refusingInput() { return refusing > 0; }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    bool &flag;
    const bool outer;
    static int refusing;                // outer scopes alive
    QList<QPointer<QWidget>> disabled;  // the controls this scope disabled
    QPointer<QWidget> focused;          // the one of them that had the focus
    QSet<const QWidget *> refused;      // windows open at the start
    QList<QPointer<QWidget>> closing;   // those asked to close meanwhile
};
