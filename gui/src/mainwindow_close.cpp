// The update check and closing the main window.
#include <QCloseEvent>
#include <QMessageBox>
#include <QTimer>

#include "advancedwindow.h"
#include "devicelog.h"
#include "logging.h"
#include "mainwindow.h"
#include "update_checker_win.h"
#include "vyrel_driver.h"

int can_shutdown() {
    return 1;
}

void shutdown_request() {
    emit App->softwareUpdateQuit();
}

void MainWindow::checkForUpdates() {
#ifdef Q_OS_WIN
    checkForUpdatesWithUi();
#else
    QMessageBox box(this);
    box.setText(QStringLiteral("Linux unsupported at the moment. Use distro package manager"));
    box.setStandardButtons(QMessageBox::Ok);
    box.setIconPixmap(QPixmap(QStringLiteral(":/images/exclamation.png")));
    WaitTick::exec(box);
#endif
}

void MainWindow::pre_close() {
    LOG_V("stopping all services and closing open devices\n");
    endInterruptWait();
    stopCurrentOperation();
    status_timer->stop();
    // The window is going: a receiver left in a mode can only be logged.
    if (vy_set_normal() < 0 && vy_fw_state() == 2)
        LOG_E("could not put the receiver back to normal operation\n");
    vy_close_device();
}

void MainWindow::closeEvent(QCloseEvent *event) {
    // While an upload runs the busy scope holds the close back until its
    // end: closing then would free the receiver under it.
    pre_close();
    advanced->close();
    device_log->close();
    event->accept();
#ifdef Q_OS_WIN
    cleanupWinSparkle();
#endif
    LOG_D("---------END OF MAIN----------\n");
}
