// A build without firmware images (vyrel-gui without VYREL_FIRMWARE_DIR):
// the built-in upgrade says so and leaves the receiver alone.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QFile>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

#include "firmware_resources.h"
#include "mainwindow.h"
#include "qtest/file_dialog_driver.h"
#include "qtest/gui_test.h"
#include "virtual_receiver.h"

class TestNoFirmwareImages : public QObject {
    Q_OBJECT

    // Plugs a receiver of SKU "Vyrel 2.0 [pemby]" on an empty bus.
    static int plugPemby(const char *persona, const char *version) {
        vr::reset_all();
        vr::Plug p;
        p.persona = persona;
        p.version = version;
        p.sku = "Vyrel 2.0 [pemby]";
        return vr::plug(p);
    }

  private slots:
    void initTestCase() {
        initFirmwareResources();
        QVERIFY(!firmwareImagesBuiltIn());
    }

    void bootloaderAtStartIsLeftAlone() {
        const int id = plugPemby("hid-bl", ""); // the persona's own version
        MainWindow window;
        window.show();
        auto *notification = namedChild<QLabel>(&window, "Notification");
        const QString notice = QStringLiteral("This build carries no firmware images");
        QTRY_COMPARE(notification->text(), notice);
        QCOMPARE(window.getConnection(), 0);
        // The polls that find the bootloader again, and the user's next
        // step, leave the notice in place: a new start changes nothing.
        QTest::qWait(1000);
        QCOMPARE(notification->text(), notice);
        window.statusTimer()->stop(); // no poll while the step is answered
        namedChild<QAction>(&window, "actionSaveConfiguration")->trigger();
        QCOMPARE(notification->text(), QString("Please connect vyrel"));
        window.statusTimer()->start();
        QTRY_COMPARE(notification->text(), notice);
        QVERIFY(vr::data_pages(id).empty());
        QCOMPARE(vr::persona(id), std::string("hid-bl"));
        const std::vector<std::string> sent = vr::commands();
        QVERIFY(std::find(sent.begin(), sent.end(), "erasesec") == sent.end());
        window.close();
        vr::reset_all();
    }

    // A forced upgrade sends nothing: the receiver stays connected, and the
    // device log marks no leave.
    void forcedUpgradeLeavesTheReceiverConnected() {
        const int id = plugPemby("hid-fw", "4.9.8");
        MainWindow window;
        window.show();
        QTRY_COMPARE(window.getConnection(), 2);
        QWidget *deviceLog = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->inherits("DeviceLog"))
                deviceLog = top;
        QVERIFY(deviceLog);
        auto *logView = namedChild<QTextEdit>(deviceLog, "log_view");
        const QString log = logView->toPlainText();
        ModalDriver driver;
        driver.answer("Yes");
        window.force_update();
        QCOMPARE(driver.boxes().size(), 0); // nothing to offer, so no question
        QCOMPARE(namedChild<QLabel>(&window, "Notification")->text(),
                 QString("This build carries no firmware images"));
        QCOMPARE(window.getConnection(), 2);
        QTest::qWait(600);
        QCOMPARE(window.getConnection(), 2);
        QCOMPARE(logView->toPlainText(), log);
        QCOMPARE(vr::persona(id), std::string("hid-fw"));
        window.close();
        vr::reset_all();
    }

    // A receiver in its bootloader takes an image file from the menu: the
    // only way this build can revive it.
    void uploadMenuRevivesABootloader() {
        const int id = plugPemby("hid-bl", "3.3.0");
        vr::install_virtual_clock();
        MainWindow window;
        window.show();
        auto *notification = namedChild<QLabel>(&window, "Notification");
        QTRY_COMPARE(notification->text(), QString("This build carries no firmware images"));
        QTemporaryDir dir;
        const QString path = dir.filePath("pemby.bin");
        QVERIFY(QFile::copy(QStringLiteral(FIRMWARE_DIR "/pemby.release.bin"), path));
        FileDialogDriver dialogs;
        dialogs.answer(path);
        namedChild<QAction>(&window, "actionUploadFirmware")->trigger();
        QCOMPARE(dialogs.dialogs().size(), 1);
        QCOMPARE(notification->text(), QString("Firmware successfully upgraded"));
        QCOMPARE(window.getConnection(), 2);
        QCOMPARE(vr::persona(id), std::string("hid-fw"));
        QVERIFY(!vr::data_pages(id).empty());
        window.close();
        vr::uninstall_virtual_clock();
        vr::reset_all();
    }

    // An older receiver is offered nothing that the build does not carry.
    void noOfferWithoutImages() {
        plugPemby("hid-fw", "4.5.0");
        ModalDriver driver;
        MainWindow window;
        window.show();
        QTRY_COMPARE(window.getConnection(), 2);
        QTest::qWait(600);
        QCOMPARE(driver.boxes().size(), 0);
        QCOMPARE(window.getConnection(), 2);
        window.close();
        vr::reset_all();
    }
};

VYREL_GUI_TEST_MAIN(TestNoFirmwareImages)
#include "test_no_firmware_images.moc"
