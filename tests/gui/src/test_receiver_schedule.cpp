// The main window on a receiver configured as VYREL_VIRTUAL_RECEIVER text,
// as vyrel-gui-virtual starts it: in real time, plugged on its schedule,
// with auto-presses that answer recordings. Waits are timed from the event
// they wait for and generous, so a loaded machine meets them.
#include <QElapsedTimer>
#include <QLabel>

#include "mainwindow.h"
#include "qtest/main_window_test.h"
#include "virtual_receiver.h"

class TestReceiverSchedule : public MainWindowTest {
    Q_OBJECT


    QString notification() { return namedChild<QLabel>(window, "Notification")->text(); }
    bool titleEndsWith(const char *state) { return window->windowTitle().endsWith(QLatin1String(" - ") + state); }
    void open() {
        window = new MainWindow;
        window->show();
    }
    void startSequence() { QTest::mousePress(namedChild<QWidget>(window, "go"), Qt::LeftButton); }

  private slots:
    void receiverPluggedAfterADelay() {
        QElapsedTimer since;
        since.start();
        QVERIFY(vr::configure("hid-fw,plug=1000"));
        QVERIFY(!vr::present(1));
        open();
        QVERIFY(titleEndsWith("Disconnected"));
        QTRY_VERIFY_WITH_TIMEOUT(titleEndsWith("Connected"), 1000 + kGuiWaitMs);
        QVERIFY(since.elapsed() >= 1000);
        QCOMPARE(window->getConnection(), 2);
    }

    // The cable is pulled once the receiver waits for the first key's button.
    void unplugDuringRecordingIsATransferError() {
        QVERIFY(vr::configure("hid-fw"));
        open();
        QTRY_COMPARE(window->getConnection(), 2);
        startSequence();
        QTRY_VERIFY(notification().startsWith("Press the button to be paired with"));
        QCOMPARE(window->getOperation(), 2);
        vr::unplug(1);
        QTRY_COMPARE(notification(), QString("Transfer error"));
        QVERIFY(!vr::present(1));
    }

    // The second key of the sequence gets the first one's button again.
    void repeatedPressFindsTheButtonStored() {
        QVERIFY(vr::configure("hid-fw,autopress=200,pressrepeat=1"));
        open();
        QTRY_COMPARE(window->getConnection(), 2);
        driver->answer("Start over");
        startSequence();
        QTRY_COMPARE(driver->boxes().size(), 1);
        QCOMPARE(driver->boxes().first().text, QString("Button already exists."));
        QTRY_COMPARE(notification(), QString("Clear finished"));
        QCOMPARE(vr::config_image(1).size(), size_t(28));
    }
};

VYREL_GUI_TEST_MAIN(TestReceiverSchedule)
#include "test_receiver_schedule.moc"
