// The application object with a single-instance guard: a per-user lock
// file; the lock of an instance that crashed is broken.
#pragma once

#include <QApplication>
#include <QLockFile>
#include <QPointer>
#include <QWidget>

class SingleInstanceApplication : public QApplication {
  public:
    // `id` names the lock file in the user's runtime folder.
    SingleInstanceApplication(int &argc, char **argv, const QString &id);

    // True when another instance holds the lock.
    bool isRunning();
    // The window of this instance. Nothing is sent between instances, so
    // it is only kept.
    void setActivationWindow(QWidget *window);
    QWidget *activationWindow() const { return activation_window; }

  private:
    QLockFile lock;
    QPointer<QWidget> activation_window;
};
