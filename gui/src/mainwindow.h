// The program's main window: the form, the controller picture, the
// receiver's connection state and the timers that poll it.
#pragma once

#include <QList>
#include <QMainWindow>
#include <QString>

class GraphicsKey;
class GraphicsKeyboard;
class QDir;
class QGraphicsScene;
class QSignalMapper;
class QTimer;
class QXmlSchemaValidator;
class XmlValidationMessageHandler;

namespace Ui {
class MainWindow;
}

class MainWindow : public QMainWindow {
    Q_OBJECT

  public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

    // Shows the layout of that name; false when none has it.
    bool SetKeyboard(const QString &name);
    void setNotification(const QString &text);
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

  signals:
    void softwareUpdateQuit();

  public slots:
    void checkForUpdates();
    void checkHardwareStatus();
    void delayTimerTop();
    void menuControllerItem(QObject *item);
    void on_go_clicked();
    void on_erase_clicked();
    void timerTop();
    void keyboard_clicked(GraphicsKey *key, QList<GraphicsKey *> modifiers, bool autoclicked);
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
    // Connection 2 with a receiver's firmware, or 0 without a receiver.
    void showFirmwareConnection(bool connected);
    void device_disconnected();
    void fw_connected();
    void bl_connected();
    void display_fw_version();
    void setTitle(const char *state);
    void setIndicator(bool connected);
    // The go and erase pictures, normal picture shown.
    void resetButtons();
    void showStopOnGo(bool hover);
    void show_message(const QString &text);
    // The firmware-1.x line of a result slot, which also restarts the poll
    // that the worker's wait stopped.
    void resultArrived(const char *slot, const char *firmware1Line);

    Ui::MainWindow *ui;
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
