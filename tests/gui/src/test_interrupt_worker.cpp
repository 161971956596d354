// Firmware 1.x: the worker thread waits on the receiver's interrupt
// endpoint while the window stays responsive, and its result reaches the
// window's result slots.
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>

#include "graphicskey.h"
#include "graphicskeyboard.h"
#include "mainwindow.h"
#include "qtest/gui_test.h"
#include "virtual_receiver.h"
#include "vyrel_interrupt.h"
#include "window_tick.h"

class TestInterruptWorker : public QObject {
    Q_OBJECT

    vyrel_interrupt *worker = nullptr;
    MainWindow *window = nullptr;
    ModalDriver *driver = nullptr;
    int receiver = 0;

    QString notification() { return namedChild<QLabel>(window, "Notification")->text(); }
    void clickFirstKey() {
        GraphicsKey *key = window->currentKeyboard()->getKeys().first();
        window->keyboard_clicked(key, {}, false);
    }
    // Bounded real-time wait until the worker blocks on the endpoint.
    bool waiting() {
        for (int i = 0; i < 500 && !vr::waiting_for_result(receiver); ++i)
            QTest::qWait(10);
        return vr::waiting_for_result(receiver);
    }

  private slots:
    void init() {
        vr::reset_all();
        driver = new ModalDriver(this);
        vr::Plug p;
        p.persona = "usb-fw";
        p.version = "1.2";
        receiver = vr::plug(p);
        worker = new vyrel_interrupt;
        window = new MainWindow(worker);
        window->show();
        QTRY_COMPARE(window->getConnection(), 2);
    }
    void cleanup() {
        window->close();
        QVERIFY(!worker->isRunning());
        delete window;
        delete worker;
        delete driver;
        vr::reset_all();
    }

    void resultByte_data() {
        QTest::addColumn<int>("byte");
        QTest::addColumn<QString>("answer"); // of the box the result opens
        QTest::addColumn<QString>("text");
        QTest::newRow("0 recorded") << 0 << "" << "Recorded successfully";
        QTest::newRow("1 no space") << 1 << "" << "No more space for new buttons";
        QTest::newRow("2 exists") << 2 << "Cancel" << "Canceled";
        QTest::newRow("3 not found") << 3 << "OK" << "Error Recording button";
    }
    void resultByte() {
        QFETCH(int, byte);
        QFETCH(QString, answer);
        QFETCH(QString, text);
        if (!answer.isEmpty())
            driver->answer(answer);
        clickFirstKey();
        QVERIFY(waiting());
        QVERIFY(worker->isRunning());
        QVERIFY(!window->statusTimer()->isActive());
        vr::push_interrupt(receiver, {uint8_t(byte)});
        QTRY_COMPARE(notification(), text);
        QCOMPARE(driver->boxes().size(), answer.isEmpty() ? 0 : 1);
        QVERIFY(window->statusTimer()->isActive());
        QTRY_VERIFY(!worker->isRunning());
    }

    void unplugDuringTheWait() {
        clickFirstKey();
        QVERIFY(waiting());
        vr::unplug(receiver);
        QTRY_COMPARE(notification(), QString("Transfer error"));
        QVERIFY(window->statusTimer()->isActive());
    }

    // A second request while the first still waits starts nothing; the
    // one wait delivers one result.
    void repeatedStart() {
        QSignalSpy results(worker, &vyrel_interrupt::record_success);
        clickFirstKey();
        QVERIFY(waiting());
        clickFirstKey(); // stops
        QCOMPARE(notification(), QString("Recording stopped"));
        clickFirstKey();
        QVERIFY(worker->isRunning());
        vr::push_interrupt(receiver, {0});
        QTRY_COMPARE(notification(), QString("Recorded successfully"));
        QTRY_VERIFY(!worker->isRunning());
        QTest::qWait(100);
        QCOMPARE(results.size(), 1);
    }

    // A result that comes while a library call of the window waits (its
    // tick turns the event loop, as the library calls it) is acted on once
    // that call is over, not inside it.
    void resultDuringAWaitIsActedOnAfterIt() {
        clickFirstKey();
        QVERIFY(waiting());
        vr::push_interrupt(receiver, {0});
        // The result is queued for the window; nothing has turned the loop.
        QVERIFY(worker->wait(5000));
        const QString before = notification();
        WaitTick::turn();
        QCOMPARE(notification(), before);
        QTRY_COMPARE(notification(), QString("Recorded successfully"));
    }

    // Closing ends the wait and joins the thread; its result goes nowhere.
    void closeDuringTheWait() {
        QSignalSpy failures(worker, &vyrel_interrupt::transfer_failed);
        clickFirstKey();
        QVERIFY(waiting());
        QVERIFY(window->close());
        QVERIFY(!worker->isRunning());
        QTest::qWait(50);
        QCOMPARE(failures.size(), 0);
        QVERIFY(vr::counters().libusb_handles == 0);
    }
};

VYREL_GUI_TEST_MAIN(TestInterruptWorker)
#include "test_interrupt_worker.moc"
