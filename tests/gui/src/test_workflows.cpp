// Teaching the receiver through the main window: one key, the automated
// sequence, erasing, the "Button already exists." box, record modes and the
// failures, against the virtual receiver's firmware 4.x model.
#include <QAction>
#include <QGraphicsView>
#include <QLabel>
#include <QMenu>
#include <QTimer>

#include "graphicskey.h"
#include "graphicskeyboard.h"
#include "mainwindow.h"
#include "qtest/main_window_test.h"
#include "qtest/queued_input.h"
#include "virtual_receiver.h"
#include "vyrelbutton.h"

namespace {

// Payloads of the "record" commands written: {report, modifier, key}.
QList<QList<int>> recordPayloads() {
    // Entries follow the order of the trace, which start() clears once the window is connected.
    // Bytes 13 to 15 of the output report hold the three values: left shift, left control and A
    // give {1, 0x03, 0x04}.
    QList<QList<int>> out;
    for (const vr::Exchange &e : vr::trace())
        if (e.kind == vr::Exchange::HidWrite && e.name == "record")
            out.append({e.out[13], e.out[14], e.out[15]});
    return out;
}

} // namespace

// Tests call start() first, save for the one that needs no receiver, then click in the window and
// press remote buttons with vr::press(). What those presses lead to arrives later, through the
// event loop, so it is awaited with QTRY_ checks.
class TestWorkflows : public MainWindowTest {
    Q_OBJECT

    int receiver = 0;

    // Gives null when the window has no child of that type and object name. The helpers below use
    // the result unchecked, so renaming a widget crashes these tests instead of failing them.
    template <typename T> T *child(const char *name) { return window->findChild<T *>(name); }
    QString notification() { return child<QLabel>("Notification")->text(); }
    // A text that matches no action reports nothing: the keyboard in use stays, and a later
    // click() looks for its key there.
    void choose(const QString &menuText) {
        for (QAction *a : child<QMenu>("menuController")->actions())
            if (a->text() == menuText)
                a->trigger();
    }
    GraphicsKey *key(const QString &name) {
        for (GraphicsKey *k : window->currentKeyboard()->getKeys())
            if (k->getName() == name)
                return k;
        return nullptr;
    }
    void click(const QString &name) {
        auto *view = child<QGraphicsView>("KeyboardView");
        GraphicsKey *k = key(name);
        // A failed check leaves this helper but not the test that called it, which runs on with
        // the failure recorded.
        QVERIFY2(k, qPrintable(name));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(k->sceneBoundingRect().center()));
    }
    // Sends no release, so the widget has to act on the press alone.
    void press(const char *button) { QTest::mousePress(child<QWidget>(button), Qt::LeftButton); }
    void start(const vr::Plug &p = vr::Plug{}) {
        receiver = vr::plug(p);
        window = new MainWindow;
        window->show();
        // Clearing the trace must wait for the connection, or commands exchanged while connecting
        // would mix with those a test causes.
        QTRY_COMPARE(window->getConnection(), 2);
        vr::clear_trace();
    }

  private slots:
    void recordOneKeyWithModifiers() {
        start();
        choose("Full Keyboard");
        click("lshift");
        click("lcontrol");
        click("a");
        QCOMPARE(notification(), QString("Press the button to be paired with 'lshift+lcontrol+a'"));
        QCOMPARE(window->getOperation(), 1);
        // Modifier clicks send nothing by themselves: three clicks make one command. In the HID
        // modifier byte left control is 0x01 and left shift 0x02, together 0x03; 0x04 is the usage
        // of the letter A.
        QCOMPARE(recordPayloads(), (QList<QList<int>>{{1, 0x03, 0x04}}));
        QTest::qWait(500);
        saveScreenshot(window, "recording_prompt");
        vr::press(receiver, 0x1111);
        QTRY_COMPARE(notification(), QString("Recorded successfully"));
        QCOMPARE(window->getOperation(), 0);
        QCOMPARE(vr::ir_state(receiver), 0);
        QCOMPARE(commandCount("clearstate"), 2); // the state, then stopping
        QVERIFY(litKeys(window->currentKeyboard()).isEmpty());
    }

    // The second click is on another key, yet it just ends the running recording: the operation
    // falls to 0 instead of starting again for 'b'.
    void secondClickStopsRecording() {
        start();
        choose("Full Keyboard");
        click("a");
        click("b");
        QCOMPARE(notification(), QString("Recording stopped"));
        QCOMPARE(window->getOperation(), 0);
        QCOMPARE(commandCount("clearstate"), 1);
        QVERIFY(litKeys(window->currentKeyboard()).isEmpty());
    }

    void existingButton_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("after");
        QTest::newRow("Cancel") << "Cancel" << "Canceled";
        QTest::newRow("Redo") << "Redo" << "Press the button to be paired with 'b'";
    }
    void existingButton() {
        QFETCH(QString, answer);
        QFETCH(QString, after);
        start();
        choose("Full Keyboard");
        click("a");
        vr::press(receiver, 0x2222);
        QTRY_COMPARE(notification(), QString("Recorded successfully"));
        click("b");
        // Set before the press, because the box may open as soon as that press is handled.
        driver->answer(answer);
        vr::press(receiver, 0x2222);
        QTRY_COMPARE(driver->boxes().size(), 1);
        const SeenBox box = driver->boxes().first();
        QCOMPARE(box.text, QString("Button already exists."));
        QCOMPARE(box.buttons, (QStringList{"Cancel", "Redo"}));
        QCOMPARE(box.defaultButton, QString("Redo"));
        QVERIFY(box.hasIconPixmap);
        QTRY_COMPARE(notification(), after);
        // One payload for 'a' and one for 'b'; Redo writes the one for 'b' again, which makes
        // three.
        QCOMPARE(recordPayloads().size(), answer == "Redo" ? 3 : 2);
    }

    void automatedSequence() {
        start();
        QCOMPARE(window->currentKeyboard()->getName(), QString("Minimalist"));
        press("go");
        // Codes 0x100 to 0x105 differ from one another, so no press meets a button that is already
        // paired.
        for (uint32_t i = 0; i < 6; ++i) {
            QTRY_VERIFY(notification().startsWith("Press the button to be paired with"));
            QCOMPARE(window->getOperation(), 2);
            vr::press(receiver, 0x100 + i);
            // The old prompt has to go first: it would satisfy the next round's opening check, and
            // the next press would come too early. After the last key either text may be on show.
            QTRY_VERIFY(notification() == "Recorded successfully" ||
                        notification() == "Congratulations, you're all done!");
        }
        QTRY_COMPARE(notification(), QString("Congratulations, you're all done!"));
        QCOMPARE(window->getOperation(), 0);
        QStringList names;
        for (const auto &p : recordPayloads())
            names << QString::number(p[2]);
        QCOMPARE(recordPayloads().size(), 6);
        QVERIFY(driver->boxes().isEmpty());
    }

    void sequenceExistingButton_data() {
        QTest::addColumn<QString>("answer");
        QTest::newRow("Skip") << "Skip";
        QTest::newRow("Start over") << "Start over";
    }
    // Uses one button for the first two keys of the sequence. Unlike the box for a single key,
    // this one offers Start over and Skip in place of Cancel.
    void sequenceExistingButton() {
        QFETCH(QString, answer);
        start();
        press("go");
        QTRY_VERIFY(notification().startsWith("Press the button"));
        vr::press(receiver, 0x500);
        QTRY_COMPARE(notification(), QString("Recorded successfully"));
        QTRY_VERIFY(notification().startsWith("Press the button"));
        driver->answer(answer);
        vr::press(receiver, 0x500);
        QTRY_COMPARE(driver->boxes().size(), 1);
        QCOMPARE(driver->boxes().first().buttons, (QStringList{"Start over", "Skip", "Redo"}));
        QCOMPARE(driver->boxes().first().defaultButton, QString("Redo"));
        // Skip moves past the second key, so the commands for the first, second and third key make
        // three.
        if (answer == "Skip") {
            // The sequence goes on with the third key.
            QTRY_COMPARE(recordPayloads().size(), 3);
            QCOMPARE(window->getOperation(), 2);
        } else {
            // Start over formats the receiver once and leaves the operation at 0, so no recording
            // is running at this point.
            QTRY_COMPARE(notification(), QString("Clear finished"));
            QCOMPARE(window->getOperation(), 0);
            QCOMPARE(commandCount("format"), 1);
        }
    }

    void erasing() {
        start();
        choose("Full Keyboard");
        click("a");
        vr::press(receiver, 0x3333);
        QTRY_COMPARE(notification(), QString("Recorded successfully"));

        press("erase");
        QCOMPARE(notification(), QString("Click the button on your remote to be erased"));
        QCOMPARE(window->getOperation(), 3);
        vr::press(receiver, 0x3333);
        QTRY_COMPARE(notification(), QString("Erased button"));

        press("erase");
        vr::press(receiver, 0x3333);
        QTRY_COMPARE(notification(), QString("Button already erased"));
        QCOMPARE(window->getOperation(), 0);

        // While an erase waits for the remote, pressing the same widget again cancels it.
        press("erase");
        press("erase");
        QCOMPARE(notification(), QString("Erasing cancelled"));
        QCOMPARE(window->getOperation(), 0);
    }

    void withoutReceiverNothingStarts() {
        window = new MainWindow;
        window->show();
        choose("Full Keyboard");
        click("a");
        QCOMPARE(notification(), QString("Please connect vyrel"));
        // The click leaves nothing selected behind.
        QCOMPARE(window->currentKeyboard()->getSelected(), static_cast<GraphicsKey *>(nullptr));
        QVERIFY(litKeys(window->currentKeyboard()).isEmpty());
        choose("Minimalist");
        press("go");
        QCOMPARE(notification(), QString("Please connect vyrel"));
        press("erase");
        QCOMPARE(notification(), QString("Please connect vyrel"));
        QCOMPARE(window->getOperation(), 0);
    }

    void refusedRecordIsATransferError() {
        start();
        choose("Full Keyboard");
        // Makes the record command come back with status 255, which the window keeps, negated, as
        // its connection.
        vr::fault_on("record", vr::Fault::Status, 255);
        click("a");
        QCOMPARE(notification(), QString("Transfer error"));
        QCOMPARE(window->getConnection(), -255);
        QCOMPARE(window->getOperation(), 0);
        // A negative connection is treated like a missing receiver, so this click is refused.
        click("b");
        QCOMPARE(notification(), QString("Please connect vyrel"));
        // The poll opens the receiver again.
        QTRY_COMPARE(window->getConnection(), 2);
        QVERIFY(vr::counters().hid_handles <= 1);
    }

    // A click given while the failure's pause runs is dropped, not acted
    // on after it.
    void inputDuringTheFailurePauseIsDropped() {
        start();
        choose("Full Keyboard");
        vr::fault_on("record", vr::Fault::Status, 255);
        window->statusTimer()->stop(); // no poll replaces the text
        // Queued before the key click, so it is delivered while the handler of that click is still
        // in its pause.
        queueClick(child<QWidget>("erase"));
        click("a");
        QCOMPARE(notification(), QString("Transfer error"));
        // Gives an erase that was merely postponed time to act; it would replace the text.
        QTest::qWait(300);
        QCOMPARE(notification(), QString("Transfer error"));
        QCOMPARE(window->getOperation(), 0);
    }

    void unplugDuringRecording() {
        start();
        choose("Full Keyboard");
        click("a");
        vr::unplug(receiver);
        QTRY_COMPARE(notification(), QString("Transfer error"));
        // An unplugged receiver ends at 0, unlike a refused command, which leaves the negated
        // status.
        QTRY_COMPARE(window->getConnection(), 0);
    }

    void recordModesHideGo() {
        start();
        QVERIFY(!child<QWidget>("go")->isHidden());
        window->set_record_mode(1);
        QVERIFY(child<QWidget>("go")->isHidden());
        choose("NVIDIA Shield");
        QVERIFY(child<QWidget>("go")->isHidden());
        QCOMPARE(notification(), QString("Click a key to start recording"));
        window->set_record_mode(0);
        QVERIFY(!child<QWidget>("go")->isHidden());
        window->set_record_mode(2);
        QVERIFY(child<QWidget>("go")->isHidden());
        // A mode out of range falls back to 0 and is not kept.
        window->set_record_mode(7);
        QCOMPARE(window->getRecordMode(), 0);
    }

    void powerKey_data() {
        QTest::addColumn<QString>("sku");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("another SKU") << "Vyrel 2.0 [pemby]"
                                     << "Error: feature only supported on vyrel tesmar edition";
        QTest::newRow("vyrel-te") << "vyrel-te" << "Press the button to be paired with 'power'";
    }
    void powerKey() {
        QFETCH(QString, sku);
        QFETCH(QString, prompt);
        vr::Plug p;
        p.sku = sku.toStdString();
        start(p);
        choose("Vyrel Tesmar Edition");
        const QString name = window->currentKeyboard()->getKeys().first()->getName();
        click(name);
        // The table writes 'power' for the key, and the quoted word is swapped for the name of the
        // layout's first key. The error text has no such word and stays as it is.
        QCOMPARE(notification(), QString(prompt).replace("'power'", "'" + name + "'"));
        QCOMPARE(recordPayloads().size(), sku == "vyrel-te" ? 1 : 0);
    }

    void keyPressDuringRecordingLightsNothing() {
        start();
        choose("Full Keyboard");
        click("a");
        // Typing B on the computer's keyboard neither ends the recording nor highlights the drawn
        // key.
        QTest::keyClick(child<QWidget>("KeyboardView"), Qt::Key_B);
        QCOMPARE(window->getOperation(), 1);
        QVERIFY(!key("b")->isHighlighted());
    }
};

VYREL_GUI_TEST_MAIN(TestWorkflows)
#include "test_workflows.moc"
