// The update check and closing the main window.
#include <QCloseEvent>
#include <QMessageBox>
#include <QTimer>

#include "logging.h"
#include "mainwindow.h"
#include "vyrel_driver.h"

int can_shutdown() {
    return 1;
}

void shutdown_request() {
    emit App->softwareUpdateQuit();
}

void MainWindow::checkForUpdates() {
    QMessageBox box(this);
    box.setText(QStringLiteral("Linux unsupported at the moment. Use distro package manager"));
    box.setStandardButtons(QMessageBox::Ok);
    box.setIconPixmap(QPixmap(QStringLiteral(":/images/exclamation.png")));
    box.exec();
}

void MainWindow::pre_close() {
    LOG_V("stopping all services and closing open devices\n");
    stopCurrentOperation();
    status_timer->stop();
    vy_set_normal();
    vy_close_device();
}

void MainWindow::closeEvent(QCloseEvent *event) {
    pre_close();
    event->accept();
    LOG_D("---------END OF MAIN----------\n");
}
