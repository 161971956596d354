// The receiver's internal log (firmware 4.1 and later): polled into a
// read-only view with connect and disconnect markers, saved to a text
// file, cleared; also switches the receiver's IR debugging output.
#pragma once

#include <QWidget>

#include <optional>

class QCheckBox;
class QGroupBox;
class QPushButton;
class SettingHost;
class QTextEdit;
class QTimer;

class DeviceLog : public QWidget {
    Q_OBJECT

  public:
    explicit DeviceLog(QWidget *parent = nullptr);
    ~DeviceLog() override;

    // 1: a receiver with firmware connected; 0: none. Returns 0.
    int update_fields(int present);
    // The window that keeps the writes busy and their doubts (setting_write.h).
    void setSettingHost(SettingHost *settingHost) { host = settingHost; }
    // SKU the connection read, for the next connected marker to show
    // rather than asking the receiver again.
    void setSku(const QString &text) { sku = text; }

    // Chunks of log text read per poll at most; the rest waits for the
    // next poll, so a receiver that never runs dry cannot hang the program.
    static constexpr int kMaxChunksPerPoll = 256;

  public slots:
    void save_clicked(bool checked);
    void clear_clicked(bool checked);
    void debug_box_clicked(int state);
    void timerTop();

  private:
    QGroupBox *createNonExclusiveGroup_gen1();
    void initConnections();
    void writeHeader();
    // Adds text at the end of the view (any selection is dropped).
    void append(const QString &text);
    // Writes the view's text to path; false when any step failed, and then
    // an earlier file of that name is left as it was.
    bool saveTo(const QString &path) const;
    void setDebugBox(bool on);
    int majorVersion() const;
    int minorVersion() const;

    QTextEdit *log_view;
    QPushButton *save_button;
    QPushButton *clear_button;
    QCheckBox *debug_box;
    QTimer *timer;
    int disconnected = 1;
    // 1 at start, so start-up without a receiver writes no marker.
    int was_disconnected = 1;

    // Version of the connected receiver, read once per connection; the
    // version changes only through a reconnect, which updates it.
    bool version_known = false;
    int major = -1;
    int minor = -1;
    SettingHost *host = nullptr;
    std::optional<QString> sku;
};
