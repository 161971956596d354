// The program's main window: the form, the controller picture, the
// receiver's connection state and the timers that poll it.
#pragma once

#include <QList>
#include <QMainWindow>
#include <QString>

#include <functional>
#include <optional>

#include "receiver_identity.h"
#include "semver.h"
#include "setting_write.h"
#include "window_tick.h"

class AdvancedWindow;
class BusyScope;
class DeviceLog;
class GraphicsKey;
class GraphicsKeyboard;
class QDir;
class QGraphicsScene;
class QMessageBox;
class QSignalMapper;
class QTimer;
class QXmlSchemaValidator;
class XmlValidationMessageHandler;
class vyrel_interrupt;

namespace Ui {
class MainWindow;
}

class MainWindow : public QMainWindow, public SettingHost {
    Q_OBJECT

  public:
    explicit MainWindow(vyrel_interrupt *interrupt = nullptr, QWidget *parent = nullptr);
    ~MainWindow() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

    // Shows the layout of that name; false when none has it.
    bool SetKeyboard(const QString &name);
    void setNotification(const QString &text);
    // Shows a refusal or cancellation that the poll's prompt must not
    // replace: it stays until the user acts or another receiver is found.
    void holdNotification(const QString &text);
    void stopCurrentOperation();
    // Starts recording `key` with the held modifier keys.
    void recordKey(GraphicsKey *key, const QList<GraphicsKey *> &modifiers);
    // Ends every service and closes the receiver.
    void pre_close();

    int getConnection() const { return connection; }
    int getOperation() const { return operation; }
    int getRecordMode() const { return record_mode; }
    GraphicsKeyboard *currentKeyboard() const { return current_keyboard; }
    const QList<GraphicsKeyboard *> &keyboards() const { return keyboard_list; }
    QTimer *statusTimer() const { return status_timer; }
    // True while an upload or another blocking receiver call runs.
    bool isBusy() const { return busy; }
    // Title and lamp of the receiver the library has open now, while an
    // upgrade runs: gone, in its bootloader or in its firmware.
    void showReceiverDuringUpgrade();

    // Settings written from the advanced and device-log windows.
    int writeBusy(const std::function<int()> &write) override;
    bool settingsInDoubt(std::function<int()> repair, std::function<void()> show) override;

    // Firmware check and upgrade.
    bool GetEmbeddedFirmwareVersion(char *buffer);
    bool get_semver(semver_t *v);
    bool CheckFirmwareVersion();
    QString &fw_release_notes(const char *version);
    bool do_embedded_upgrade();
    bool DoFirmwareUpgrade(const QString &path);

    // Largest image file the upload reads.
    static constexpr qint64 kMaxImageBytes = 16 * 1024 * 1024;
    // Seconds a wait for the receiver or an upload may last.
    static constexpr int kDeviceWaitSeconds = 60;
    // Point sizes of the status line: its own, and the smallest a long
    // text may take before it wraps.
    static constexpr int kNotificationPoints = 20;
    static constexpr int kSmallestNotificationPoints = 11;
    // What the window says when the receiver's header cannot be read.
    static const QString kHeaderUnreadable;

  signals:
    void softwareUpdateQuit();

  public slots:
    void checkForUpdates();
    void checkHardwareStatus();
    void delayTimerTop();
    void menuFormatDevice();
    void menuSaveConfig();
    void menuLoadConfig();
    void menuAbout();
    void menuAdvanced();
    void menuDeviceLog();
    void menuUploadFirmware();
    void menuControllerItem(QObject *item);
    void menuSupport();
    void on_go_clicked();
    void on_erase_clicked();
    void timerTop();
    void keyboard_clicked(GraphicsKey *key, QList<GraphicsKey *> modifiers, bool autoclicked);
    void force_update();
    void set_record_mode(int mode);
    void record_failed_exists();
    void record_failed_no_space();
    void erase_failed_nobutton();
    void transfer_failed();
    void recordSuccess();

  protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

  private:
    bool LoadKeyboardXml(const QString &path, QXmlSchemaValidator *validator, QDir *baseDir);
    void loadLayouts();
    void initKeyboardMenu();
    void fitKeyboard();
    // What to do with the shown layout, unless a held text waits to be read.
    void showLayoutPrompt();
    // Connection 2 with a receiver's firmware, or 0 without a receiver.
    void showFirmwareConnection(bool connected);
    void device_disconnected();
    void fw_connected();
    void bl_connected();
    void display_fw_version();
    // Tells the advanced and device-log windows of a connection change.
    void updateWindows(int present);
    void setTitle(const char *state);
    void setIndicator(bool connected);
    // The go and erase pictures, normal picture shown.
    void resetButtons();
    void showStopOnGo(bool hover);
    void show_message(const QString &text);
    // The firmware-1.x line of a result slot, which also restarts the poll
    // that the worker's wait stopped.
    void resultArrived(const char *slot, const char *firmware1Line);
    // Starts the firmware-1.x worker and stops the poll while it waits.
    void startInterruptWait();
    // Ends a firmware-1.x wait before the receiver is closed.
    void endInterruptWait();
    // A record or erase request the receiver did not take: "Transfer error".
    void requestRefused();
    // Puts the receiver back to normal operation from recording (1) or
    // erasing (2), asking twice; true when it went. When not, says so and
    // closes it, so that the poll opens it again and ends the mode it reads
    // then.
    bool endReceiverMode(int mode);
    // A recording or erasing state that no operation of the window waits
    // for is ended; after a failed stop the line says it is.
    void endStrayMode(int state);
    // Clears the result state the poll read and hands it to `slot` when an
    // operation waits for it. A receiver that answers neither try is given
    // up as receiverLost does, nothing more started on it; the poll reopens
    // it and reads its state again.
    void settleResult(void (MainWindow::*slot)());
    // The receiver does not answer the poll: closed; a running operation
    // ends with "Transfer error", else the window shows none connected.
    void receiverLost();
    // Acts on the settings a failed write left in doubt, on evidence read
    // from the open receiver: see mainwindow_settings.cpp.
    void settleSettings();
    // The receiver open now is still the one `asked` about before a box or
    // dialog; when not, or when it answers neither of two tries, says that
    // nothing was done and leaves it to the poll.
    bool stillAsked(const ReceiverIdentity &asked);
    // The open receiver's SKU, read once per open, busy meanwhile.
    const std::optional<QString> &receiverSku();
    // Message box with the exclamation picture and a row that keeps it at
    // least 350 pixels wide.
    void widenBox(QMessageBox &box);
    // Asks for a configuration file; empty when cancelled.
    QString askConfigPath(bool save);
    // One configuration transfer of the File menu.
    void transferConfig(bool save);
    // Erases every stored button, refusing input meanwhile.
    int clearConfiguration();
    // The refusal box of a too-new receiver.
    void refuseFirmware(const semver_t &device, const semver_t &embedded);
    // What a bootloader found after the start is told, on every poll.
    void holdBootloaderNotice();
    // Leaves the receiver open without taking it; each poll asks it only
    // whether it is still the one attached, and shows the notice again.
    void holdNotTaken(const ReceiverIdentity &receiver, const QString &notice);
    // The receiver before an upgrade: the one the window opened, with its
    // SKU; unknown for a bootloader, whose firmware is what comes back.
    ReceiverIdentity upgradeOrigin();
    // Busy for as long as the scope lives, the controls and menus refusing input.
    BusyScope markBusy();
    // Keeps the upgrade's outcome on the line through the receiver's return.
    void holdThroughReturn();
    // Whether a poll's find is a receiver found anew; ends the hold of an
    // upgrade's outcome once its receiver is back or cannot be any more.
    bool foundAnew(int rc);
    // The receiver left open without being taken is still the one
    // attached: its notice shows again.
    bool notTakenStillAttached();

    Ui::MainWindow *ui;
    WaitTick wait_tick; // every library call of the program keeps it painting
    vyrel_interrupt *interrupt;
    bool first_boot = true;
    bool busy = false;
    bool notification_held = false; // see holdNotification
    int last_found = -1;            // the poll's last open: 2 firmware, 1 bootloader, <0 none
    bool too_new_attached = false;  // the receiver found is refused as too new for this program
    ReceiverIdentity opened;        // the receiver the poll opened, as far as the window read it
    std::optional<ReceiverIdentity> not_taken; // see holdNotTaken
    QString not_taken_notice;
    bool upgrade_return = false;    // a held upgrade outcome outlives the re-enumeration the upgrade caused
    uint64_t upgrade_ended_us = 0;  // when that hold began
    ReceiverIdentity upgrade_origin;                  // the receiver before the upgrade
    std::optional<ReceiverIdentity> upgrade_image;    // what the image carries; none sent: none
    bool interrupt_wait = false; // the poll waits for the worker's result
    bool sku_read = false;       // opened.sku was asked for once this open
    bool mode_unended = false;   // a request to end a mode failed and was said
    int opens = 0;               // handles opened so far: tells one from the next
    struct SettingDoubt {
        ReceiverIdentity receiver; // as the window read it, SKU included
        int open;                  // the open it was made in
        std::function<int()> repair;
        std::function<void()> show;
        int failures = 0;          // failed checks and repairs
        int left_open = -1;        // an open whose receiver was found to need nothing
    };
    std::optional<SettingDoubt> setting_doubt; // see settingsInDoubt
    uint64_t repair_after_us = 0;               // the next attempt, after a failed one
    semver_t version_guard{4, 8, 2, nullptr, nullptr};
    QString release_notes;
    AdvancedWindow *advanced;
    DeviceLog *device_log;
    bool first_check = true;
    bool device_present = false;
    bool sudo_mode = false;
    int connection = 0;
    unsigned char record_mode = 0;
    GraphicsKeyboard *current_keyboard = nullptr;
    int operation = 0;
    GraphicsKey *current_key = nullptr;
    QList<GraphicsKey *> current_modifiers;
    QTimer *anim_timer;
    QTimer *delay_timer;
    QTimer *status_timer = nullptr;
    QList<GraphicsKeyboard *> keyboard_list;
    QGraphicsScene *scene;
    QSignalMapper *keyboard_mapper = nullptr;
    XmlValidationMessageHandler *validation_messages = nullptr;
};

// The one main window; the update checker's shutdown request reaches it.
extern MainWindow *App;

// Update checker callbacks: the program may always close; a shutdown
// request closes the main window on the GUI thread.
int can_shutdown();
void shutdown_request();

// Progress of an upload: sets the form's progress bar and repaints.
void update_progress_bar(int percent, void *ui);
