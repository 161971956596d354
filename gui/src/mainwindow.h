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
    // Ends every service and closes the receiver.
    void pre_close();

    int getConnection() const { return connection; }
    int getOperation() const { return operation; }
    GraphicsKeyboard *currentKeyboard() const { return current_keyboard; }
    const QList<GraphicsKeyboard *> &keyboards() const { return keyboard_list; }
    QTimer *statusTimer() const { return status_timer; }

  signals:
    void softwareUpdateQuit();

  public slots:
    void checkForUpdates();
    void checkHardwareStatus();
    void menuControllerItem(QObject *item);
    void timerTop();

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

    Ui::MainWindow *ui;
    bool first_check = true;
    bool device_present = false;
    bool sudo_mode = false;
    int connection = 0;
    unsigned char record_mode = 0;
    GraphicsKeyboard *current_keyboard = nullptr;
    int operation = 0;
    QTimer *anim_timer;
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
