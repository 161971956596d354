// The File and Help menus: backup and restore of the receiver's
// configuration, clearing it, and the about box.
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <vyrel/settings.h>

#include "graphicskeyboard.h"
#include "gui_version.h"
#include "mainwindow.h"
#include "qtest/file_dialog_driver.h"
#include "qtest/gui_test.h"
#include "qtest/queued_input.h"
#include "virtual_receiver.h"
#include "vyrel_driver.h"

// Triggers the window's menu actions by object name against a virtual receiver, then judges them
// by the status label, the recorded dialogs and boxes, and the receiver's stored bytes. Most tests
// begin with openWithStoredButton, so that a wrong erase or restore has something to change, and
// compare vr::config_image before and after. An action runs its dialogs inside trigger() and
// returns when they are over, so the answer has to be queued with the box or file driver
// beforehand. init and cleanup give each test fresh drivers and an empty set of virtual receivers.
class TestFileMenus : public QObject {
    Q_OBJECT

    MainWindow *window = nullptr;
    ModalDriver *driver = nullptr;
    FileDialogDriver *dialogs = nullptr;
    QTemporaryDir files;
    int receiver = 0;

    QString notification() { return namedChild<QLabel>(window, "Notification")->text(); }
    void trigger(const char *action) { namedChild<QAction>(window, action)->trigger(); }
    // A receiver with one stored button, and the window connected to it.
    void openWithStoredButton() {
        receiver = vr::plug(vr::Plug{});
        // The button is stored through the library directly, before a window exists; the device is
        // closed again below so that the window can open it itself.
        QVERIFY(vy_open_device(VYREL_USB_VID, VYREL_MFR_APP) == 2);
        // DONT_WAIT lets the call return while recording is still going on, so that the press on
        // the next line can supply the signal from this same thread.
        QCOMPARE(vy_set_record_api(0, 0, 4, DONT_WAIT), 0);
        vr::press(receiver, 0x1234);
        QCOMPARE(vy_clear_state(), 0);
        vy_close_device();
        window = new MainWindow;
        window->show();
        // The window finds the receiver from its event loop, so the state is waited for and not
        // read once.
        QTRY_COMPARE(window->getConnection(), 2);
    }

  private slots:
    void init() {
        vr::reset_all();
        driver = new ModalDriver(this);
        dialogs = new FileDialogDriver(this);
    }
    void cleanup() {
        // The window goes first, while the virtual receiver it has open and the drivers that
        // answer its dialogs still exist.
        closeAndDelete(window);
        delete driver;
        driver = nullptr;
        delete dialogs;
        vr::reset_all();
    }

    // Back up to a name outside Latin-1, clear, restore: the receiver holds
    // what it held before.
    void backupClearRestore() {
        openWithStoredButton();
        const std::vector<uint8_t> before = vr::config_image(receiver);
        // The accented letters exist in Latin-1 but the check mark does not, so a path squeezed
        // through that encoding would name another file and the exists() check below would fail.
        const QString path = files.filePath(QString::fromUtf8("café ü ✓.vcfg"));
        dialogs->answer(path);
        trigger("actionSaveConfiguration");
        QCOMPARE(notification(), QString("File saved"));
        QVERIFY(QFile::exists(path));
        QCOMPARE(dialogs->dialogs().first().caption, QString("Save File"));
        QCOMPARE(dialogs->dialogs().first().filters, QStringList{"Vyrel Config (*.vcfg)"});

        driver->answer("OK");
        trigger("actionClearConfiguration");
        QCOMPARE(notification(), QString("Clear finished"));
        const SeenBox &box = driver->boxes().first();
        QCOMPARE(box.text, QString("Are you sure you want to remove all saved data?"));
        QCOMPARE(box.informative, QString("\nThis will remove all saved remote keys\n"));
        QCOMPARE(box.defaultButton, QString("Cancel"));
        // Without this check the last comparison would also pass if neither the clear nor the
        // restore had done anything.
        QVERIFY(vr::config_image(receiver) != before);

        dialogs->answer(path);
        trigger("actionLoadConfiguration");
        QCOMPARE(notification(), QString("File restored"));
        // The driver keeps the dialogs in order: the save dialog stays first and the one for
        // restoring is now last.
        QCOMPARE(dialogs->dialogs().last().caption, QString("Open File"));
        QVERIFY(vr::config_image(receiver) == before);
    }

    // The file column is an absolute path taken as it is, a name placed in the temporary folder,
    // or empty for a dialog that is cancelled.
    void failures_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("text");
        // Creating a file in /proc fails even for root, whereas a folder protected by permission
        // bits would be writable to a test run as root.
        QTest::newRow("save, folder not writable") << "actionSaveConfiguration" << "/proc/backup.vcfg"
                                                   << "Could not save file";
        QTest::newRow("restore, not a backup") << "actionLoadConfiguration" << "garbage.vcfg"
                                               << "Could not restore file";
        QTest::newRow("save cancelled") << "actionSaveConfiguration" << "" << "Canceled";
        QTest::newRow("restore cancelled") << "actionLoadConfiguration" << "" << "Canceled";
    }
    void failures() {
        QFETCH(QString, action);
        QFETCH(QString, file);
        QFETCH(QString, text);
        openWithStoredButton();
        const std::vector<uint8_t> before = vr::config_image(receiver);
        // Stays a null string in the cancelled rows, which is how the driver is told to cancel.
        QString path;
        if (!file.isEmpty()) {
            path = file.startsWith('/') ? file : files.filePath(file);
            // Leaving this block closes the file and flushes its 700 bytes, so the window reads
            // the complete garbage afterwards. The /proc row never opens it, because the name is
            // tested first.
            QFile garbage(path);
            if (file == "garbage.vcfg" && garbage.open(QIODevice::WriteOnly))
                garbage.write(QByteArray(700, 'g'));
        }
        dialogs->answer(path);
        trigger(qPrintable(action));
        QCOMPARE(notification(), text);
        QVERIFY(vr::config_image(receiver) == before);
        QVERIFY(!QFile::exists("/proc/backup.vcfg"));
    }

    // The picture has the keyboard focus back once a backup is over: a key
    // typed then lights its key.
    void typedKeyLightsThePictureAfterABackup() {
        openWithStoredButton();
        // A widget reports hasFocus() only in the active window, so the focus check below depends
        // on this wait.
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto *view = namedChild<QWidget>(window, "KeyboardView");
        view->setFocus();
        QVERIFY(view->hasFocus());
        dialogs->answer(files.filePath("backup.vcfg"));
        trigger("actionSaveConfiguration");
        QCOMPARE(notification(), QString("File saved"));
        // The key is addressed to the window and not to the view, so the test does not itself
        // choose the picture as the receiver of the key.
        queueKey(window, Qt::Key_Right, QString());
        QTRY_COMPARE(window->getOperation(), 4);
        QCOMPARE(litKeys(window->currentKeyboard()), QStringList{"right"});
    }

    void clearCancelled() {
        openWithStoredButton();
        const std::vector<uint8_t> before = vr::config_image(receiver);
        driver->answer("Cancel");
        trigger("actionClearConfiguration");
        QCOMPARE(notification(), QString("Canceled"));
        QVERIFY(vr::config_image(receiver) == before);
    }

    // A bootloader that shows up after the first receiver is not one for
    // these commands.
    void withoutFirmware_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("clear") << "actionClearConfiguration";
        QTest::newRow("save") << "actionSaveConfiguration";
        QTest::newRow("restore") << "actionLoadConfiguration";
        QTest::newRow("upgrade") << "actionUploadFirmware";
    }
    void withoutFirmware() {
        QFETCH(QString, action);
        window = new MainWindow;
        window->show();
        // A firmware receiver has to come and go first: a bootloader present from the start would
        // be upgraded instead of merely reported.
        const int firmware = vr::plug(vr::Plug{});
        QTRY_COMPARE(window->getConnection(), 2);
        vr::unplug(firmware);
        QTRY_COMPARE(window->getConnection(), 0);
        vr::Plug p;
        p.persona = "hid-bl";
        vr::plug(p);
        QTRY_VERIFY(notification().startsWith("Bootloader detected")); // the poll found it
        // Forgets the boxes seen so far, so that the empty list checked below speaks for the
        // triggered action alone.
        driver->clear();
        window->statusTimer()->stop(); // no poll while the step is answered
        trigger(qPrintable(action));
        QCOMPARE(notification(), QString("Please connect vyrel"));
        QVERIFY(driver->boxes().isEmpty());
        QVERIFY(dialogs->dialogs().isEmpty());
    }

    void aboutBox() {
        window = new MainWindow;
        window->show();
        // answerNextBox handles the box alone here; the null pointer keeps cleanup's delete
        // harmless.
        delete driver;
        driver = nullptr;
        int width = 0;
        QString text, informative;
        bool logo = false;
        // The values are copied out while the box is open, since it can no longer be asked after
        // trigger() returns.
        answerNextBox(this, "OK", [&](QMessageBox *box) {
            width = box->width();
            text = box->text();
            informative = box->informativeText();
            logo = !box->iconPixmap().isNull();
            saveScreenshot(box, "about_box");
        });
        trigger("actionAbout");
        QVERIFY(width >= 350);
        QCOMPARE(text, QString("Vyrel GUI Version: v3.27.5"));
        QVERIFY(informative.startsWith("Git Version: " VYREL_FULL_VERSION "\nGit Branch:  release\nBased on Qt 5+ \n\n"));
        QVERIFY(informative.contains(VYREL_SUPPORT_ADDRESS));
        QVERIFY(informative.endsWith("\n"));
        QVERIFY(logo);
    }
};

VYREL_GUI_TEST_MAIN(TestFileMenus)
#include "test_file_menus.moc"
