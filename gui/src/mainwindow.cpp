/*
 * Runs the main window around a timer that polls the receiver. With firmware attached,
 * checkHardwareStatus asks for its state and settles results; otherwise it tries to open a
 * receiver and tells firmware from bootloader. The outcome goes through fw_connected,
 * bl_connected, device_disconnected or receiverLost, which bring the title, version and side
 * windows into line. `device_present` chooses the branch of the next poll, `operation` says what
 * the window is doing, and `notification_held` marks a message that repeated polls should leave
 * standing.
 */
#include "mainwindow.h"
#include "update_checker_win.h"

#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QTimer>

#include <vyrel/settings.h>

#include "advancedwindow.h"
#include "app_font.h"
#include "busy_scope.h"
#include "devicelog.h"
#include "fitted_text.h"
#include "graphicskeyboard.h"
#include "gui_version.h"
#include "logging.h"
#include "second_try.h"
#include "timelib.h"
#include "ui_mainwindow.h"
#include "vyrel_driver.h"
#include "vyrel_interrupt.h"

// Points to the window built last; the destructor clears it only if it still points to the window
// being destroyed.
MainWindow *App = nullptr;

MainWindow::MainWindow(vyrel_interrupt *interrupt, QWidget *parent)
    : QMainWindow(parent), ui(new Ui::MainWindow), interrupt(interrupt) {
    ui->setupUi(this);
    App = this;

    // Receives this window's parent and not the window itself, as the device log does, so the
    // destructor deletes both by hand.
    advanced = new AdvancedWindow(parent);
    connect(advanced, &AdvancedWindow::set_record_mode, this, &MainWindow::set_record_mode);
    connect(advanced, &AdvancedWindow::do_forced_update, this, &MainWindow::force_update);
    // Without an interrupt source no signal is connected; results are then picked up by polling in
    // checkHardwareStatus.
    if (interrupt) {
        // A result that arrives while a library call waits is acted on after it.
        const auto relay = [this, interrupt](void (vyrel_interrupt::*signal)(), void (MainWindow::*slot)()) {
            connect(interrupt, signal, this,
                    [this, slot] { WaitTick::afterWaits(this, [this, slot] { (this->*slot)(); }); });
        };
        relay(&vyrel_interrupt::record_success, &MainWindow::recordSuccess);
        relay(&vyrel_interrupt::record_failed_no_space, &MainWindow::record_failed_no_space);
        relay(&vyrel_interrupt::record_failed_exists, &MainWindow::record_failed_exists);
        relay(&vyrel_interrupt::erase_failed_nobutton, &MainWindow::erase_failed_nobutton);
        relay(&vyrel_interrupt::transfer_failed, &MainWindow::transfer_failed);
    }
    device_log = new DeviceLog(parent);
    advanced->setSettingHost(this);
    device_log->setSettingHost(this);

    const QString family = applicationFontFamily();
    ui->Notification->setFont(QFont(family, kNotificationPoints, QFont::Normal));
    // A text fitted to the label's width stays clear of the frame's rim.
    ui->Notification->setContentsMargins(6, 0, 6, 0);
    ui->version->setFont(QFont(family, 11, QFont::Normal));

    anim_timer = new QTimer(this);
    connect(anim_timer, &QTimer::timeout, this, &MainWindow::timerTop);
    delay_timer = new QTimer(this);
    connect(delay_timer, &QTimer::timeout, this, &MainWindow::delayTimerTop);
    ui->go->setMouseTracking(true);

    setTitle("Disconnected");
    sudo_mode = qgetenv("SUDO") == "true";
    // Relative paths resolve against the program's folder from here on, wherever the program was
    // started.
    QDir::setCurrent(QDir(QCoreApplication::applicationDirPath()).absolutePath());

    ui->progressBar->hide();
    ui->progressBar->setValue(0);

    scene = new QGraphicsScene(this);
    ui->KeyboardView->setStyleSheet("KeyboardGView {background: transparent;} KeyboardGView QToolTip {border: 0px "
                                    "solid; background: black; color: white;}");
    ui->KeyboardView->setScene(scene);
    ui->KeyboardView->setMouseTracking(true);
    // Lets eventFilter see key presses before the view handles them.
    ui->KeyboardView->installEventFilter(this);

    resetButtons();

    loadLayouts();

    current_keyboard = nullptr;
    stopCurrentOperation();

    status_timer = new QTimer(this);
    connect(status_timer, &QTimer::timeout, this, &MainWindow::checkHardwareStatus, Qt::DirectConnection);
    status_timer->setInterval(300);
    status_timer->start();

    device_disconnected();
    connect(this, &MainWindow::softwareUpdateQuit, this, &QWidget::close);
    SetKeyboard(QStringLiteral("Minimalist"));
}

MainWindow::~MainWindow() {
#ifdef Q_OS_WIN
    cleanupWinSparkle();
#endif
    delete advanced;
    delete device_log;
    delete ui;
    // The scene is a child of the window and outlives this body. A layout that is in the scene
    // removes itself when deleted, so the scene does not delete it a second time.
    qDeleteAll(keyboard_list);
    if (App == this)
        App = nullptr;
}

void MainWindow::setNotification(const QString &text) {
    // An ordinary message ends any hold, so holdNotification sets the flag after calling this.
    notification_held = false;
    ui->Notification->setText(text);
    fitTextSize(ui->Notification, kNotificationPoints, kSmallestNotificationPoints);
    ui->Notification->repaint();
    // Shows at once; nothing else of the window runs meanwhile.
    WaitTick::turn();
}

void MainWindow::holdNotification(const QString &text) {
    // A poll that repeats the held message stops here and does not redraw it.
    if (notification_held && ui->Notification->text() == text)
        return;
    setNotification(text);
    notification_held = true;
}

void MainWindow::showReceiverDuringUpgrade() {
    const int state = vy_fw_state();
    const char *title = state == 2 ? "Connected" : state == 1 ? "Connected [DFU]" : "Disconnected";
    // The title serves as the record of what was shown last, so an unchanged state costs no
    // redraw. A negative state counts as disconnected.
    if (windowTitle().endsWith(QLatin1String(" - ") + QLatin1String(title)))
        return;
    setTitle(title);
    // A bootloader keeps the lamp as it was.
    if (state != 1)
        setIndicator(state == 2);
}

BusyScope MainWindow::markBusy() {
    return BusyScope(busy, {ui->menuBar, ui->go, ui->erase, ui->KeyboardView});
}

void MainWindow::setTitle(const char *state) {
    setWindowTitle(QStringLiteral("Vyrel v" VYREL_FULL_VERSION " - ") + QLatin1String(state));
}

void MainWindow::setIndicator(bool connected) {
    ui->indicator->setPixmap(QPixmap(connected ? QStringLiteral(":/images/bottom_connected.png")
                                               : QStringLiteral(":/images/bottom_disconnected.png")));
}

void MainWindow::updateWindows(int present) {
    // The SKU the open read, shared; a 3.x receiver's windows show none.
    if (present && opened.major() >= 4) {
        const QString sku = receiverSku().value_or(QString());
        advanced->setSku(sku);
        device_log->setSku(sku);
    }
    advanced->update_fields(present);
    device_log->update_fields(present);
}

void MainWindow::showFirmwareConnection(bool connected) {
    // `connection` is 0 for none, 1 for a bootloader and 2 for firmware; this method sets 0 or 2,
    // and bl_connected sets 1.
    device_present = connected;
    connection = connected ? 2 : 0;
    setTitle(connected ? "Connected" : "Disconnected");
    setIndicator(connected);
    // The version first: the windows' reads may wait on the receiver.
    display_fw_version();
    updateWindows(connected ? 1 : 0);
}

const std::optional<QString> &MainWindow::receiverSku() {
    if (!sku_read) {
        // Set before the read, so a receiver that gives no SKU is not asked again.
        // checkHardwareStatus clears the flag with each open.
        sku_read = true;
        const BusyScope scope = markBusy();
        opened.sku = openReceiverSku();
    }
    return opened.sku;
}

bool MainWindow::stillAsked(const ReceiverIdentity &asked) {
    // One exchange through the handle the question was about, which fails
    // once that receiver has left: a firmware's state, a bootloader's
    // version. One lost reply is no evidence: it is asked once more.
    enum class Found { Asked, Changed, Silent };
    const auto found = [&asked] {
        if (vy_fw_state() == 2) {
            // Firmware is attached now; if the question was about a bootloader, that receiver is
            // gone.
            if (asked.state != 2)
                return Found::Changed;
            return askTwice(vy_get_state) >= 0 ? Found::Asked : Found::Silent;
        }
        // No firmware here, so the receiver is opened and its identity compared. One that is
        // present but gives no version is tried a second time and then counts as silent; state 0
        // with no version means nothing is there and counts as changed.
        ReceiverIdentity now = openReceiverIdentity();
        if (now.state != 0 && now.version.isEmpty())
            now = openReceiverIdentity();
        if (now.state != 0 && now.version.isEmpty())
            return Found::Silent;
        return !now.version.isEmpty() && now.matches(asked) ? Found::Asked : Found::Changed;
    }();
    if (found == Found::Asked)
        return true;
    if (found == Found::Silent)
        LOG_E("the receiver did not answer after the window asked\n");
    else
        LOG_E("the receiver changed while the window asked\n");
    if (current_keyboard) {
        current_keyboard->clearSelected();
        current_keyboard->clearModifiers();
    }
    // What was started belonged to the receiver that left.
    anim_timer->stop();
    delay_timer->stop();
    resetButtons();
    operation = 0;
    // The handle is closed before the display is reset, because device_disconnected reads the
    // driver's state for the version line. With `device_present` then false, the next poll opens
    // afresh.
    vy_close_device();
    device_disconnected();
    holdNotification(found == Found::Silent ? QStringLiteral("vyrel did not answer: nothing was done")
                                            : QStringLiteral("vyrel changed meanwhile: nothing was done"));
    return false;
}

void MainWindow::device_disconnected() {
    LOG_D("Device disconnected\n");
    showFirmwareConnection(false);
}

void MainWindow::fw_connected() {
    LOG_D("Device connected\n");
    showFirmwareConnection(true);
}

void MainWindow::bl_connected() {
    LOG_D("Device Bootloader Connected\n");
    // Stays false for a bootloader, so polls keep to the opening branch and do not ask it for a
    // firmware state.
    device_present = false;
    connection = 1;
    updateWindows(0);
    setTitle("Connected [DFU]");
    setNotification(QStringLiteral("Bootloader detected"));
    display_fw_version();
}

void MainWindow::display_fw_version() {
    const int state = vy_fw_state();
    // After a failed open nothing is attached either.
    if (state <= 0) {
        LOG_I("no device connected\n");
        ui->version->clear();
        return;
    }
    LOG_D("fw state %d\n", state);
    ui->version->setStyleSheet(QStringLiteral("QLabel { color : rgb(200,200,200); }"));
    // Any other positive state leaves the version text as it stands.
    if (state != 1 && state != 2)
        return;
    // The same call serves both kinds of receiver, but only a firmware's number goes into
    // `opened`. A bootloader 2.0.0 changes the label and not the stored firmware version.
    semver_t v{};
    // A receiver that answers no version has none to show.
    if (!get_semver(&v)) {
        ui->version->clear();
        return;
    }
    const QString number = versionText(v.major, v.minor, v.patch);
    // The firmware's version as the connection read it.
    if (state == 2)
        opened.version = number;
    ui->version->setText((state == 2 ? QStringLiteral("Firmware v") : QStringLiteral("Bootldr v")) + number);
}

void MainWindow::checkHardwareStatus() {
    LOG_V("checking status\n");
    status_timer->setInterval(250);
    // Stopped for the length of the check, so a timeout cannot start a second one while a driver
    // call waits. The start at the end puts the next poll 250 ms after this one finishes.
    status_timer->stop();

    if (device_present) {
        // Codes 3 to 6 are results, handled by the same slots the constructor connects to the
        // interrupt's signals, so a result can arrive either way. Anything outside 0 to 6, a
        // negative error included, is treated as a lost receiver.
        const int st = askTwice(vy_get_state);
        switch (st) {
        case 0:
            LOG_V("state: normal\n");
            // Whatever mode a failed stop left, this receiver is out of it.
            mode_unended = false;
            settleSettings();
            break;
        case 1:
            LOG_V("state: record\n");
            endStrayMode(st);
            break;
        case 2:
            LOG_V("state: delete\n");
            endStrayMode(st);
            break;
        case 3:
            LOG_E("success\n");
            settleResult(&MainWindow::recordSuccess);
            break;
        case 4:
            LOG_V("err: no space\n");
            settleResult(&MainWindow::record_failed_no_space);
            break;
        case 5:
            LOG_E("err: button exists\n");
            settleResult(&MainWindow::record_failed_exists);
            break;
        case 6:
            LOG_E("key not found\n");
            settleResult(&MainWindow::erase_failed_nobutton);
            break;
        default:
            LOG_I("state: %d\n", st);
            LOG_E("error, unknown status: %d\n", st);
            receiverLost();
            break;
        }
    } else if (notTakenStillAttached()) {
        // Not opened again: that would only refuse it again.
        LOG_V("receiver not taken still attached\n");
    } else {
        const int rc = vy_open_device(VYREL_USB_VID, VYREL_MFR_APP);
        // Version, SKU and product belong to one handle; they are dropped before the new
        // receiver's values are read, so none carries over.
        opened = ReceiverIdentity{};
        sku_read = false;
        ++opens; // a new handle
        // A receiver found anew ends what was held about the one before.
        if (foundAnew(rc)) {
            notification_held = false;
            too_new_attached = false;
        }
        if (rc < 0) {
            device_disconnected();
        } else {
            opened.state = rc;
            opened.product = vy_product_type();
            // This product gets its layout on every open; for others a layout already chosen is
            // kept.
            if (opened.product == 3) {
                LOG_V("vyrel kestle sku found\n");
                SetKeyboard(QStringLiteral("Minimalist"));
            } else {
                LOG_V("setting minimal gui\n");
                if (!current_keyboard)
                    SetKeyboard(QStringLiteral("Minimalist"));
            }
            if (rc == 2) {
                LOG_V("initializing GUI, firmware found\n");
                // A receiver refused before keeps its refusal on the line,
                // until the one attached passes the check.
                const bool refusedBefore = too_new_attached;
                too_new_attached = false;
                if (!refusedBefore)
                    showLayoutPrompt();
                // A refused receiver leaves `device_present` false, so it is looked at again in a
                // later poll and not asked for its state.
                if (CheckFirmwareVersion()) {
                    // Still held after a passed check: the refusal, now void.
                    if (refusedBefore && notification_held) {
                        notification_held = false;
                        showLayoutPrompt();
                    }
                    fw_connected();
                } else {
                    device_disconnected();
                }
            } else if (rc == 1 && first_check) {
                LOG_V("bootloader found, and we aren't checking the first time\n");
                bl_connected();
                if (do_embedded_upgrade())
                    fw_connected();
                else
                    device_disconnected();
            } else {
                LOG_V("Error. first check: %d\n", first_check);
                LOG_V("rq = %d\n", rc);
                if (rc == 1)
                    holdBootloaderNotice();
            }
            if (first_check)
                LOG_V("first check is true\n");
            else
                LOG_V("first check is false\n");
            LOG_V("first check: %d\n", first_check);
            // Cleared by the first open that succeeds, with firmware or bootloader; failed opens
            // leave it set, so starting the program before plugging in still counts as the first
            // check.
            first_check = false;
        }
    }
    if (!current_keyboard)
        SetKeyboard(QStringLiteral("Minimalist"));
    status_timer->start();
}

void MainWindow::receiverLost() {
    vy_close_device();
    notification_held = false;
    // Makes the next successful open count as a new receiver, since its result differs from -1.
    last_found = -1;
    // A loss during operation 1, 2 or 3 goes to transfer_failed; the reset below serves the other
    // cases.
    if (operation >= 1 && operation <= 3) {
        transfer_failed();
        return;
    }
    ui->version->clear();
    device_present = false;
    connection = 0;
    setIndicator(false);
    setTitle("Disconnected");
    updateWindows(0);
}

// Starts the grace period in which foundAnew accepts a restarted receiver as the same one.
void MainWindow::holdThroughReturn() {
    upgrade_return = true;
    upgrade_ended_us = time_now_us();
}

bool MainWindow::foundAnew(int rc) {
    if (!upgrade_return) {
        // Outside an upgrade, a change in the open result is what counts. The results 2, 2, -1, 2
        // after an initial -1 give true, false, true, true: a repeated result is the same
        // receiver, and one found after a gap is new.
        const bool anew = rc != last_found;
        last_found = rc;
        return anew;
    }
    // Only the receiver the upgrade restarted comes back as the same one,
    // and only within the time its return may take; what is found after
    // nothing was for longer is another receiver.
    const bool overdue = time_now_us() - upgrade_ended_us > uint64_t(kDeviceWaitSeconds) * 1000000u;
    // Failed opens are expected while the receiver restarts; they change nothing until the wait
    // has run out.
    if (rc < 0 && !overdue)
        return false;
    upgrade_return = false;
    last_found = rc;
    // The order of the tests saves work: a failed open is not new, an overdue one is new without
    // further questions, and only a timely return is compared with the upgraded receiver. The SKU
    // is passed as a function, so it is read only if the comparison calls for it.
    return rc >= 0 && (overdue || !isUpgradedReceiver(upgrade_origin, upgrade_image, [this] { return receiverSku(); }));
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event) {
    // Reacts only when idle. A key found in the picture sets operation 4, and while that lasts
    // further presses are not looked up here.
    if (operation == 0 && event->type() == QEvent::KeyPress && current_keyboard) {
        auto *key = static_cast<QKeyEvent *>(event);
        stopCurrentOperation();
        if (current_keyboard->highlightKey(key->key(), key->modifiers())) {
            operation = 4;
            anim_timer->start(400);
        }
    }
    // The press is not consumed, so the view still receives it.
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::changeEvent(QEvent *event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        // retranslateUi can replace the label's text, so the size is worked out again for the new
        // length.
        fitTextSize(ui->Notification, kNotificationPoints, kSmallestNotificationPoints);
    }
}
