// Settings written from the advanced and device-log windows: busy while
// they wait. A write whose earlier value could not be written back either
// is kept as a doubt, acted on only on evidence read from a receiver:
// - Firmware 4.x: the configuration read whole. A checksum that does not
//   match shows a half-made write, and the earlier value is written back.
//   One that matches needs nothing: on the handle the write was made on
//   that ends the doubt; a receiver opened since, even of the same model,
//   version and SKU, may be another one and is left as it is. An SKU not
//   known matches none.
// - Firmware up to 3.x, without a checksum: the earlier value is written
//   back only through the handle the write was made on; a reopen ends the
//   doubt, the window showing the fields as the receiver holds them.
// A check or a repair that fails is tried again a few times, then given up
// and said.
#include <QLabel>

#include "busy_scope.h"
#include "logging.h"
#include "mainwindow.h"
#include "timelib.h"
#include "ui_mainwindow.h"

namespace {

// A check or repair that failed is tried again after this long, not on
// every poll, and this many failures end the doubt.
constexpr uint64_t kRetryUs = 2000000;
constexpr int kMaxFailures = 3;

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

bool MainWindow::settingsInDoubt(std::function<int()> repair, std::function<void()> show) {
    if (opened.major() >= 4) {
        const BusyScope scope = markBusy();
        if (configurationMatchesChecksum().value_or(false)) {
            LOG_I("the settings match their checksum: nothing is in doubt\n");
            show();
            return false;
        }
        receiverSku();
    }
    setting_doubt = SettingDoubt{opened, opens, std::move(repair), std::move(show)};
    repair_after_us = 0;
    holdNotification(QString::fromLatin1(kSettingsInDoubt));
    return true;
}

void MainWindow::settleSettings() {
    if (!setting_doubt || time_now_us() < repair_after_us)
        return;
    SettingDoubt &doubt = *setting_doubt;
    const bool sameOpen = doubt.open == opens;
    const bool fw4 = doubt.receiver.major() >= 4;
    if (!sameOpen) {
        // Only a 4.x receiver whose SKU is known can be told apart after a reopen.
        if (!fw4 || !doubt.receiver.sku) {
            LOG_I("the receiver the settings were in doubt on was reopened: nothing is put back\n");
            setting_doubt.reset();
            holdNotification(QStringLiteral("vyrel was reconnected: its settings were not put back"));
            return;
        }
        if (doubt.left_open == opens)
            return;
        const std::optional<QString> &sku = receiverSku();
        // The same model, version and SKU, each known.
        const bool sameKind = sku && !opened.version.isEmpty() && !doubt.receiver.version.isEmpty() &&
                              !doubt.receiver.unknown() && opened.matches(doubt.receiver);
        if (!sameKind) {
            doubt.left_open = opens;
            return;
        }
    }
    const BusyScope scope = markBusy();
    const auto failed = [this](const char *what) {
        if (++setting_doubt->failures < kMaxFailures) {
            LOG_E("the settings are still in doubt: %s\n", what);
            repair_after_us = time_now_us() + kRetryUs;
            return;
        }
        LOG_E("the settings are given up: %s\n", what);
        setting_doubt.reset();
        holdNotification(QStringLiteral("Could not put the settings on vyrel back as they were"));
    };
    if (fw4) {
        const std::optional<bool> matches = configurationMatchesChecksum();
        if (!matches) {
            failed("the configuration could not be read");
            return;
        }
        if (*matches) {
            if (!sameOpen) {
                // Perhaps another receiver of that kind: left as it is.
                LOG_I("the settings of the receiver reopened match their checksum: left as they are\n");
                doubt.left_open = opens;
                return;
            }
            const std::function<void()> show = doubt.show;
            setting_doubt.reset();
            show();
            holdNotification(QStringLiteral("The settings on vyrel match their checksum: nothing was put back"));
            return;
        }
    }
    if (doubt.repair() < 0) {
        failed("the earlier value could not be written back");
        return;
    }
    const std::function<void()> show = doubt.show;
    setting_doubt.reset();
    show();
    holdNotification(QStringLiteral("The settings on vyrel are put back as they were"));
}
