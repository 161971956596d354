// File and device menu commands.
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QUrl>

#include <vyrel/settings.h>

#include "advancedwindow.h"
#include "busy_scope.h"
#include "devicelog.h"
#include "file_prompt.h"
#include "firmware_resources.h"
#include "gui_version.h"
#include "logging.h"
#include "mainwindow.h"
#include "second_try.h"
#include "setting_write.h"
#include "vyrel_driver.h"

namespace {

// The compiler joins adjacent literals, so VYREL_FULL_VERSION and VYREL_SUPPORT_ADDRESS must
// expand to string literals.
const char *const kAboutText = "Git Version: " VYREL_FULL_VERSION "\n"
                               "Git Branch:  release\n"
                               "Based on Qt 5+ \n"
                               "\n"
                               "Written by the Vyrel developers.\n"
                               "\n"
                               "Visit the forum and the blog for tips and tricks\n"
                               "Questions or problems? Write to " VYREL_SUPPORT_ADDRESS "\n"
                               "\n"
                               "Thank you for using Vyrel.\n";

} // namespace

void MainWindow::menuAdvanced() {
    advanced->show();
}

void MainWindow::menuDeviceLog() {
    device_log->show();
}

QString MainWindow::askConfigPath(bool save) {
    const QString start = QDir::homePath() + QDir::separator() + tr("Desktop") + QDir::separator() +
                          tr("my_vyrel_config");
    return askFileName(this, save ? FilePurpose::Save : FilePurpose::Open, save ? tr("Save File") : tr("Open File"),
                       start, tr("Vyrel Config (*.vcfg)"));
}

// Shared by backup (true) and restore (false). An empty path counts as canceled and a negative
// driver result as failed; a failed restore leaves setting_doubt as it was.
void MainWindow::transferConfig(bool save) {
    if (busy)
        return;
    if (connection != 2) {
        setNotification(QStringLiteral("Please connect vyrel"));
        return;
    }
    setNotification(save ? QStringLiteral("Backup Configuration File") : QStringLiteral("Restore configuration file"));
    // A copy taken before the dialog: opened may describe another receiver by the time the user
    // answers, and stillAsked gets this copy to decide whether to go on.
    const ReceiverIdentity asked = opened;
    const QString path = askConfigPath(save);
    if (path.isEmpty()) {
        setNotification(QStringLiteral("Canceled"));
        return;
    }
    if (!stillAsked(asked))
        return;
    // The file system's encoding, so the file gets exactly the chosen name.
    const QByteArray name = QFile::encodeName(path);
    setNotification(save ? QStringLiteral("File being saved, please wait...")
                         : QStringLiteral("File being restored, please wait..."));
    // The lambda limits the busy mark to the driver call, so it is gone before the result is told
    // and before mismatch sets its own.
    const int rc = [&] {
        const BusyScope scope = markBusy();
        return save ? vy_save_config(name.constData()) : vy_load_config(name.constData());
    }();
    if (rc < 0) {
        // A backup holds only a configuration that matches its checksum:
        // said when the one read does not.
        const auto mismatch = [this] {
            const BusyScope scope = markBusy();
            // A configuration that cannot be read gives no value and counts as matching, so the
            // user gets the general message rather than a claim about the checksum.
            return !configurationMatchesChecksum().value_or(true);
        };
        // The test stops at the first false, so the configuration is read back just for a backup
        // that failed with -1 on major version 4 or later.
        if (save && rc == -1 && opened.major() >= 4 && mismatch()) {
            holdNotification(
                QStringLiteral("Could not save file: the configuration on vyrel does not match its checksum"));
            return;
        }
        setNotification(save ? QStringLiteral("Could not save file") : QStringLiteral("Could not restore file"));
        return;
    }
    // A whole image written through the handle a doubt was made on leaves
    // nothing in doubt.
    if (!save && setting_doubt && setting_doubt->open == opens)
        setting_doubt.reset();
    setNotification(save ? QStringLiteral("File saved") : QStringLiteral("File restored"));
}

void MainWindow::menuSaveConfig() {
    transferConfig(true);
}

void MainWindow::menuLoadConfig() {
    transferConfig(false);
}

// After the confirmation the order is: end any recording or erasing mode, format, then reset the
// window's side. If the mode cannot be ended, the receiver is closed and nothing is formatted.
void MainWindow::menuFormatDevice() {
    if (busy)
        return;
    if (connection != 2) {
        setNotification(QStringLiteral("Please connect vyrel"));
        return;
    }
    QMessageBox box;
    box.setText(QStringLiteral("Are you sure you want to remove all saved data?"));
    box.setInformativeText(QStringLiteral("\nThis will remove all saved remote keys\n"));
    box.setIconPixmap(QPixmap(QStringLiteral(":/images/exclamation.png")));
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    // With Cancel as the default, a stray Enter does not erase the saved keys.
    box.setDefaultButton(QMessageBox::Cancel);
    const ReceiverIdentity asked = opened;
    if (WaitTick::exec(box) != QMessageBox::Ok) {
        setNotification(QStringLiteral("Canceled"));
        return;
    }
    if (!stillAsked(asked))
        return;
    // One that cannot leave a recording or erasing is not cleared.
    if (askTwice(vy_set_normal) < 0) {
        LOG_E("could not put the receiver back to normal operation\n");
        vy_close_device();
        setNotification(QStringLiteral("Clear failed"));
        return;
    }
    setNotification(QStringLiteral("Clearing vyrel memory, please wait..."));
    const int rc = clearConfiguration();
    setNotification(rc < 0 ? QStringLiteral("Clear failed") : QStringLiteral("Clear finished"));
    // Runs after a failed clear as well, so selection, buttons and operation return to idle.
    // Coming after the result text, its own warning about a mode that would not end is the one
    // left on the line.
    stopCurrentOperation();
}

// The busy mark lasts until vy_format_config returns, and a negative result means failure. Start
// over in record_failed_exists uses it too, so telling the outcome is left to the caller.
int MainWindow::clearConfiguration() {
    const BusyScope scope = markBusy();
    return vy_format_config();
}

void MainWindow::menuUploadFirmware() {
    if (busy)
        return;
    // Without built-in images an image file is the only way to revive a
    // receiver left in its bootloader.
    const bool bootloaderToRevive = !firmwareImagesBuiltIn() && vy_fw_state() == 1;
    // Connection 2 or 1 passes, and so does a receiver in its bootloader when no images are built
    // in. With connection 0 and vy_fw_state() at 1, built-in images make bootloaderToRevive false
    // and the command is refused.
    if (connection != 2 && connection != 1 && !bootloaderToRevive) {
        setNotification(QStringLiteral("Please connect vyrel"));
        return;
    }
    setNotification(QStringLiteral("Upload firmware"));
    // For connection 2 the identity is already in opened; otherwise it is asked for now, before
    // the dialog, so that stillAsked has something to check.
    const ReceiverIdentity asked = connection == 2 ? opened : openReceiverIdentity();
    const QString path = askFileName(
        this, FilePurpose::Open, tr("Open File"),
        QDir::homePath() + QDir::separator() + tr("Desktop") + QDir::separator() + tr("vyrel"), tr("Vyrel Config (*.bin)"));
    if (path.isEmpty()) {
        setNotification(QStringLiteral("Canceled"));
        return;
    }
    if (!stillAsked(asked))
        return;
    // A refused image leaves the receiver connected as it was; an upgraded
    // one left for its bootloader and came back.
    if (DoFirmwareUpgrade(path)) {
        updateWindows(0);
        fw_connected();
    }
}

void MainWindow::menuAbout() {
    QMessageBox box;
    widenBox(box);
    box.setText(QStringLiteral("Vyrel GUI Version: v" VYREL_VERSION));
    box.setInformativeText(QString::fromUtf8(kAboutText));
    box.setIconPixmap(QPixmap(QStringLiteral(":/images/logo-small.png")));
    WaitTick::exec(box);
}

void MainWindow::menuSupport() {
    QDesktopServices::openUrl(QUrl(QStringLiteral(VYREL_SUPPORT_URL), QUrl::TolerantMode));
}
