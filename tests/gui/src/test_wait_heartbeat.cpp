// The window keeps painting through every wait on the receiver, whichever
// call waits and whatever the receiver leaves unanswered: on a bus that
// follows real time, a 20 ms heartbeat of the event loop, started at the
// step each case is about, never stops for longer than half a second.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

#include "mainwindow.h"
#include "qtest/file_dialog_driver.h"
#include "qtest/heartbeat.h"
#include "qtest/main_window_test.h"
#include "virtual_receiver.h"
#include "wait_tick.h"

namespace {

// Far below the freezes of a wait without ticks (seconds), and above what a
// loaded machine adds to the 250 ms between two ticks.
constexpr qint64 kLongestPauseMs = 500;
// A wait the receiver leaves unanswered may take this long as a whole.
constexpr int kSlowWaitMs = 120000;

int count(const std::vector<std::string> &sent, const char *command) {
    return int(std::count(sent.begin(), sent.end(), command));
}

} // namespace

class TestWaitHeartbeat : public MainWindowTest {
    Q_OBJECT

    QTemporaryDir files;
    Heartbeat heartbeat;

    QString line() { return namedChild<QLabel>(window, "Notification")->text(); }
    QString version() { return namedChild<QLabel>(window, "version")->text(); }
    void trigger(const char *action) { namedChild<QAction>(window, action)->trigger(); }
    void open() {
        window = new MainWindow;
        window->show();
    }
    void openConnected(const char *receiver) {
        QVERIFY(vr::configure(receiver));
        open();
        QTRY_COMPARE(window->getConnection(), 2);
    }
    void verifyPainted() {
        heartbeat.stop();
        QVERIFY(heartbeat.turns() > 1);
        // What the library promises whatever the load: a tick for every
        // interval of the wait, each a turn (room for ticks run late).
        const qint64 ticksDue = heartbeat.elapsedMs() / TIME_TICK_EVERY_MS;
        QVERIFY2(heartbeat.turns() >= ticksDue / 4,
                 qPrintable(QStringLiteral("%1 turns in %2 ms").arg(heartbeat.turns()).arg(heartbeat.elapsedMs())));
        QVERIFY2(heartbeat.longestGapMs() <= kLongestPauseMs,
                 qPrintable(QStringLiteral("%1 ms without a turn").arg(heartbeat.longestGapMs())));
    }

  protected slots:
    void cleanup() {
        heartbeat.stop();
        MainWindowTest::cleanup();
    }

  private slots:
    // File > Upgrade Firmware; the receiver leaves the next three version
    // requests unanswered as the image is picked. The window asks none of
    // its own: the version the open read serves.
    void upgradeFromAFileWithVersionsUnanswered() {
        openConnected("hid-fw,version=4.9.8,sku=Vyrel 2.0 [pemby]");
        FileDialogDriver dialogs;
        dialogs.answer(QStringLiteral(":/firmware/pemby.release.bin"));
        vr::clear_trace();
        vr::fault_on("getversion", vr::Fault::NoReply, 0, 3);
        // Timed from the image picked: the waits on the receiver follow.
        connect(&dialogs, &FileDialogDriver::answered, &heartbeat, &Heartbeat::start);
        trigger("actionUploadFirmware");
        verifyPainted();
        const std::vector<std::string> sent = vr::commands();
        const auto toBootloader = std::find(sent.begin(), sent.end(), "bflag_stay");
        QVERIFY(toBootloader != sent.end());
        QVERIFY(std::find(sent.begin(), toBootloader, "getversion") == toBootloader);
        QVERIFY(count(sent, "getversion") >= 3);
    }

    // The built-in upgrade over bootloader 3.3, whose header goes
    // unanswered, or which answers nothing at all: the SKU read, the box
    // and the way back to the firmware.
    void builtInUpgradeOverASilentBootloader_data() {
        QTest::addColumn<QString>("silent");
        QTest::newRow("header unanswered") << "silent=peek";
        QTest::newRow("nothing answered") << "silent=peek,silent=flash_info,silent=checkapp,silent=uncrypt,"
                                             "silent=enterapp,silent=get_log";
    }
    void builtInUpgradeOverASilentBootloader() {
        QFETCH(QString, silent);
        QVERIFY(vr::configure(("hid-fw,version=4.5.0,sku=Vyrel 2.0 [pemby],boot=3.3.0," + silent).toStdString()));
        driver->answer("Yes");
        driver->answer("OK");
        open();
        // Timed from the upgrade's start: the offer answered.
        QTimer upgradeStart;
        connect(&upgradeStart, &QTimer::timeout, this, [&] {
            if (window->isBusy()) {
                heartbeat.start();
                upgradeStart.stop();
            }
        });
        upgradeStart.start(0);
        QTRY_COMPARE_WITH_TIMEOUT(driver->boxes().size(), 2, kSlowWaitMs);
        QCOMPARE(driver->boxes().at(1).text, MainWindow::kHeaderUnreadable);
        QTRY_COMPARE(line(), MainWindow::kHeaderUnreadable);
        verifyPainted();
    }

    // Save, Load and Clear Configuration with one request unanswered. The
    // status poll and the device log's poll wait out the call: neither asks
    // the receiver while the request goes unanswered, the window shows the
    // receiver connected throughout, and the failure stays on the line.
    void configurationWithARequestUnanswered_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("waiting");
        QTest::addColumn<QString>("failed");
        QTest::newRow("save") << "actionSaveConfiguration" << "cfg1_read" << "File being saved, please wait..."
                              << "Could not save file";
        QTest::newRow("load") << "actionLoadConfiguration" << "cfg1_write" << "File being restored, please wait..."
                              << "Could not restore file";
        QTest::newRow("clear") << "actionClearConfiguration" << "format" << "Clearing vyrel memory, please wait..."
                               << "Clear failed";
    }
    void configurationWithARequestUnanswered() {
        QFETCH(QString, action);
        QFETCH(QString, command);
        QFETCH(QString, waiting);
        QFETCH(QString, failed);
        openConnected("hid-fw,version=4.9.8");
        const QString path = files.filePath("backup.vcfg");
        FileDialogDriver dialogs;
        if (action == "actionLoadConfiguration") {
            dialogs.answer(path);
            trigger("actionSaveConfiguration");
            QCOMPARE(line(), QString("File saved"));
        }
        dialogs.answer(path);
        driver->answer("OK");
        vr::clear_trace();
        vr::fault_on(command.toStdString(), vr::Fault::NoReply);
        // What the window shows at each turn while the request waits.
        QSet<QString> shown;
        QTimer look; // the test's, so it runs inside the wait
        connect(&look, &QTimer::timeout, this, [&] {
            if (window->isBusy())
                shown << window->windowTitle().section(" - ", -1) + " | " + version() + " | " + line();
        });
        look.start(20);
        // Timed from the file picked (Clear has none: from its trigger).
        connect(&dialogs, &FileDialogDriver::answered, &heartbeat, &Heartbeat::start);
        if (action == "actionClearConfiguration")
            heartbeat.start();
        trigger(qPrintable(action));
        verifyPainted();
        look.stop();
        QCOMPARE(shown.values(), QList<QString>{"Connected | Firmware v4.9.8 | " + waiting});
        QCOMPARE(line(), failed);
        std::vector<std::string> sent = vr::commands();
        const auto unanswered = std::find(sent.begin(), sent.end(), command.toStdString());
        QVERIFY(unanswered != sent.end());
        sent.erase(sent.begin(), unanswered);
        // At most one of each once the call is over, as its end paints.
        QVERIFY2(count(sent, "ir_state") <= 1, qPrintable(QString::number(count(sent, "ir_state"))));
        QVERIFY2(count(sent, "dmesg_wib") <= 1, qPrintable(QString::number(count(sent, "dmesg_wib"))));
        QTest::qWait(1000); // polls after the call
        QCOMPARE(line(), failed);
        QCOMPARE(window->windowTitle().section(" - ", -1), QString("Connected"));
        QCOMPARE(version(), QString("Firmware v4.9.8"));
    }

    // A too-new receiver, refused, that then stops answering its version:
    // the poll that finds it so. A close asked for meanwhile comes once the
    // poll is over, not inside it, where it would close the receiver under
    // the request that waits.
    void refusedReceiverFallsSilent() {
        QVERIFY(vr::configure("hid-fw,version=4.10.0"));
        driver->answer("OK");
        open();
        QTRY_COMPARE(line(), QString("Error: Unsupported firmware version"));
        vr::clear_trace();
        vr::fault_on("getversion", vr::Fault::NoReply, 0, -1);
        int closedAt = -1;
        QTimer closing; // the test's, so it runs inside the wait
        closing.setSingleShot(true);
        connect(&closing, &QTimer::timeout, this, [&] {
            if (!window->close())
                closedAt = count(vr::commands(), "getversion");
        });
        heartbeat.start();
        closing.start(1000);
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), kSlowWaitMs);
        verifyPainted();
        QVERIFY(closedAt >= 1);
        // Its check through the handle left open, then the open that fails.
        QVERIFY(count(vr::commands(), "getversion") >= 4);
    }

    // File > Advanced > Force FW Upgrade on a libusb receiver: the waits
    // over libusb, among them transfers the receiver is slow to answer,
    // which the window waits out turning.
    void forcedUpgradeOverLibusb() {
        openConnected("usb-fw,version=3.11.0");
        window->statusTimer()->stop();
        trigger("actionAdvanced");
        QWidget *advanced = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->inherits("AdvancedWindow"))
                advanced = top;
        QVERIFY(advanced && QTest::qWaitForWindowExposed(advanced));
        driver->answer("Yes");
        vr::slow_controls(1500, 2);
        heartbeat.start();
        namedChild<QAbstractButton>(advanced, "fw_upg_button")->click();
        verifyPainted();
        QCOMPARE(line(), QString("Firmware successfully upgraded"));
    }
};

VYREL_GUI_TEST_MAIN(TestWaitHeartbeat)
#include "test_wait_heartbeat.moc"
