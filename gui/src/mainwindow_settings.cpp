// Settings written from the advanced and device-log windows: busy while
// they wait, and a write that left the receiver's settings in doubt put
// right at the next exchange with that receiver.
#include <QLabel>

#include "busy_scope.h"
#include "logging.h"
#include "mainwindow.h"
#include "timelib.h"
#include "ui_mainwindow.h"

namespace {

// A repair that failed is tried again after this long, not on every poll.
constexpr uint64_t kRepairRetryUs = 2000000;

} // namespace

int MainWindow::writeBusy(const std::function<int()> &write) {
    const QString before = ui->Notification->text();
    const bool held = notification_held;
    const BusyScope scope = markBusy();
    setNotification(QStringLiteral("Changing the setting on vyrel, please wait..."));
    const int rc = write();
    setNotification(before);
    notification_held = held;
    return rc;
}

void MainWindow::settingsInDoubt(std::function<int()> repair, std::function<void()> show) {
    setting_doubt = SettingDoubt{opened, std::move(repair), std::move(show)};
    repair_after_us = 0;
    holdNotification(QString::fromLatin1(kSettingsInDoubt));
}

bool MainWindow::settingsSettled() {
    if (!setting_doubt || !opened.matches(setting_doubt->receiver))
        return true;
    if (time_now_us() < repair_after_us)
        return false;
    const BusyScope scope = markBusy();
    if (setting_doubt->repair() < 0) {
        LOG_E("the settings are still in doubt\n");
        repair_after_us = time_now_us() + kRepairRetryUs;
        return false;
    }
    const std::function<void()> show = setting_doubt->show;
    setting_doubt.reset();
    show();
    setNotification(QStringLiteral("The settings on vyrel are put back as they were"));
    return true;
}
