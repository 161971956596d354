// The device log window against the virtual receiver: header, connection
// markers, polling and its limit, the debug switch, saving and clearing.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/resource.h>

#include <vyrel/settings.h>

#include "devicelog.h"
#include "gui_version.h"
#include "qtest/file_dialog_driver.h"
#include "qtest/gui_test.h"
#include "virtual_receiver.h"
#include "vyrel_driver.h"
#include "watched_calls.h"

namespace {

const QString kHeaderTail = QStringLiteral("Vyrel GUI Version v" VYREL_FULL_VERSION "\nOperating System: Linux\n");
const QString kConnected = QStringLiteral("*** Device Connected *** \n");
const QString kDisconnected = QStringLiteral("*** Device Disconnected *** \n");

int plugReceiver(const char *version) {
    vr::Plug p;
    p.version = version;
    p.sku = "Vyrel 2.0 [pemby]";
    return vr::plug(p);
}

int commandCount(const char *name) {
    const std::vector<std::string> sent = vr::commands();
    return static_cast<int>(std::count(sent.begin(), sent.end(), name));
}

// Lowers the largest file this process may write; writes beyond it fail
// (SIGXFSZ ignored) as on a full disk. Restores the old limit when done.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old);
        previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = old;
        lower.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previous);
    }

  private:
    rlimit old{};
    void (*previous)(int) = nullptr;
};

} // namespace

class TestDeviceLog : public QObject {
    Q_OBJECT

    DeviceLog *window = nullptr;
    QTemporaryDir *dir = nullptr;

    template <typename T> T *child(const char *name) { return namedChild<T>(window, name); }
    QString text() { return child<QTextEdit>("log_view")->toPlainText(); }
    // Everything after the three header lines.
    QString body() { return text().section(QLatin1Char('\n'), 3); }
    QTimer *timer() { return child<QTimer>("timer"); }
    QCheckBox *debugBox() { return child<QCheckBox>("debug_box"); }
    // Connects a receiver as the main window does: open, then update.
    int connectReceiver(const char *version) {
        const int id = plugReceiver(version);
        if (vy_open_device(VYREL_USB_VID, VYREL_MFR_APP) != 2)
            return -1;
        window->update_fields(1);
        return id;
    }
    void disconnectReceiver(int id) {
        vr::unplug(id);
        vy_close_device();
        window->update_fields(0);
    }
    QString versionLines(const char *version) {
        return QStringLiteral("Firmware Version: v%1\nSKU: Vyrel 2.0 [pemby]\nGit Hash: 0x0\n").arg(version);
    }

  private slots:
    void init() {
        vr::reset_all();
        dir = new QTemporaryDir;
        window = new DeviceLog;
    }
    void cleanup() {
        vy_close_device();
        delete window;
        window = nullptr;
        delete dir;
        vr::reset_all();
    }

    void startsWithTheHeader() {
        QCOMPARE(window->windowTitle(), QString("Device Log"));
        QCOMPARE(window->size(), QSize(800, 800));
        QVERIFY(window->isEnabled());
        QVERIFY(child<QTextEdit>("log_view")->isReadOnly());
        QCOMPARE(child<QPushButton>("save_button")->text(), QString("Save To File..."));
        QCOMPARE(child<QPushButton>("clear_button")->text(), QString("Clear"));
        QCOMPARE(debugBox()->text(), QString("Enable IR Debugging"));
        QVERIFY(!debugBox()->isChecked());
        QCOMPARE(timer()->interval(), 200);
        QVERIFY(timer()->isActive());

        const QStringList lines = text().split('\n');
        QCOMPARE(lines.size(), 4);
        QVERIFY2(QRegularExpression("^\\w{3} \\w{3} +\\d{1,2} \\d{4} \\d\\d:\\d\\d:\\d\\d$").match(lines[0]).hasMatch(),
                 qPrintable(lines[0]));
        QCOMPARE(text().section('\n', 1), kHeaderTail);

        // The main window's first update, without a receiver: no marker.
        window->update_fields(0);
        QCOMPARE(body(), QString());
        QVERIFY(!window->isEnabled());
        QVERIFY(!timer()->isActive());
    }

    // The markers and lines through connections, disconnections and a
    // firmware 3.x receiver.
    void markersFollowTheConnection() {
        window->update_fields(0);
        int id = connectReceiver("4.1.0");
        QString expected = kConnected + versionLines("4.1.0");
        QCOMPARE(body(), expected);
        QVERIFY(window->isEnabled());
        QVERIFY(timer()->isActive());
        QCOMPARE(timer()->interval(), 200);

        // A second update while connected: only the connected marker.
        window->update_fields(1);
        expected += kConnected;
        QCOMPARE(body(), expected);

        // Every poll without a receiver updates; one marker.
        disconnectReceiver(id);
        window->update_fields(0);
        window->update_fields(0);
        expected += kDisconnected;
        QCOMPARE(body(), expected);
        QVERIFY(!window->isEnabled());
        QVERIFY(!timer()->isActive());

        vr::replug(id);
        QCOMPARE(vy_open_device(VYREL_USB_VID, VYREL_MFR_APP), 2);
        window->update_fields(1);
        expected += kConnected + versionLines("4.1.0");
        QCOMPARE(body(), expected);
        disconnectReceiver(id);
        expected += kDisconnected;
        QCOMPARE(body(), expected);
    }

    // Firmware 3.x: the connected marker, its version and the two errors;
    // no polling. Going away then writes no marker, since the one before
    // this connection still counts.
    void firmware3HasNoLog() {
        window->update_fields(0);
        vr::Plug p;
        p.persona = "usb-fw";
        p.version = "3.11.0";
        const int id = vr::plug(p);
        QCOMPARE(vy_open_device(VYREL_USB_VID, VYREL_MFR_APP), 2);
        window->update_fields(1);
        QCOMPARE(body(), kConnected + "Firmare Version: v3.11\n"
                                      "ERROR: Incompatible Device. Vyrel Gen1 internal logging Not supported\n"
                                      "ERROR: IR Debugging not supported on Gen1 hardware\n");
        QVERIFY(!window->isEnabled());
        QVERIFY(!timer()->isActive());
        QVERIFY(!debugBox()->isChecked());
        const QString connected = body();
        disconnectReceiver(id);
        QCOMPARE(body(), connected);
    }

    void firmware40HasNoLog() {
        window->update_fields(0);
        const int id = connectReceiver("4.0.0");
        QVERIFY(id > 0);
        vy_set_debug_pipe(0, 1);
        QCOMPARE(body(), kConnected + "IR Debugging not supported. Firmware version v4.1.0+ required.\n" +
                             versionLines("4.0.0"));
        QVERIFY(!debugBox()->isChecked());
        QVERIFY(window->isEnabled());
        // The first poll finds no log: one error line, then silence.
        QTRY_VERIFY(!timer()->isActive());
        QVERIFY(body().endsWith("ERROR. Firmware upgrade required. (fw >= 4.1.0)\n"));
        QVERIFY(!window->isEnabled());
        QVERIFY(vr::debug_pipe(id, 0));
    }

    void queuedTextAppearsWithinATick() {
        window->update_fields(0);
        const int id = connectReceiver("4.9.8");
        const QString before = text();
        // Longer than one reply, so it arrives in several pieces.
        const std::string line = "ir: frame 0123456789 abcdefghijklmnopqrstuvwxyz done\n";
        vr::append_log(id, line);
        vr::append_log(id, "second line\n");
        QTRY_COMPARE(text(), before + QString::fromStdString(line) + "second line\n");
        QCOMPARE(vr::commands().back(), std::string("dmesg_wib"));
        saveScreenshot(window, "device_log");
    }

    // Text arriving while the user selects some: the selection goes, and
    // the text is added at the end.
    void arrivingTextGoesToTheEnd() {
        window->update_fields(0);
        const int id = connectReceiver("4.9.8");
        QTextEdit *view = child<QTextEdit>("log_view");
        QTextCursor c = view->textCursor();
        c.setPosition(0);
        c.setPosition(5, QTextCursor::KeepAnchor);
        view->setTextCursor(c);
        vr::append_log(id, "tail\n");
        QTRY_VERIFY(text().endsWith("tail\n"));
        QVERIFY(!view->textCursor().hasSelection());
        QCOMPARE(view->textCursor().position(), view->document()->characterCount() - 1);
    }

    // A receiver that never runs out of text: one poll reads a bounded
    // number of pieces and returns.
    void onePollReadsABoundedAmount() {
        window->update_fields(0);
        const int id = connectReceiver("4.9.8");
        QVERIFY(id > 0);
        timer()->stop();
        vr::script("dmesg_wib", {'x'});
        vr::clear_trace();
        window->timerTop();
        QCOMPARE(commandCount("dmesg_wib"), DeviceLog::kMaxChunksPerPoll);
        QVERIFY(body().endsWith(QString(DeviceLog::kMaxChunksPerPoll, 'x')));
        vr::clear_trace();
        window->timerTop();
        QCOMPARE(commandCount("dmesg_wib"), DeviceLog::kMaxChunksPerPoll);
    }

    void debugSwitch() {
        window->update_fields(0);
        const int id = connectReceiver("4.9.8");
        QVERIFY(!debugBox()->isChecked());
        debugBox()->click();
        QVERIFY(vr::debug_pipe(id, 0));
        debugBox()->click();
        QVERIFY(!vr::debug_pipe(id, 0));

        // The switch shows the receiver's state on connection.
        vy_set_debug_pipe(0, 1);
        window->update_fields(1);
        QVERIFY(debugBox()->isChecked());
        QVERIFY(vr::debug_pipe(id, 0));
    }

    // Showing the receiver's state writes nothing: a failed read shows the
    // switch on but leaves IR debugging off, and the "not supported" paths
    // uncheck it without switching anything.
    void fillsWriteNothing() {
        window->update_fields(0);
        const int id = connectReceiver("4.9.8");
        vr::script("debug_pipe", {}, 255);
        window->update_fields(1);
        QVERIFY(debugBox()->isChecked());
        QVERIFY(!vr::debug_pipe(id, 0));
        QCOMPARE(commandCount("debug_pipe"), 2); // the two reads
    }
    void unsupportedPollWritesNothing() {
        window->update_fields(0);
        const int id = connectReceiver("4.0.0");
        vy_set_debug_pipe(0, 1);
        debugBox()->setChecked(true);
        vr::clear_trace();
        window->timerTop();
        QVERIFY(!debugBox()->isChecked());
        QCOMPARE(commandCount("debug_pipe"), 0);
        QVERIFY(vr::debug_pipe(id, 0));
    }

    void saveWritesTheText() {
        window->update_fields(0);
        const int id = connectReceiver("4.9.8");
        vr::append_log(id, "line one\nline two\n");
        QTRY_VERIFY(text().endsWith("line two\n"));
        const QString path = dir->filePath("log.txt");
        QDir().mkpath(QDir::homePath() + "/Desktop");
        FileDialogDriver files;
        files.answer(path);
        child<QPushButton>("save_button")->click();
        QCOMPARE(files.dialogs().size(), 1);
        QCOMPARE(files.dialogs()[0].caption, QString("Save File"));
        QCOMPARE(files.dialogs()[0].file, QDir::homePath() + "/Desktop/my_vyrel_log.txt");
        QCOMPARE(files.dialogs()[0].filters, QStringList{"Text files (*.txt)"});
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray saved = f.readAll();
        QCOMPARE(saved, text().toLocal8Bit());
        QVERIFY(!saved.contains('\r'));
        QVERIFY(saved.endsWith("line one\nline two\n"));
        // The folder reached the disk as it stands now, the log renamed in.
        QVERIFY(!watched::folder_syncs().empty());
        std::set<std::string> entries;
        const QDir::Filters all = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden;
        for (const QString &name : QDir(dir->path()).entryList(all))
            entries.insert(name.toStdString());
        QVERIFY(watched::folder_syncs().back() == entries);
        // A successful save leaves the polling as it was.
        QCOMPARE(timer()->interval(), 200);
        QVERIFY(timer()->isActive());
    }

    void cancelSlowsPollingUntilTheNextConnection() {
        window->update_fields(0);
        connectReceiver("4.9.8");
        FileDialogDriver files;
        files.answer(QString());
        child<QPushButton>("save_button")->click();
        QCOMPARE(files.dialogs().size(), 1);
        QCOMPARE(timer()->interval(), 1000);
        QVERIFY(timer()->isActive());
        QVERIFY(QDir(dir->path()).isEmpty());
        window->update_fields(1);
        QCOMPARE(timer()->interval(), 200);
    }

    // A file that cannot be opened, and one whose writing fails part-way:
    // the error box, slower polling, and an earlier file left whole.
    void failedSaveShowsTheErrorBox_data() {
        QTest::addColumn<bool>("writeFails");
        QTest::newRow("cannot open") << false;
        QTest::newRow("write fails") << true;
    }
    void failedSaveShowsTheErrorBox() {
        QFETCH(bool, writeFails);
        window->update_fields(0);
        const int id = connectReceiver("4.9.8");
        vr::append_log(id, std::string(300, 'z') + "\n");
        QTRY_VERIFY(text().endsWith("z\n"));
        const QString path = writeFails ? dir->filePath("old.txt") : QStringLiteral("/proc/vyrel_log.txt");
        const QByteArray old = "an earlier log\n";
        if (writeFails) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(old);
        }
        FileDialogDriver files;
        files.answer(path);
        ModalDriver boxes;
        if (writeFails)
            boxes.answer("Yes"); // the file dialog's question: replace the earlier file
        {
            FileSizeLimit limit(writeFails ? 64 : RLIM_INFINITY);
            child<QPushButton>("save_button")->click();
        }
        QCOMPARE(boxes.boxes().size(), writeFails ? 2 : 1);
        QCOMPARE(boxes.boxes().last().title, QString("Errore"));
        QCOMPARE(boxes.boxes().last().text, QString("Non posso salvare il file"));
        QCOMPARE(boxes.boxes().last().buttons, QStringList{"OK"});
        QCOMPARE(timer()->interval(), 1000);
        QVERIFY(timer()->isActive());
        QVERIFY(text().endsWith("z\n"));
        if (writeFails) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), old);
            QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList{"old.txt"});
        } else {
            QVERIFY(!QFile::exists(path));
        }
    }

    // A file system that cannot sync a folder still saves the log; any
    // other failure of the folder sync shows the error box.
    void folderSyncFailure_data() {
        QTest::addColumn<int>("err");
        QTest::addColumn<bool>("saved");
        QTest::newRow("EINVAL") << EINVAL << true;
        QTest::newRow("ENOTSUP") << ENOTSUP << true;
        QTest::newRow("EIO") << EIO << false;
    }
    void folderSyncFailure() {
        QFETCH(int, err);
        QFETCH(bool, saved);
        window->update_fields(0);
        const int id = connectReceiver("4.9.8");
        vr::append_log(id, "synced or not\n");
        QTRY_VERIFY(text().endsWith("synced or not\n"));
        const QString path = dir->filePath("log.txt");
        FileDialogDriver files;
        files.answer(path);
        ModalDriver boxes;
        {
            watched::FolderSyncFails fails(err);
            child<QPushButton>("save_button")->click();
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), text().toLocal8Bit());
        if (saved) {
            QVERIFY(boxes.boxes().isEmpty());
            QCOMPARE(timer()->interval(), 200);
        } else {
            QCOMPARE(boxes.boxes().size(), 1);
            QCOMPARE(boxes.boxes()[0].text, QString("Non posso salvare il file"));
            QCOMPARE(timer()->interval(), 1000);
        }
    }

    void clearLeavesTheHeader() {
        window->update_fields(0);
        const int id = connectReceiver("4.9.8");
        vr::append_log(id, "some text\n");
        QTRY_VERIFY(text().endsWith("some text\n"));
        child<QPushButton>("clear_button")->click();
        QCOMPARE(text().count('\n'), 3);
        QCOMPARE(text().section('\n', 1), kHeaderTail);
        // Polling goes on into the cleared view.
        vr::append_log(id, "after\n");
        QTRY_COMPARE(body(), QString("after\n"));
    }
};

VYREL_GUI_TEST_MAIN(TestDeviceLog)
#include "test_device_log.moc"
