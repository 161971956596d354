// Clean-ups that fail and answers given while the receiver changed: a
// setting whose write-back fails, a record or erase request refused with
// its closing request lost, an upgrade that cannot start, a close given
// during a wait that a box follows, and the poll held while a box is open.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGraphicsView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>
#include <qpa/qwindowsysteminterface.h>

#include <algorithm>
#include <cstring>

#include <xcb/xcb.h>

#include "advancedwindow.h"
#include "graphicskey.h"
#include "graphicskeyboard.h"
#include "mainwindow.h"
#include "qtest/file_dialog_driver.h"
#include "qtest/main_window_test.h"
#include "qtest/receiver_memory.h"
#include "virtual_receiver.h"
#include "window_manager_close.h"

namespace {

const QString kInDoubt = QStringLiteral("The settings on vyrel are not known to be consistent");
const QString kPutBack = QStringLiteral("The settings on vyrel are put back as they were");
const QString kNothingPutBack = QStringLiteral("The settings on vyrel match their checksum: nothing was put back");
const QString kWriting = QStringLiteral("Changing the setting on vyrel, please wait...");
const QString kDidNotAnswer = QStringLiteral("vyrel did not answer: nothing was done");

// A close as the window manager asks for it: on X11 the client message
// through the server, elsewhere the platform's close event.
void windowManagerClose(QWidget *window) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window->windowHandle());
        return;
    }
    auto *connection = static_cast<xcb_connection_t *>(
        QGuiApplication::platformNativeInterface()->nativeResourceForIntegration("connection"));
    xcb_client_message_event_t event;
    memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window->winId());
    event.type = x11Atom("WM_PROTOCOLS");
    event.data.data32[0] = x11Atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    xcb_flush(connection);
}

bool commandSent(const char *name) {
    const std::vector<std::string> sent = vr::commands();
    return std::find(sent.begin(), sent.end(), name) != sent.end();
}

} // namespace

class TestFailedCleanups : public MainWindowTest {
    Q_OBJECT

    QTemporaryDir files;
    int id = 0;

    QString line() { return namedChild<QLabel>(window, "Notification")->text(); }
    QString title() { return window->windowTitle().section(" - ", -1); }
    QString versionLabel() { return namedChild<QLabel>(window, "version")->text(); }
    void trigger(const char *action) { namedChild<QAction>(window, action)->trigger(); }
    template <typename T> T *advancedChild(const char *name) {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *advanced = qobject_cast<AdvancedWindow *>(top))
                return namedChild<T>(advanced, name);
        qFatal("no advanced window");
    }
    bool advancedEnabled() { return advancedChild<QWidget>("group_gen2")->window()->isEnabled(); }
    void start(const vr::Plug &p) {
        id = vr::plug(p);
        window = new MainWindow;
        window->show();
        QTRY_COMPARE(window->getConnection(), 2);
    }
    void click(const QString &name) { clickFullKeyboardKey(window, name); }
    // One stored button, recorded through the window.
    void recordOne(uint32_t hash) {
        click("a");
        vr::press(id, hash);
        QTRY_COMPARE(line(), QString("Recorded successfully"));
        QCOMPARE(storedButtons(id), 1);
    }
    QString save() {
        FileDialogDriver dialogs;
        dialogs.answer(files.filePath("backup.vcfg"));
        trigger("actionSaveConfiguration");
        return line();
    }

  protected slots:
    void init() {
        MainWindowTest::init();
        vr::install_virtual_clock();
    }
    void cleanup() {
        MainWindowTest::cleanup();
        vr::uninstall_virtual_clock();
    }

  private slots:
    // A setting whose write fails part-way and whose write-back fails too:
    // the window says the settings are in doubt, keeps showing the earlier
    // value, refuses a backup of a configuration that does not match its
    // checksum, and puts the receiver right once it answers again, when
    // what it holds shows that it needs it.
    void writeBackFails_data() {
        QTest::addColumn<QString>("persona");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("way");
        QTest::newRow("4.x profile, silent") << "hid-fw" << "4.9.8" << "firetv_box" << "silent";
        QTest::newRow("4.x profile, unwritable") << "hid-fw" << "4.9.8" << "firetv_box" << "unwritable";
        QTest::newRow("4.x profile, pulled") << "hid-fw" << "4.9.8" << "firetv_box" << "pulled";
        QTest::newRow("3.x noise canceller, silent") << "usb-fw" << "3.11.0" << "nc_box" << "silent";
    }
    void writeBackFails() {
        QFETCH(QString, persona);
        QFETCH(QString, version);
        QFETCH(QString, control);
        QFETCH(QString, way);
        const bool gen4 = persona == "hid-fw";
        QFile::remove(files.filePath("backup.vcfg"));
        start(receiverPlug(persona.toLatin1().constData(), version.toLatin1().constData()));
        trigger("actionAdvanced");
        auto *box = advancedChild<QCheckBox>(control.toLatin1().constData());
        const bool before = box->isChecked();
        const auto held = [&] {
            return gen4 ? (vr::config_image(id).at(kRomTableAt) & 1) != 0
                        : (vr::eeprom(id).at(kFlagsAt) & kNoiseCancelBit) != 0;
        };
        QCOMPARE(held(), before);

        // The first write stops part-way; the write-back finds it silent or gone.
        if (way == "pulled")
            vr::fault(vr::Fault::Disconnect, 3);
        else if (way == "unwritable")
            vr::fault_on("cfg1_poke", vr::Fault::WriteFail, 0, -1, 3);
        else if (gen4)
            vr::fault(vr::Fault::NoReply, 0, -1, 3);
        else
            vr::fault(vr::Fault::ControlFail, 0, -1, 2);
        QList<bool> busyWhileWriting;
        QTimer look; // the test's own: it runs inside the write's waits
        bool boxShot = false;
        connect(&look, &QTimer::timeout, this, [&] {
            if (line() == kWriting)
                busyWhileWriting << window->isBusy();
            if (auto *shown = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); shown && !boxShot) {
                saveScreenshot(shown, QStringLiteral("settings_in_doubt_box"));
                boxShot = true;
            }
        });
        look.start(0);
        driver->answer("OK");
        box->click();
        look.stop();
        QVERIFY(!busyWhileWriting.isEmpty());
        QVERIFY(!busyWhileWriting.contains(false));
        QCOMPARE(driver->boxes().size(), 1);
        QCOMPARE(driver->boxes().first().text, QString("Could not change the setting on vyrel"));
        QVERIFY(driver->boxes().first().informative.contains(kInDoubt));
        QCOMPARE(line(), kInDoubt);
        QCOMPARE(box->isChecked(), before);
        // What the receiver holds now: the checksum wrong, or the new value.
        // A silent 4.x receiver may have taken the library's own put-back
        // unanswered: the window cannot know it either way.
        if (gen4) {
            if (way != "silent")
                QVERIFY(!vr::config_crc_ok(id));
        } else {
            QCOMPARE(held(), !before);
        }
        // Still answering, but not the repair.
        if (way == "unwritable") {
            QCOMPARE(save(), QString("Could not save file: the configuration on vyrel does not match its checksum"));
            QVERIFY(!QFile::exists(files.filePath("backup.vcfg")));
        }

        // It answers again.
        if (way == "pulled") {
            QTRY_COMPARE(window->getConnection(), 0);
            vr::replug(id);
        } else if (way == "unwritable") {
            vr::fault_on("cfg1_poke", vr::Fault::WriteFail, 0, 0);
            vr::advance_us(3000000); // the pause after a failed repair
        } else if (gen4) {
            vr::fault(vr::Fault::NoReply, 0, 0);
        } else {
            vr::fault(vr::Fault::ControlFail, 0, 0);
        }
        // A 4.x receiver whose configuration matches its checksum holds no
        // half-made write: nothing is put back, the control shows what it holds.
        if (gen4 && way == "silent") {
            const std::vector<uint8_t> image = vr::config_image(id);
            QVERIFY(vr::config_crc_ok(id));
            QTRY_COMPARE(line(), kNothingPutBack);
            QCOMPARE(vr::config_image(id), image);
            QCOMPARE(box->isChecked(), held());
            QCOMPARE(save(), QString("File saved"));
            return;
        }
        QTRY_COMPARE(line(), kPutBack);
        QCOMPARE(held(), before);
        QCOMPARE(box->isChecked(), before);
        if (gen4) {
            QVERIFY(vr::config_crc_ok(id));
            QCOMPARE(save(), QString("File saved"));
        }
        saveScreenshot(window, QStringLiteral("settings_put_back"));
    }

    // A record or erase request whose reply is lost, and the request that
    // ends the mode unwritable for the library's try and the window's two:
    // the window says so, the poll ends the mode it reads after the reopen,
    // and the next press changes nothing.
    void refusedRequestLeavesNoMode_data() {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("says");
        QTest::newRow("erase") << "delete" << "Could not stop vyrel erasing: a button pressed now may be erased";
        QTest::newRow("record") << "record" << "Could not stop vyrel recording: a button pressed now may be stored";
    }
    void refusedRequestLeavesNoMode() {
        QFETCH(QString, request);
        QFETCH(QString, says);
        start(receiverPlug("hid-fw", "4.9.8"));
        recordOne(0x1111);
        vr::fault_on(request.toStdString(), vr::Fault::NoReply, 0, 1);
        vr::fault_on("clearstate", vr::Fault::WriteFail, 0, 3);
        if (request == "delete")
            QTest::mousePress(namedChild<QWidget>(window, "erase"), Qt::LeftButton);
        else
            click("b");
        QCOMPARE(line(), says);
        saveScreenshot(window, QStringLiteral("mode_not_ended_") + request);
        QTRY_COMPARE(line(), QString("vyrel is back to normal operation"));
        QCOMPARE(vr::ir_state(id), 0);
        QCOMPARE(window->getOperation(), 0);
        // The next press: the stored button neither erased nor joined.
        vr::press(id, request == "delete" ? 0x1111 : 0x2222);
        QTest::qWait(600);
        QCOMPARE(storedButtons(id), 1);
        QCOMPARE(vr::ir_state(id), 0);
    }

    // The forced upgrade that cannot start, or whose receiver was swapped
    // while the question or the file dialog was open: nothing is written,
    // the window says why and takes the receiver attached through the poll.
    void upgradeThatCannotGoOn_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("says");
        QTest::newRow("switch unwritable") << "unwritable" << "Could not start the firmware upgrade";
        QTest::newRow("swapped under the question") << "question" << kDidNotAnswer;
        QTest::newRow("swapped under the file dialog") << "file" << kDidNotAnswer;
    }
    void upgradeThatCannotGoOn() {
        QFETCH(QString, way);
        QFETCH(QString, says);
        start(receiverPlug("hid-fw", "4.9.8"));
        const int first = id;
        int second = 0;
        const auto swap = [&] {
            vr::unplug(first);
            second = vr::plug(receiverPlug("hid-fw", "4.9.8", "Vyrel 2.0 [frint1]"));
        };
        delete driver; // the boxes are answered here
        driver = nullptr;
        FileDialogDriver dialogs;
        if (way == "file") {
            dialogs.answer(QStringLiteral(":/firmware/pemby.release.bin"));
            connect(&dialogs, &FileDialogDriver::answered, this, swap);
            trigger("actionUploadFirmware");
        } else {
            if (way == "unwritable")
                vr::fault_on("reset", vr::Fault::WriteFail, 0, 1);
            answerNextBox(this, "Yes", [&](QMessageBox *) {
                if (way == "question")
                    swap();
            });
            trigger("actionAdvanced");
            advancedChild<QPushButton>("embedded_button")->click();
        }
        QCOMPARE(line(), says);
        QVERIFY(!window->isBusy());
        QVERIFY(window->statusTimer()->isActive());
        QTRY_COMPARE(title(), QString("Connected"));
        QTRY_COMPARE(window->getConnection(), 2);
        QCOMPARE(versionLabel(), QString("Firmware v4.9.8"));
        QTRY_VERIFY(advancedEnabled());
        QCOMPARE(line(), says);
        for (const int receiverId : {first, second})
            if (receiverId)
                QVERIFY(vr::data_pages(receiverId).empty());
        QCOMPARE(vr::persona(second ? second : first), std::string("hid-fw"));
        saveScreenshot(window, QStringLiteral("upgrade_not_started_") + way);
    }

    // After a forced upgrade with the header reads unanswered the version
    // shows at once: the SKU the upgrade sent serves both windows.
    void versionShownAfterUpgradeWithHeaderUnanswered() {
        start(receiverPlug("hid-fw", "4.9.8"));
        vr::fault_on("h_peek", vr::Fault::NoReply, 0, -1);
        delete driver;
        driver = nullptr;
        answerNextBox(this, "Yes", [](QMessageBox *) {});
        uint64_t upgradedAt = 0, shownAt = 0;
        QTimer look; // the test's own: it runs inside the window's waits
        connect(&look, &QTimer::timeout, this, [&] {
            if (!upgradedAt && line() == "Firmware successfully upgraded")
                upgradedAt = vr::now_us();
            if (upgradedAt && !shownAt && versionLabel() == "Firmware v4.9.8")
                shownAt = vr::now_us();
        });
        look.start(0);
        trigger("actionAdvanced");
        advancedChild<QPushButton>("embedded_button")->click();
        QTRY_VERIFY(shownAt);
        QVERIFY2(shownAt - upgradedAt < 5000000, qPrintable(QString::number(shownAt - upgradedAt)));
        QCOMPARE(advancedChild<QLabel>("sku_label")->text(), QString("SKU: Vyrel 2.0 [pemby]"));
    }

    // A close from the window manager, given while the window waits on the
    // receiver, is carried out once the box that follows is answered.
    void closeDuringAWaitThatABoxFollows_data() {
        QTest::addColumn<QString>("wait");
        QTest::newRow("setting write, a reply lost") << "setting";
        QTest::newRow("button exists, clearing's reply lost") << "exists";
    }
    void closeDuringAWaitThatABoxFollows() {
        QFETCH(QString, wait);
        start(receiverPlug("hid-fw", "4.9.8"));
        const char *lost = wait == "setting" ? "cfg1_poke" : "clearstate";
        if (wait == "exists") {
            recordOne(0x1111);
            click("a");
        }
        bool closed = false;
        QTimer look; // the test's own: it runs inside the wait
        connect(&look, &QTimer::timeout, this, [&] {
            if (!closed && commandSent(lost)) {
                windowManagerClose(window);
                closed = true;
            }
        });
        vr::clear_trace();
        vr::fault_on(lost, vr::Fault::NoReply, 0, 1);
        look.start(0);
        driver->answer(wait == "setting" ? "OK" : "Cancel");
        if (wait == "setting") {
            trigger("actionAdvanced");
            advancedChild<QCheckBox>("firetv_box")->click();
        } else {
            vr::press(id, 0x1111);
        }
        QTRY_COMPARE(driver->boxes().size(), 1);
        QVERIFY(closed);
        QTRY_VERIFY(!window->isVisible());
    }

    // While a box is open the poll waits: an unplug shows only once the
    // box is answered, and then at once.
    void pollWaitsWhileABoxIsOpen() {
        start(receiverPlug("hid-fw", "4.9.8"));
        delete driver;
        driver = nullptr;
        QElapsedTimer sinceUnplug;
        QString titleWhileOpen;
        size_t askedWhileOpen = 1;
        QTimer look;
        connect(&look, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            if (!sinceUnplug.isValid()) {
                vr::unplug(id);
                vr::clear_trace();
                sinceUnplug.start();
            } else if (sinceUnplug.elapsed() > 1000) {
                titleWhileOpen = title();
                askedWhileOpen = vr::trace().size();
                look.stop();
                box->button(QMessageBox::Ok)->click();
            }
        });
        look.start(10);
        trigger("actionCheck_For_Upgrades");
        QCOMPARE(titleWhileOpen, QString("Connected"));
        QCOMPARE(askedWhileOpen, size_t(0));
        QElapsedTimer sinceAnswer;
        sinceAnswer.start();
        QTRY_COMPARE(title(), QString("Disconnected"));
        QVERIFY2(sinceAnswer.elapsed() < 5000, qPrintable(QString::number(sinceAnswer.elapsed())));
    }
};

VYREL_GUI_TEST_MAIN(TestFailedCleanups)
#include "test_failed_cleanups.moc"
