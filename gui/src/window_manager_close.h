// A close the X11 window manager asks for while a nested turn runs. Qt
// counts it as user input: a turn that leaves input queued keeps it, and a
// box shown next drops it for every window the box blocks. The filter takes
// it as it comes and hands the window to `hold` instead.
#pragma once

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>

class QWidget;

// The X11 atom named `name` on the program's connection; 0 off X11.
uint32_t x11Atom(const char *name);

class WindowManagerClose : public QAbstractNativeEventFilter {
  public:
    // `hold` says whether it took the close of the window; installed only on
    // the X11 platform.
    explicit WindowManagerClose(std::function<bool(QWidget *)> hold);
    ~WindowManagerClose() override;
    WindowManagerClose(const WindowManagerClose &) = delete;
    WindowManagerClose &operator=(const WindowManagerClose &) = delete;

    bool nativeEventFilter(const QByteArray &eventType, void *message, long *result) override;

  private:
    std::function<bool(QWidget *)> hold;
    uint32_t protocols = 0;
    uint32_t deleteWindow = 0;
    bool installed = false;
};
