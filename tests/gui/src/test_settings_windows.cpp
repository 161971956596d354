// The main window with its advanced-settings and device-log windows: the
// menu entries show them, connection changes reach them, the record mode
// comes back, and closing the main window closes them.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QGroupBox>
#include <QProgressBar>
#include <QRadioButton>
#include <QTextEdit>

#include "advancedwindow.h"
#include "devicelog.h"
#include "mainwindow.h"
#include "qtest/file_dialog_driver.h"
#include "qtest/main_window_test.h"
#include "virtual_receiver.h"

namespace {

// Searches the application's top-level widgets, which include windows not shown yet, so a window
// is found before its menu entry opens it. qFatal ends the whole test program when none has the
// type, so callers use the result without a null check.
template <typename T> T *topLevel() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<T *>(w))
            return found;
    qFatal("no %s window", T::staticMetaObject.className());
}

// Read afresh at each call, so a test sees what was logged up to that moment. Plain text gives
// each line break as \n, which the expected strings rely on.
QString logText() {
    return topLevel<DeviceLog>()->findChild<QTextEdit *>("log_view")->toPlainText();
}

} // namespace

class TestSettingsWindows : public MainWindowTest {
    Q_OBJECT


    QAction *action(const char *name) { return namedChild<QAction>(window, name); }
    // The main window with a firmware 4.9.8 receiver connected.
    int openWithFirmware() {
        // The window is shown before the receiver is plugged, so the connection is made while the
        // window is already running.
        window = new MainWindow;
        window->show();
        vr::Plug p;
        p.version = "4.9.8";
        const int id = vr::plug(p);
        // The QTRY macros leave the function with a plain return, which one that returns an int
        // cannot do; hence the explicit wait and qFatal.
        if (!QTest::qWaitFor([&] { return window->getConnection() == 2; }, kGuiWaitMs))
            qFatal("the receiver did not connect");
        return id;
    }

  private slots:
    void menuEntriesShowTheWindows() {
        window = new MainWindow;
        window->show();
        AdvancedWindow *advanced = topLevel<AdvancedWindow>();
        DeviceLog *log = topLevel<DeviceLog>();
        QVERIFY(!advanced->isVisible());
        QVERIFY(!log->isVisible());
        // Both are disabled before a receiver connects.
        QVERIFY(!advanced->isEnabled());
        QVERIFY(!log->isEnabled());

        action("actionAdvanced")->trigger();
        QVERIFY(advanced->isVisible());
        action("actionDeviceLog")->trigger();
        QVERIFY(log->isVisible());
        // Triggering the entry again must leave the window open: it shows the window and does not
        // toggle it.
        action("actionAdvanced")->trigger();
        QVERIFY(advanced->isVisible());

        window->close();
        QVERIFY(!advanced->isVisible());
        QVERIFY(!log->isVisible());
    }

    void connectionChangesReachTheWindows() {
        const int id = openWithFirmware();
        AdvancedWindow *advanced = topLevel<AdvancedWindow>();
        QVERIFY(advanced->isEnabled());
        // The advanced window is never opened in this test, so isVisible() would be false whatever
        // the group's state. isVisibleTo() tells whether the group would show once its window
        // does.
        QVERIFY(advanced->findChild<QGroupBox *>("group_gen2")->isVisibleTo(advanced));
        QVERIFY(topLevel<DeviceLog>()->isEnabled());
        QVERIFY(logText().contains("*** Device Connected *** \nFirmware Version: v4.9.8\n"));

        vr::unplug(id);
        QTRY_COMPARE(window->getConnection(), 0);
        QVERIFY(!advanced->isEnabled());
        QVERIFY(!topLevel<DeviceLog>()->isEnabled());
        // Polls go on without a receiver; the marker is written once.
        QTest::qWait(4 * 250);
        // The wait spans a second without a receiver; a marker written at each poll would be
        // counted more than once here.
        QCOMPARE(logText().count("*** Device Disconnected *** \n"), 1);
        QVERIFY(logText().endsWith("*** Device Disconnected *** \n"));
    }

    // A bootloader found at start is upgraded at once; meanwhile both
    // windows count it as absent.
    void bootloaderCountsAsAbsent() {
        vr::install_virtual_clock();
        vr::Plug p;
        p.persona = "hid-bl";
        p.version = "3.3.0";
        p.sku = "Vyrel 2.0 [pemby]";
        vr::plug(p);
        window = new MainWindow;
        // Filled from inside the upgrade, because the state it records is gone by the time
        // connection 2 is reached.
        QList<bool> during;
        // Connected before show(), so that a progress signal sent early is not missed. Each signal
        // with value 0 adds four entries: connection is 1, advanced window enabled, log enabled,
        // log says connected.
        connect(namedChild<QProgressBar>(window, "progressBar"), &QProgressBar::valueChanged, this, [&](int value) {
            if (value == 0)
                during << (window->getConnection() == 1) << topLevel<AdvancedWindow>()->isEnabled()
                       << topLevel<DeviceLog>()->isEnabled() << logText().contains("Device Connected");
        });
        window->show();
        QTRY_COMPARE(window->getConnection(), 2);
        vr::uninstall_virtual_clock();
        // The whole list is compared, so this also checks that value 0 was signalled just once: a
        // second signal would make eight entries, none would leave the list empty.
        QCOMPARE(during, (QList<bool>{true, false, false, false}));
    }

    // A write to the receiver whose reply is lost: the window says so, shows
    // what the receiver holds, and leaves its configuration consistent, so a
    // backup and a restore after it still work.
    void failedWriteIsSaidAndLeavesTheReceiverConsistent_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("skip"); // requests of that name answered first
        QTest::newRow("Fire TV profile, first byte") << "firetv_box" << "cfg1_poke" << 0;
        // With skip at 3 the first three pokes are answered and the fourth loses its reply, so the
        // failure comes after part of the write was done.
        QTest::newRow("Fire TV profile, part-way") << "firetv_box" << "cfg1_poke" << 3;
        QTest::newRow("Kodi profile, the checksum") << "kodi_box" << "updatecrc" << 0;
        QTest::newRow("IR debugging") << "debug_box" << "debug_pipe" << 0;
        QTest::newRow("erase") << "erase" << "delete" << 0;
    }
    void failedWriteIsSaidAndLeavesTheReceiverConsistent() {
        QFETCH(QString, control);
        QFETCH(QString, command);
        QFETCH(int, skip);
        vr::install_virtual_clock();
        const int id = openWithFirmware();
        // Byte 16 holds the profile bits: 1 for Fire TV, 2 for Kodi. It is widened to uint32_t,
        // and cast the same way below, since QCOMPARE wants both sides of one type.
        const uint32_t tablesBefore = vr::config_image(id).at(16);
        vr::fault_on(command.toStdString(), vr::Fault::NoReply, 0, 1, skip);
        if (control == "erase") {
            QTest::mouseClick(namedChild<QWidget>(window, "erase"), Qt::LeftButton);
            QCOMPARE(namedChild<QLabel>(window, "Notification")->text(), QString("Transfer error"));
            // The failed erase closes the connection, so the test waits for it to return before it
            // checks that no operation is left running.
            QTRY_COMPARE(window->getConnection(), 2); // opened again
            QCOMPARE(window->getOperation(), 0);
            QCOMPARE(vr::ir_state(id), 0);
        } else {
            // Queued before the click, because the message box runs its own loop inside click()
            // and must find its answer there.
            driver->answer("OK");
            QCheckBox *check = nullptr;
            // The control is looked up by name in every top-level window, so the data rows need
            // not say which window holds it. click() works on a box in a hidden window as long as
            // it is enabled.
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *found = top->findChild<QCheckBox *>(control))
                    check = found;
            QVERIFY(check);
            const bool before = check->isChecked();
            check->click();
            QCOMPARE(driver->boxes().size(), 1);
            QCOMPARE(driver->boxes().first().text, QString("Could not change the setting on vyrel"));
            // What the receiver holds: as before the change.
            const bool held = control == "debug_box" ? vr::debug_pipe(id, 0)
                                                     : (vr::config_image(id).at(16) & (control == "kodi_box" ? 2 : 1));
            // The masked byte becomes a bool: for Kodi a byte of 3 gives 3 & 2 = 2, which is true.
            // The box must agree with the receiver, and the next line makes sure that both are
            // back at the old value.
            QCOMPARE(check->isChecked(), held);
            QCOMPARE(held, before);
        }
        QVERIFY(vr::config_crc_ok(id));
        QCOMPARE(uint32_t(vr::config_image(id).at(16)), tablesBefore);
        // A backup and a restore after it.
        QTemporaryDir files;
        const QString path = files.filePath("after.vcfg");
        FileDialogDriver dialogs;
        // The path is queued before the action is triggered, as the dialog is answered within
        // trigger(). The same path is queued again for the restore, which thus reads the backup
        // just written.
        dialogs.answer(path);
        action("actionSaveConfiguration")->trigger();
        QCOMPARE(namedChild<QLabel>(window, "Notification")->text(), QString("File saved"));
        dialogs.answer(path);
        action("actionLoadConfiguration")->trigger();
        QCOMPARE(namedChild<QLabel>(window, "Notification")->text(), QString("File restored"));
        QVERIFY(vr::config_crc_ok(id));
    }

    void recordModeReachesTheMainWindow() {
        const int id = openWithFirmware();
        action("actionAdvanced")->trigger();
        AdvancedWindow *advanced = topLevel<AdvancedWindow>();
        // The click below is placed by the button's height, so the window has to be laid out and
        // on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(advanced));
        auto *macro = advanced->findChild<QRadioButton *>("record_macro_button");
        // A radio button takes clicks only on its indicator and label. The point 6 pixels from the
        // left edge hits the indicator, while the centre of a button wider than its text could
        // miss both.
        QTest::mouseClick(macro, Qt::LeftButton, {}, QPoint(6, macro->height() / 2));
        QCOMPARE(window->getRecordMode(), 1);
        QVERIFY(window->findChild<QWidget *>("go")->isHidden());

        // A new connection sets the mode back to normal.
        vr::unplug(id);
        // The loss has to be noticed before the replug; otherwise the old connection, still at 2,
        // would satisfy the next wait at once.
        QTRY_COMPARE(window->getConnection(), 0);
        vr::replug(id);
        QTRY_COMPARE(window->getConnection(), 2);
        QCOMPARE(window->getRecordMode(), 0);
        QVERIFY(advanced->findChild<QRadioButton *>("record_normal_button")->isChecked());
    }
};

VYREL_GUI_TEST_MAIN(TestSettingsWindows)
#include "test_settings_windows.moc"
