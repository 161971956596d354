/*
 * Shows the receiver's log in a text view fed by a timer: each timeout runs timerTop, which reads
 * chunks from the driver and appends them. update_fields is told of connections and
 * disconnections; it caches the firmware version, writes the markers and starts or stops the
 * timer, so that polling follows the connection. Saving writes the view's text through a temporary
 * file that replaces the target, and the debugging switch goes through writeSetting with a
 * callback that corrects the box.
 */
#include "devicelog.h"

#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QTextCodec>
#include <QTextEdit>
#include <QTextStream>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

#include "file.h"
#include "file_prompt.h"
#include "gui_version.h"
#include "logging.h"
#include "receiver_identity.h"
#include "setting_write.h"
#include "vyrel_driver.h"
#include "window_tick.h"

namespace {

constexpr int kPollMs = 200;
// Polling after a save that was cancelled or failed.
constexpr int kSlowPollMs = 1000;
constexpr size_t kLogBufferSize = 2048;

#ifdef Q_OS_WIN
const char *const kOperatingSystem = "Windows";
#else
const char *const kOperatingSystem = "Linux";
#endif

} // namespace

DeviceLog::DeviceLog(QWidget *parent) : QWidget(parent) {
    auto *grid = new QGridLayout;
    grid->addWidget(createNonExclusiveGroup_gen1(), 0, 0);
    setLayout(grid);
    setEnabled(true);
    setWindowTitle(tr("Device Log"));
    resize(800, 800);

    timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("timer"));
    initConnections();
    timer->start(kPollMs);
    writeHeader();
}

DeviceLog::~DeviceLog() = default;

QGroupBox *DeviceLog::createNonExclusiveGroup_gen1() {
    auto *group = new QGroupBox(tr("Device Log"));
    group->setObjectName(QStringLiteral("log_group"));
    group->setFlat(true);

    debug_box = new QCheckBox(tr("Enable IR Debugging"));
    debug_box->setObjectName(QStringLiteral("debug_box"));
    log_view = new QTextEdit;
    log_view->setObjectName(QStringLiteral("log_view"));
    log_view->setReadOnly(true);
    save_button = new QPushButton(tr("Save To File..."), this);
    save_button->setObjectName(QStringLiteral("save_button"));
    clear_button = new QPushButton(tr("Clear"), this);
    clear_button->setObjectName(QStringLiteral("clear_button"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(save_button);
    buttons->addWidget(clear_button);
    auto *box = new QVBoxLayout(group);
    box->addWidget(debug_box);
    box->addWidget(log_view);
    box->addLayout(buttons);
    return group;
}

void DeviceLog::initConnections() {
    connect(save_button, &QPushButton::clicked, this, &DeviceLog::save_clicked, Qt::UniqueConnection);
    connect(clear_button, &QPushButton::clicked, this, &DeviceLog::clear_clicked, Qt::UniqueConnection);
    connect(debug_box, &QCheckBox::stateChanged, this, &DeviceLog::debug_box_clicked);
    connect(timer, &QTimer::timeout, this, &DeviceLog::timerTop);
}

void DeviceLog::append(const QString &text) {
    // Text goes in at the cursor, which the user may have placed elsewhere, so it is moved to the
    // end first. The second move scrolls the view down to the new text.
    log_view->moveCursor(QTextCursor::End);
    log_view->insertPlainText(text);
    log_view->moveCursor(QTextCursor::End);
}

void DeviceLog::writeHeader() {
    log_view->setPlainText(QDate::currentDate().toString(Qt::TextDate) + QLatin1Char(' ') +
                           QTime::currentTime().toString(Qt::TextDate) + QLatin1Char('\n'));
    // setPlainText leaves the cursor at the start; without this move the version line would land
    // above the date.
    log_view->moveCursor(QTextCursor::End);
    log_view->insertPlainText(QStringLiteral("Vyrel GUI Version v" VYREL_FULL_VERSION "\n"));
    log_view->insertPlainText(QStringLiteral("Operating System: ") + QLatin1String(kOperatingSystem) +
                              QLatin1Char('\n'));
}

// The switch only shows the receiver's state here: setting it writes
// nothing back.
void DeviceLog::setDebugBox(bool on) {
    const QSignalBlocker block(debug_box);
    debug_box->setChecked(on);
}

// The cached number spares a driver call at each of the five polls a second; while no connection
// has been reported, the driver is asked.
int DeviceLog::majorVersion() const {
    return version_known ? major : vy_major_version();
}

int DeviceLog::minorVersion() const {
    return version_known ? minor : vy_minor_version();
}

void DeviceLog::timerTop() {
    char buf[kLogBufferSize] = {0};
    if (majorVersion() > 3 && minorVersion() > 0) {
        // The count is tested before vy_log is called, so at the limit no chunk is read and then
        // lost. A result of 0 or less ends the poll.
        for (int chunk = 0; chunk < kMaxChunksPerPoll && vy_log(buf) > 0; ++chunk)
            append(QString::fromUtf8(buf));
        return;
    }
    // Version 4.0 ends up here: update_fields has started the timer, the first timeout appends the
    // upgrade message, and stopping the timer below keeps it from being repeated.
    append(majorVersion() <= 2 ? QStringLiteral("ERROR: Incompatible Device. Vyrel Gen1 Not supported\n")
                               : QStringLiteral("ERROR. Firmware upgrade required. (fw >= 4.1.0)\n"));
    setEnabled(false);
    timer->stop();
    setDebugBox(false);
}

int DeviceLog::update_fields(int present) {
    LOG_I("updating fields, present: %d\n", present);
    if (present) {
        append(QStringLiteral("*** Device Connected *** \n"));
        major = vy_major_version();
        minor = vy_minor_version();
        version_known = true;
        if (major <= 3) {
            setEnabled(false);
            disconnected = 0;
            append(QStringLiteral("Firmare Version: v%1.%2\n").arg(major).arg(minor));
            append(QStringLiteral("ERROR: Incompatible Device. Vyrel Gen1 internal logging Not supported\n"));
            append(QStringLiteral("ERROR: IR Debugging not supported on Gen1 hardware\n"));
            timer->stop();
            setDebugBox(false);
            return 0;
        }
        if (major == 4 && minor <= 0) {
            append(QStringLiteral("IR Debugging not supported. Firmware version v4.1.0+ required.\n"));
            setDebugBox(false);
        } else {
            setDebugBox(vy_get_debug_pipe(0) != 0);
        }
        setEnabled(true);
        disconnected = 0;
        // was_disconnected still holds the state from the previous call, so a repeated report of
        // the same connection does not print these details again.
        if (was_disconnected) {
            append(QStringLiteral("Firmware Version: v%1.%2.%3\n").arg(major).arg(minor).arg(vy_patch_version()));
            append(QStringLiteral("SKU: ") + skuShown(sku) + QLatin1Char('\n'));
            append(QStringLiteral("Git Hash: 0x") + QString::number(vy_fw_scm_hash(), 16) + QLatin1Char('\n'));
        }
        // Starting with an interval also ends the slow polling that a cancelled or failed save has
        // set.
        timer->start(kPollMs);
    } else {
        version_known = false;
        setEnabled(false);
        disconnected = 1;
        // Two reports of absence in a row write one marker, since the first sets was_disconnected
        // to 1.
        if (was_disconnected != 1)
            append(QStringLiteral("*** Device Disconnected *** \n"));
        timer->stop();
    }
    was_disconnected = disconnected;
    return 0;
}

bool DeviceLog::saveTo(const QString &path) const {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QTextStream out(&file);
    out.setCodec(QTextCodec::codecForLocale());
    out << log_view->toPlainText();
    // The stream buffers its output, so a write error may show in status only after the flush. The
    // whole text must also be in the file before commit puts it in place.
    out.flush();
    if (out.status() != QTextStream::Ok) {
        file.cancelWriting();
        return false;
    }
    // The folder is synced only after a successful commit, and a nonzero result makes the save
    // count as failed.
    return file.commit() && sync_folder_of(QFile::encodeName(path).constData()) == 0;
}

void DeviceLog::save_clicked(bool) {
    const QString path = askFileName(
        this, FilePurpose::Save, tr("Save File"),
        QDir::homePath() + QDir::separator() + tr("Desktop") + QDir::separator() + tr("my_vyrel_log.txt"),
        tr("Text files (*.txt)"));
    if (path.isEmpty()) {
        timer->start(kSlowPollMs);
        return;
    }
    if (!saveTo(path)) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Errore"), QStringLiteral("Non posso salvare il file"),
                        QMessageBox::Ok, this);
        WaitTick::exec(box);
        timer->start(kSlowPollMs);
    }
}

void DeviceLog::clear_clicked(bool) {
    log_view->clear();
    writeHeader();
}

void DeviceLog::debug_box_clicked(int state) {
    const int on = state == Qt::Checked ? 1 : 0;
    writeSetting(
        host, this, on, 1 - on, [](int value) { return vy_set_debug_pipe(0, static_cast<uint8_t>(value)); },
        [this, on](bool fromReceiver) {
            // If switching off fails without a read, on is 0 and held is -1, so on == 0 ticks the
            // box again. setDebugBox blocks the signal, so no further write starts.
            const int held = fromReceiver ? vy_get_debug_pipe(0) : -1;
            setDebugBox(held < 0 ? on == 0 : held != 0);
        });
}
