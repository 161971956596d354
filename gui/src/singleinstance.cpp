/*
 * Builds the lock's path and takes the lock on demand; constructing the application does not lock
 * anything.
 */
#include "singleinstance.h"

#include <QStandardPaths>

namespace {

QString lockPath(const QString &id) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    return folder + QStringLiteral("/") + id + QStringLiteral(".lock");
}

} // namespace

SingleInstanceApplication::SingleInstanceApplication(int &argc, char **argv, const QString &id)
    : QApplication(argc, argv), lock(lockPath(id)) {}

// The first successful call takes the lock and keeps it, so later calls answer false. tryLock(0)
// does not wait.
bool SingleInstanceApplication::isRunning() {
    return !(lock.isLocked() || lock.tryLock(0));
}

void SingleInstanceApplication::setActivationWindow(QWidget *window) {
    activation_window = window;
}
