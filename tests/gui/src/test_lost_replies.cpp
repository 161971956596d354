// One lost reply is no evidence: it never ends the automated sequence or a
// Redo, never drops an action confirmed in a box, and never makes the window
// say more than it read. What the window keeps to act on later (the
// receiver a box asked about, a result state to clear, a stop that failed)
// acts only on what the receiver answers.
#include <QAction>
#include <QApplication>
#include <QGraphicsView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

#include "advancedwindow.h"
#include "graphicskey.h"
#include "graphicskeyboard.h"
#include "mainwindow.h"
#include "qtest/main_window_test.h"
#include "qtest/receiver_memory.h"
#include "virtual_receiver.h"
#include "vyrel_driver.h"

namespace {

const QString kDidNotAnswer = QStringLiteral("vyrel did not answer: nothing was done");
const QString kBackToNormal = QStringLiteral("vyrel is back to normal operation");
const QString kNotStopped = QStringLiteral("Could not stop vyrel erasing: a button pressed now may be erased");
} // namespace

class TestLostReplies : public VirtualClockWindowTest {
    Q_OBJECT

    int id = 0;

    QString line() { return namedChild<QLabel>(window, "Notification")->text(); }
    QString title() { return window->windowTitle().section(" - ", -1); }
    void trigger(const char *action) { namedChild<QAction>(window, action)->trigger(); }
    void press(const char *button) { QTest::mousePress(namedChild<QWidget>(window, button), Qt::LeftButton); }
    void start() {
        vr::Plug p;
        p.version = "4.9.8";
        p.sku = "Vyrel 2.0 [pemby]";
        p.boot_version = "3.3.0";
        id = vr::plug(p);
        openWindowConnected();
    }
    void click(const QString &name) { clickFullKeyboardKey(window, name); }
    // Button 0x1111 stored through the window.
    void recordOne() {
        click("a");
        vr::press(id, 0x1111);
        QTRY_COMPARE(line(), QString("Recorded successfully"));
        QCOMPARE(storedButtons(id), 1);
    }
    static size_t openCount() {
        const std::vector<std::string> calls = vr::calls();
        return size_t(std::count(calls.begin(), calls.end(), "hid_open_path"));
    }
    // Polls run meanwhile, each reading the receiver's state.
    void letPollsRun() {
        const int before = commandCount("ir_state");
        QTRY_VERIFY(commandCount("ir_state") >= before + 3);
    }
    // The stop of an erase fails (both tries' replies lost, or the request
    // never written); the window says so and reopens the receiver.
    void stopFails(vr::Fault how) {
        press("erase");
        QCOMPARE(window->getOperation(), 3);
        vr::fault_on("clearstate", how, 0, 2);
        press("erase");
        QCOMPARE(line(), kNotStopped);
        // Closed: the poll opens it again.
        const size_t before = openCount();
        QTRY_VERIFY(openCount() > before);
        QTRY_COMPARE(title(), QString("Connected"));
    }

  private slots:
    // Go with the reply of the first clear-state lost: asked again, the
    // sequence goes on to its end.
    void sequenceWithAClearStateReplyLost() {
        start();
        vr::clear_trace();
        vr::fault_on("clearstate", vr::Fault::NoReply, 0, 1);
        press("go");
        for (uint32_t i = 0; i < 6; ++i) {
            QTRY_VERIFY2(line().startsWith("Press the button to be paired with"), qPrintable(line()));
            vr::press(id, 0x100 + i);
            QTRY_VERIFY(line() == "Recorded successfully" || line() == "Congratulations, you're all done!");
        }
        QTRY_COMPARE(line(), QString("Congratulations, you're all done!"));
        QCOMPARE(window->getOperation(), 0);
        QCOMPARE(storedButtons(id), 6);
        QCOMPARE(vr::ir_state(id), 0);
        QCOMPARE(title(), QString("Connected"));
        QVERIFY(driver->boxes().isEmpty());
        QCOMPARE(commandCount("vy_sync0"), 1); // the library's, ahead of the second try
    }

    // A press that repeats the stored button, the reply of that clear-state
    // lost: "Button already exists.", and Redo records again.
    void redoWithAClearStateReplyLost() {
        start();
        recordOne();
        vr::set_autopress(id, 1500, true);
        vr::fault_on("clearstate", vr::Fault::NoReply, 0, 1);
        driver->answer("Redo");
        click("a");
        vr::advance_us(1500000);
        QTRY_COMPARE(driver->boxes().size(), 1);
        QCOMPARE(driver->boxes().first().text, QString("Button already exists."));
        vr::set_autopress(id, 0);
        QTRY_COMPARE(line(), QString("Press the button to be paired with 'a'"));
        letPollsRun();
        QCOMPARE(line(), QString("Press the button to be paired with 'a'"));
        QCOMPARE(window->getOperation(), 1);
        QCOMPARE(vr::ir_state(id), 1);
        QCOMPARE(title(), QString("Connected"));
        saveScreenshot(window, QStringLiteral("redo_after_a_lost_reply"));
        vr::press(id, 0x2222);
        QTRY_COMPARE(line(), QString("Recorded successfully"));
        QCOMPARE(storedButtons(id), 2);
    }

    // A recording whose state read or stop loses one reply: it goes on,
    // or stops, as with every reply there. A stop that gets neither reply
    // says so, after "Recording stopped".
    void recordingWithAReplyLost_data() {
        QTest::addColumn<QString>("lost");
        QTest::addColumn<int>("times");
        QTest::addColumn<QString>("says");
        QTest::newRow("state read") << "ir_state" << 1 << "Recorded successfully";
        QTest::newRow("stop") << "clearstate" << 1 << "Recording stopped";
        QTest::newRow("stop, both tries") << "clearstate" << 2
                                          << "Could not stop vyrel recording: a button pressed now may be stored";
    }
    void recordingWithAReplyLost() {
        QFETCH(QString, lost);
        QFETCH(int, times);
        QFETCH(QString, says);
        start();
        click("a");
        QCOMPARE(window->getOperation(), 1);
        vr::fault_on(lost.toStdString(), vr::Fault::NoReply, 0, times);
        if (lost == "clearstate") {
            const size_t opened = openCount();
            click("a");
            QCOMPARE(line(), says);
            QCOMPARE(window->getOperation(), 0);
            letPollsRun();
            // Given up and opened again only when neither try was answered.
            QCOMPARE(openCount() > opened, times == 2);
        } else {
            letPollsRun();
            QCOMPARE(line(), QString("Press the button to be paired with 'a'"));
            QCOMPARE(window->getOperation(), 1);
            vr::press(id, 0x1111);
            QTRY_COMPARE(line(), says);
        }
        letPollsRun();
        QCOMPARE(title(), QString("Connected"));
        QCOMPARE(vr::ir_state(id), 0);
        QCOMPARE(storedButtons(id), lost == "clearstate" ? 0 : 1);
    }

    // After a stop that failed and a reopen, the next erase's outcome stays
    // on the line.
    void eraseOutcomeAfterAFailedStop() {
        start();
        recordOne();
        stopFails(vr::Fault::NoReply);
        QCOMPARE(vr::ir_state(id), 0);
        letPollsRun();
        press("erase");
        vr::press(id, 0x9999);
        QTRY_COMPARE(line(), QString("Button already erased"));
        letPollsRun();
        QCOMPARE(line(), QString("Button already erased"));
        QCOMPARE(storedButtons(id), 1);
        QCOMPARE(vr::ir_state(id), 0);
    }

    // Clear Configuration confirmed, the reply of the next exchange lost:
    // asked again, the receiver is cleared.
    void clearConfirmedWithAReplyLost() {
        start();
        recordOne();
        vr::clear_trace();
        driver->answer("OK");
        vr::fault_on("ir_state", vr::Fault::NoReply, 0, 1);
        trigger("actionClearConfiguration");
        QCOMPARE(driver->boxes().size(), 1);
        QCOMPARE(line(), QString("Clear finished"));
        QCOMPARE(storedButtons(id), 0);
        QCOMPARE(commandCount("format"), 1);
        QCOMPARE(title(), QString("Connected"));
        letPollsRun();
        QCOMPARE(line(), QString("Clear finished"));
    }

    // Force FW Upgrade whose request to restart is never written: the
    // receiver never leaves, and the window shows it connected throughout.
    void forcedUpgradeThatCannotStartStaysConnected() {
        start();
        delete driver; // the box is answered here
        driver = nullptr;
        QStringList titles;
        QTimer look; // the test's own: it runs inside the window's waits
        connect(&look, &QTimer::timeout, this, [&] {
            if (titles.isEmpty() || titles.last() != title())
                titles << title();
        });
        look.start(0);
        vr::fault_on("reset", vr::Fault::WriteFail, 0, 1);
        answerNextBox(this, "Yes", [](QMessageBox *) {});
        trigger("actionAdvanced");
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *advanced = qobject_cast<AdvancedWindow *>(top))
                namedChild<QPushButton>(advanced, "embedded_button")->click();
        QCOMPARE(line(), QString("Could not start the firmware upgrade"));
        letPollsRun();
        look.stop();
        QCOMPARE(titles, QStringList{"Connected"});
        QCOMPARE(line(), QString("Could not start the firmware upgrade"));
        QCOMPARE(window->getConnection(), 2);
        QVERIFY(vr::data_pages(id).empty());
        QCOMPARE(vr::persona(id), std::string("hid-fw"));
        saveScreenshot(window, QStringLiteral("upgrade_not_started_stays_connected"));
    }

    // Each record the window keeps to act on later, against the evidence
    // it may get: it acts only on what the receiver answers.
    void keptRecordsActOnEvidence_data() {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("evidence");
        QTest::addColumn<QString>("says");  // once the evidence is in
        QTest::addColumn<QString>("after"); // once the poll has run again
        QTest::addColumn<int>("stored");
        const QString prompt = QStringLiteral("Click a key to start recording");
        QTest::newRow("receiver asked about, one reply lost")
            << "asked" << "one lost" << "Clear finished" << "Clear finished" << 0;
        QTest::newRow("receiver asked about, both replies lost")
            << "asked" << "both lost" << kDidNotAnswer << kDidNotAnswer << 1;
        QTest::newRow("receiver asked about, pulled") << "asked" << "pulled" << kDidNotAnswer << kDidNotAnswer << 1;
        QTest::newRow("result to clear, one reply lost")
            << "result" << "one lost" << "Recorded successfully" << "Recorded successfully" << 2;
        QTest::newRow("result to clear, never cleared") << "result" << "unwritable" << "Transfer error" << prompt << 2;
        QTest::newRow("failed stop, reopened receiver reads normal")
            << "stop" << "normal" << "Button already erased" << "Button already erased" << 1;
        QTest::newRow("failed stop, reopened receiver still erasing")
            << "stop" << "erasing" << kBackToNormal << kBackToNormal << 1;
    }
    void keptRecordsActOnEvidence() {
        QFETCH(QString, record);
        QFETCH(QString, evidence);
        QFETCH(QString, says);
        QFETCH(QString, after);
        QFETCH(int, stored);
        start();
        recordOne();
        if (record == "asked") {
            // The receiver a box asked about, checked once the box is answered.
            delete driver;
            driver = nullptr;
            answerNextBox(this, "OK", [&](QMessageBox *) {
                if (evidence == "pulled")
                    vr::unplug(id);
                else
                    vr::fault_on("ir_state", vr::Fault::NoReply, 0, evidence == "one lost" ? 1 : 2);
            });
            trigger("actionClearConfiguration");
            QCOMPARE(line(), says);
            if (evidence == "pulled")
                vr::replug(id);
        } else if (record == "result") {
            // A result state read by the poll, cleared before it is acted on.
            if (evidence == "one lost")
                vr::fault_on("clearstate", vr::Fault::NoReply, 0, 1);
            else
                vr::fault_on("clearstate", vr::Fault::WriteFail, 0, 2);
            click("b");
            vr::press(id, 0x2222);
            QTRY_COMPARE(line(), says);
            QCOMPARE(window->getOperation(), 0);
        } else {
            // A stop that failed, left for the reopened receiver's state.
            stopFails(evidence == "normal" ? vr::Fault::NoReply : vr::Fault::WriteFail);
            if (evidence == "normal") {
                letPollsRun();
                press("erase");
                vr::press(id, 0x9999);
                QTRY_COMPARE(line(), QString("Button already erased"));
                // Put in a mode behind the window's back: ended, said nothing of.
                QCOMPARE(vy_set_delete(DONT_WAIT), 0);
            }
            QTRY_COMPARE(vr::ir_state(id), 0);
            QCOMPARE(line(), says);
        }
        QTRY_COMPARE(title(), QString("Connected"));
        QTRY_COMPARE(vr::ir_state(id), 0);
        letPollsRun();
        QCOMPARE(line(), after);
        QCOMPARE(storedButtons(id), stored);
        QCOMPARE(window->getOperation(), 0);
        QCOMPARE(window->getConnection(), 2);
    }
};

VYREL_GUI_TEST_MAIN(TestLostReplies)
#include "test_lost_replies.moc"
