// The main window with its advanced-settings and device-log windows: the
// menu entries show them, connection changes reach them, the record mode
// comes back, and closing the main window closes them.
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QProgressBar>
#include <QRadioButton>
#include <QTextEdit>

#include "advancedwindow.h"
#include "devicelog.h"
#include "mainwindow.h"
#include "qtest/main_window_test.h"
#include "virtual_receiver.h"

namespace {

template <typename T> T *topLevel() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<T *>(w))
            return found;
    qFatal("no %s window", T::staticMetaObject.className());
}

QString logText() {
    return topLevel<DeviceLog>()->findChild<QTextEdit *>("log_view")->toPlainText();
}

} // namespace

class TestSettingsWindows : public MainWindowTest {
    Q_OBJECT


    QAction *action(const char *name) { return namedChild<QAction>(window, name); }
    // The main window with a firmware 4.9.8 receiver connected.
    int openWithFirmware() {
        window = new MainWindow;
        window->show();
        vr::Plug p;
        p.version = "4.9.8";
        const int id = vr::plug(p);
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
        QVERIFY(advanced->findChild<QGroupBox *>("group_gen2")->isVisibleTo(advanced));
        QVERIFY(topLevel<DeviceLog>()->isEnabled());
        QVERIFY(logText().contains("*** Device Connected *** \nFirmware Version: v4.9.8\n"));

        vr::unplug(id);
        QTRY_COMPARE(window->getConnection(), 0);
        QVERIFY(!advanced->isEnabled());
        QVERIFY(!topLevel<DeviceLog>()->isEnabled());
        // Polls go on without a receiver; the marker is written once.
        QTest::qWait(4 * 250);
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
        QList<bool> during;
        connect(namedChild<QProgressBar>(window, "progressBar"), &QProgressBar::valueChanged, this, [&](int value) {
            if (value == 0)
                during << (window->getConnection() == 1) << topLevel<AdvancedWindow>()->isEnabled()
                       << topLevel<DeviceLog>()->isEnabled() << logText().contains("Device Connected");
        });
        window->show();
        QTRY_COMPARE(window->getConnection(), 2);
        vr::uninstall_virtual_clock();
        QCOMPARE(during, (QList<bool>{true, false, false, false}));
    }

    void recordModeReachesTheMainWindow() {
        const int id = openWithFirmware();
        action("actionAdvanced")->trigger();
        AdvancedWindow *advanced = topLevel<AdvancedWindow>();
        QVERIFY(QTest::qWaitForWindowExposed(advanced));
        auto *macro = advanced->findChild<QRadioButton *>("record_macro_button");
        QTest::mouseClick(macro, Qt::LeftButton, {}, QPoint(6, macro->height() / 2));
        QCOMPARE(window->getRecordMode(), 1);
        QVERIFY(window->findChild<QWidget *>("go")->isHidden());

        // A new connection sets the mode back to normal.
        vr::unplug(id);
        QTRY_COMPARE(window->getConnection(), 0);
        vr::replug(id);
        QTRY_COMPARE(window->getConnection(), 2);
        QCOMPARE(window->getRecordMode(), 0);
        QVERIFY(advanced->findChild<QRadioButton *>("record_normal_button")->isChecked());
    }
};

VYREL_GUI_TEST_MAIN(TestSettingsWindows)
#include "test_settings_windows.moc"
