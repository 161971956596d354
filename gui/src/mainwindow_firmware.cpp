// The firmware check of a connected receiver and the upgrades: from the
// built-in images and from an image file.
#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QTimer>

#include <cstring>
#include <vector>

#include <vyrel/settings.h>

#include "advancedwindow.h"
#include "busy_scope.h"
#include "devicelog.h"
#include "firmware_resources.h"
#include "logging.h"
#include "mainwindow.h"
#include "printable.h"
#include "scrolled_text.h"
#include "wait_tick.h"
#include "ui_mainwindow.h"
#include "version_history.h"
#include "vyrel_driver.h"

namespace {

// Receivers with firmware 4.x or later are offered the built-in upgrade
// only with one of these application names.
const char *const kOfferSkus[] = {"Vyrel 2.0 [frint1]", "Vyrel 2.0 [pemby]", "Vyrel 2.0 [marl1]",
                                  "Vyrel 2.0 [ossel]"};

bool offeredSku(const std::optional<QString> &sku) {
    if (!sku)
        return false;
    for (const char *known : kOfferSkus)
        if (*sku == QLatin1String(known))
            return true;
    return false;
}

// Built-in image of a generation-3 bootloader 3.3, by the receiver's SKU.
struct SkuImage {
    const char *sku;
    const char *image;
};
const SkuImage kSkuImages[] = {
    {"Vyrel 2.0 [frint]", ":/firmware/frint.release.bin"},
    {"Vyrel 2.0 [pemby]", ":/firmware/pemby.release.bin"},
    {"Vyrel 2.0 [marl1]", ":/firmware/marl1.release.bin"},
};

const QString kUnsupportedFirmware = QStringLiteral("Error: Unsupported firmware version");
const QString kInvalidFile = QStringLiteral("Invalid firmware file");
const QString kNoImages = QStringLiteral("This build carries no firmware images");
const QString kUpgradeFailed = QStringLiteral("Could not upgrade firmware. Contact support");
const QString kBootloaderLater = QStringLiteral("Bootloader detected, restart Vyrel GUI to finish the upgrade");

QString versionText(const semver_t &v) {
    return QStringLiteral("%1.%2.%3").arg(v.major).arg(v.minor).arg(v.patch);
}

} // namespace

const QString MainWindow::kHeaderUnreadable = QStringLiteral("Could not read the device header");

void update_progress_bar(int percent, void *ui) {
    static_cast<Ui::MainWindow *>(ui)->progressBar->setValue(percent);
    // The library's waits call back too: show whether the receiver is there.
    if (App)
        App->showReceiverDuringUpgrade();
    // Paint, as every wait does; the upgrade's busy scope drops the input
    // given meanwhile.
    WaitTick::turn();
}

void MainWindow::widenBox(QMessageBox &box) {
    auto *spacer = new QSpacerItem(350, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
    auto *grid = static_cast<QGridLayout *>(box.layout());
    grid->addItem(spacer, grid->rowCount(), 0, 1, grid->columnCount());
}

bool MainWindow::GetEmbeddedFirmwareVersion(char *buffer) {
    LOG_V("getting embedded firmware version\n");
    QString name;
    // The generation, from the version the connection read when it did.
    const bool legacy =
        opened.version.isEmpty() ? vy_version() < 4 : opened.major() < 4;
    if (legacy) {
        LOG_D("using legacy image version string\n");
        name = QStringLiteral(":/firmware/version_v1.txt");
    } else {
        LOG_D("using new version string\n");
        name = QStringLiteral(":/firmware/version.txt");
    }
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        LOG_E("could not open embedded file\n");
        return false;
    }
    const qint64 got = file.readLine(buffer, 7);
    if (got <= 0) {
        LOG_E("reading embedded file failed\n");
        return false;
    }
    if (buffer[got - 1] == '\r' || buffer[got - 1] == '\n') {
        buffer[got - 1] = '\0';
        LOG_D("removing carriage return\n");
    }
    return true;
}

bool MainWindow::get_semver(semver_t *v) {
    int parts[3];
    int (*const readers[3])() = {vy_major_version, vy_minor_version, vy_patch_version};
    for (int i = 0; i < 3; ++i) {
        parts[i] = readers[i]();
        if (parts[i] < 0) {
            LOG_E("can't get major version\n");
            return false;
        }
    }
    v->major = parts[0];
    v->minor = parts[1];
    v->patch = parts[2];
    return true;
}

QString &MainWindow::fw_release_notes(const char *version) {
    release_notes.clear();
    list_head *list = vy_get_ver_hist(version);
    if (!list) {
        release_notes += QStringLiteral("Bug Fixes\n");
        LOG_E("could not get version history\n");
        return release_notes;
    }
    for (list_head *n = list->next; n != list; n = n->next)
        release_notes += QString::fromUtf8(ver_hist_entry(n)->s);
    return release_notes;
}

void MainWindow::refuseFirmware(const semver_t &device, const semver_t &embedded) {
    QMessageBox box;
    box.setText(QStringLiteral("Firmware Version Unsupported"));
    box.setStandardButtons(QMessageBox::Close | QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Close);
    box.setIconPixmap(QPixmap(QStringLiteral(":/images/exclamation.png")));
    box.setInformativeText(QStringLiteral("You have a newer firmware version than this software supports\n\nPlease "
                                          "check the website for a newer version of this software.\n\n\nv") +
                           versionText(device) + QStringLiteral("  Currently on Device\nv") + versionText(embedded) +
                           QStringLiteral("  GUI Supported Version\n\n\n"));
    if (WaitTick::exec(box) == QMessageBox::Ok) {
        holdNotification(kUnsupportedFirmware);
        return;
    }
    pre_close();
    QCoreApplication::quit();
}

bool MainWindow::CheckFirmwareVersion() {
    LOG_V("checking firmware version\n");
    char embver[100] = {0};

    if (first_boot && vy_fw_state() == 1) {
        LOG_D("bootloader detected on first boot, forcing upgrade");
        return do_embedded_upgrade();
    }
    semver_t device{};
    if (!get_semver(&device)) {
        LOG_E("couldn'tget version\n");
        return false;
    }
    opened.version = versionText(device);
    if (!GetEmbeddedFirmwareVersion(embver)) {
        LOG_E("could not get the embedded version\n");
        return false;
    }
    LOG_I("string from embver: %s\n", embver);
    semver_t embedded{};
    if (semver_parse(embver, &embedded) < 0) {
        semver_free(&embedded);
        LOG_E("semver parse failed\n");
        return false;
    }
    semver_free(&embedded);
    const semver_t &guard = version_guard;
    LOG_I("hw version:  %d.%d.%d\n", device.major, device.minor, device.patch);
    LOG_I("emb version: %d.%d.%d\n", embedded.major, embedded.minor, embedded.patch);
    LOG_I("guarded ver: %d.%d.%d\n", guard.major, guard.minor, guard.patch);

    switch (semver_compare_version(device, embedded)) {
    case 0: LOG_I("embedded version matches device version\n"); return true;
    case 1:
        if (device.major < guard.major) {
            LOG_I("allowable version, within guard\n");
            return true;
        }
        if (device.major == guard.major && device.minor <= guard.minor) {
            LOG_I("dev version <= guard okay\n");
            return true;
        }
        LOG_I("did not pass version guard check\n");
        if ((embedded.major < device.major || embedded.minor < device.minor) && !sudo_mode) {
            LOG_E("device is too new\n");
            too_new_attached = true;
            holdNotTaken(opened, kUnsupportedFirmware);
            if (first_boot) {
                first_boot = false;
                refuseFirmware(device, embedded);
            } else {
                holdNotification(kUnsupportedFirmware);
            }
            return false;
        }
        if (embedded.patch < device.patch)
            LOG_I("device patch is newer than embedded version, okay\n");
        return true;
    case -1: {
        if (device.major <= 2) {
            LOG_D("not going to upgrade\n");
            first_boot = false;
            return true;
        }
        if (!first_boot)
            return true;
        if (!firmwareImagesBuiltIn()) {
            LOG_D("not going to upgrade, no firmware images\n");
            first_boot = false;
            return true;
        }
        const std::optional<QString> &sku = receiverSku();
        if (device.major > 3 && !offeredSku(sku)) {
            LOG_D("not going to upgrade, unsupported sku %s\n",
                  printable(sku ? sku->toUtf8().constData() : "(null)").c_str());
            first_boot = false;
            return true;
        }
        fw_release_notes(embver);
        first_boot = false;
        QMessageBox box;
        box.setText(QStringLiteral("Firmware Upgrade Available"));
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::No);
        box.setIconPixmap(QPixmap(QStringLiteral(":/images/exclamation.png")));
        box.setInformativeText(QStringLiteral("\nDo you want to upgrade?\n\nv") + versionText(device) +
                               QStringLiteral(" --> v") + QString::fromLatin1(embver) + QStringLiteral("\n") +
                               release_notes);
        scrollInformativeText(box);
        const ReceiverIdentity asked = opened;
        if (WaitTick::exec(box) == QMessageBox::Yes)
            return stillAsked(asked) && do_embedded_upgrade();
        holdNotification(QStringLiteral("Canceled"));
        return false;
    }
    default: LOG_E("unknown semver comparison result\n"); return true;
    }
}

void MainWindow::holdNotTaken(const ReceiverIdentity &receiver, const QString &notice) {
    not_taken = receiver;
    not_taken_notice = notice;
}

bool MainWindow::notTakenStillAttached() {
    if (!not_taken)
        return false;
    // Its version still answers through the handle left open.
    const ReceiverIdentity attached = openReceiverIdentity();
    if (attached.version.isEmpty() || attached.state != not_taken->state ||
        attached.version != not_taken->version || attached.product != not_taken->product) {
        not_taken.reset();
        return false;
    }
    holdNotification(not_taken_notice);
    return true;
}

ReceiverIdentity MainWindow::upgradeOrigin() {
    if (opened.state != 2)
        return ReceiverIdentity{};
    receiverSku();
    return opened;
}

void MainWindow::force_update() {
    if (busy)
        return;
    // Nothing to offer: say so before asking.
    if (!firmwareImagesBuiltIn()) {
        LOG_E("this build carries no firmware images\n");
        holdNotification(kNoImages);
        return;
    }
    // The version the connection read; a receiver whose version was never
    // read is not one to upgrade.
    if (connection != 2 || opened.version.isEmpty()) {
        setNotification(QStringLiteral("Please connect vyrel"));
        return;
    }
    QMessageBox box;
    char embver[100] = {0};
    if (!GetEmbeddedFirmwareVersion(embver)) {
        LOG_E("could not get the embedded version\n");
        return;
    }
    widenBox(box);
    LOG_V("force update slot\n");
    box.setText(QStringLiteral("Firmware Upgrade"));
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
    box.setInformativeText(QStringLiteral("Upgrading to latest firmware?\n\nYour firmware version is: ") +
                           opened.version + QStringLiteral("\nThe latest firmware version is: ") + QString::fromLatin1(embver) +
                           QStringLiteral("\n\nThis will force a firmware update with the latest stable firmware "
                                          "release. You may have to re-learn your keys, do you want to continue?\n"));
    box.setIconPixmap(QPixmap(QStringLiteral(":/images/exclamation.png")));
    const ReceiverIdentity asked = opened;
    if (WaitTick::exec(box) != QMessageBox::Yes) {
        setNotification(QStringLiteral("Canceled"));
        return;
    }
    if (!stillAsked(asked))
        return;
    advanced->close();
    status_timer->stop();
    if (do_embedded_upgrade())
        fw_connected();
    else if (vy_fw_state() != 2) // one that never left its firmware stays connected
        device_disconnected();
    status_timer->start();
}

void MainWindow::holdBootloaderNotice() {
    // Only a new start upgrades a bootloader found now, and only a build
    // that carries images.
    const QString notice = firmwareImagesBuiltIn() ? kBootloaderLater : kNoImages;
    holdNotification(notice);
    holdNotTaken(openReceiverIdentity(), notice);
}

bool MainWindow::do_embedded_upgrade() {
    status_timer->stop();
    LOG_V("doing embedded upgrade\n");
    LOG_D("trying upgrade\n");
    if (!firmwareImagesBuiltIn()) {
        // Flashing anything else would ruin a real receiver.
        LOG_E("this build carries no firmware images\n");
        holdNotification(kNoImages);
        status_timer->start();
        return false;
    }
    const BusyScope scope = markBusy();
    setNotification(QStringLiteral("Firmware being upgraded, please wait..."));
    // Its SKU may take a while to read: busy meanwhile.
    upgrade_origin = upgradeOrigin();
    upgrade_image.reset();
    endInterruptWait();
    // The receiver leaves for its bootloader.
    updateWindows(0);

    bool result = false;
    const int dfu = vy_device_set_dfu();
    if (dfu < 0)
        LOG_E("could not switch to the bootloader\n");
    if (dfu != 1) {
        LOG_D("device was not in bootloader, closing\n");
        vy_close_device();
        // One that never left is found at once, shown as it was. Else the
        // wait paints and shows the receiver's comings and goings.
        if (vy_open_device(VYREL_USB_VID, VYREL_MFR_APP) < 0 &&
            vy_wait_for_device_progress(VYREL_USB_VID, VYREL_MFR_APP, kDeviceWaitSeconds, ui,
                                        update_progress_bar) < 0)
            LOG_E("bootloader did not come back\n");
    }
    // Still (or again) in its firmware: the upgrade never started. Shown
    // connected as it is; the poll takes it anew, as the receiver found now.
    if (vy_fw_state() == 2) {
        LOG_E("the receiver did not leave its firmware\n");
        showReceiverDuringUpgrade();
        device_present = false;
        connection = 0;
        holdNotification(QStringLiteral("Could not start the firmware upgrade"));
        status_timer->start();
        return false;
    }
    semver_t boot{};
    if (!get_semver(&boot)) {
        LOG_E("couldn'tget version\n");
        // Gone, or no version to choose an image by: the upgrade failed.
        holdNotification(kUpgradeFailed);
        holdThroughReturn();
        return false;
    }
    display_fw_version();

    QString image;
    if (boot.major <= 1) {
        LOG_D("using legacy image\n");
        image = QStringLiteral(":/firmware/vyrel.bl.1.4.bin");
    } else if (boot.major == 2) {
        LOG_D("gen1\n");
        image = QStringLiteral(":/firmware/vyrel.bl.2.0.bin");
    } else if (boot.major == 3 && (boot.minor == 1 || boot.minor == 2)) {
        LOG_D("gen2\n");
        image = boot.minor == 1 ? QStringLiteral(":/firmware/stage2.ossel.release.bin")
                                : QStringLiteral(":/firmware/ossel.release.bin");
        LOG_D("location: %s\n", qPrintable(image));
    } else if (boot.major == 3 && boot.minor == 3) {
        const char *sku = vy_get_sku();
        LOG_D("gen2\n");
        LOG_D("sku: %s\n", printable(sku ? sku : "(null)").c_str());
        for (const SkuImage &entry : kSkuImages)
            if (sku && std::strcmp(sku, entry.sku) == 0)
                image = QString::fromLatin1(entry.image);
        if (!image.isEmpty()) {
            LOG_D("location: %s\n", qPrintable(image));
        } else {
            const std::optional<QString> read = skuText(sku);
            QMessageBox box;
            box.setText(read ? QStringLiteral("Firmware SKU Unsupported: ") + *read : kHeaderUnreadable);
            box.setInformativeText(QStringLiteral("\nPlease contact support\n"));
            box.setStandardButtons(QMessageBox::Ok);
            box.setIconPixmap(QPixmap(QStringLiteral(":/images/exclamation.png")));
            // One that stays in its bootloader the poll shows as such.
            if (vy_leave_bootloader() < 0)
                LOG_E("could not leave the bootloader\n");
            // What restarts is the application the header names, if it could be read.
            upgrade_image = ReceiverIdentity{2, -1, QString(), read};
            device_disconnected();
            WaitTick::exec(box);
            // The receiver restarts its firmware: the refusal stays.
            holdNotification(box.text());
            holdThroughReturn();
        }
    } else {
        LOG_E("bootloader unsupported\n");
        // Back to the firmware it had, which the poll takes again; one that
        // stays in its bootloader the poll shows as such.
        if (vy_leave_bootloader() < 0)
            LOG_E("could not leave the bootloader\n");
        device_disconnected();
        holdNotification(QStringLiteral("Bootloader unsupported: the firmware was not upgraded"));
        holdThroughReturn();
    }
    if (!image.isEmpty())
        result = DoFirmwareUpgrade(image);
    status_timer->start();
    LOG_I("done with upgrade\n");
    return result;
}

bool MainWindow::DoFirmwareUpgrade(const QString &path) {
    // Within the built-in upgrade the origin is known already.
    const bool fromFile = !busy;
    const BusyScope scope = markBusy();
    status_timer->stop();
    ui->progressBar->setValue(0);
    ui->progressBar->setRange(0, 100);
    ui->progressBar->reset();
    ui->progressBar->show();
    ui->progressBar->setTextVisible(false);
    // Its SKU may take a while to read: busy, with the bar shown.
    if (fromFile)
        upgrade_origin = upgradeOrigin();
    // The upgrade takes the receiver, whatever polls held about it.
    not_taken.reset();
    time_wait_ms(100);

    const auto giveUp = [this] {
        holdNotification(kInvalidFile);
        ui->progressBar->hide();
        status_timer->start();
        return false;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        LOG_E("file error open\n");
        return giveUp();
    }
    const qint64 size = file.size();
    // An image is tens of KiB; a huge file is not one.
    if (size <= 0 || size > kMaxImageBytes) {
        LOG_E("invalid file size\n");
        return giveUp();
    }
    LOG_D("coping file to buffer\n");
    std::vector<unsigned char> buffer(static_cast<size_t>(size));
    const qint64 got = file.read(reinterpret_cast<char *>(buffer.data()), size);
    file.close();
    if (got != size) {
        LOG_E("file error open\n");
        return giveUp();
    }
    upgrade_image = imageIdentity(buffer.data(), buffer.size());
    WaitTick::turn();

    endInterruptWait();
    LOG_D("attempting to upgrade\n");
    // The progress repaints the window; the device log's polls wait, as
    // they do through every wait.
    const int rc = vy_upgrade_fw_ext_timeout(buffer.data(), buffer.size(), VYREL_USB_VID, VYREL_MFR_APP, ui,
                                             update_progress_bar, kDeviceWaitSeconds);
    // As the library left it: a refusal may have restarted the receiver.
    showReceiverDuringUpgrade();
    ++opens; // a new handle, whatever the outcome
    buffer.clear();
    time_wait_ms(100);
    ui->progressBar->hide();
    status_timer->start();
    if (rc >= 0) {
        // The receiver open now runs the image.
        opened = *upgrade_image;
        sku_read = opened.sku.has_value();
        opened.state = vy_fw_state();
        opened.product = vy_product_type();
        setNotification(QStringLiteral("Firmware successfully upgraded"));
        return true;
    }
    // The library refuses an image that cannot suit the receiver before it
    // leaves its firmware (-12 for another SKU, -7 when the receiver's
    // header could not be read, -13 for the rest), which leaves the
    // receiver as it was; -15 is the receiver's own failure.
    const bool refused = vy_fw_state() == 2;
    if (rc == -EWRONGDEV)
        holdNotification(QStringLiteral("Invalid Device SKU"));
    else if (rc == -VY_EFAULT)
        holdNotification(kHeaderUnreadable);
    else
        holdNotification(refused && rc != -VY_ENXIO ? kInvalidFile : kUpgradeFailed);
    if (!refused) {
        device_disconnected();
        holdThroughReturn();
    }
    return false;
}
