// File and device menu commands.
#include "advancedwindow.h"
#include "devicelog.h"
#include "mainwindow.h"

void MainWindow::menuAdvanced() {
    advanced->show();
}

void MainWindow::menuDeviceLog() {
    device_log->show();
}
