// A build without firmware images (vyrel-gui without VYREL_FIRMWARE_DIR):
// the built-in upgrade says so and leaves the receiver alone.
#include <QAction>
#include <QLabel>

#include <algorithm>

#include "firmware_resources.h"
#include "mainwindow.h"
#include "qtest/gui_test.h"
#include "virtual_receiver.h"

class TestNoFirmwareImages : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        initFirmwareResources();
        QVERIFY(!firmwareImagesBuiltIn());
    }

    void bootloaderAtStartIsLeftAlone() {
        vr::reset_all();
        vr::Plug p;
        p.persona = "hid-bl";
        p.sku = "Vyrel 2.0 [pemby]";
        const int id = vr::plug(p);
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
        namedChild<QAction>(&window, "actionSaveConfiguration")->trigger();
        QCOMPARE(notification->text(), QString("Please connect vyrel"));
        QTRY_COMPARE(notification->text(), notice);
        QVERIFY(vr::data_pages(id).empty());
        QCOMPARE(vr::persona(id), std::string("hid-bl"));
        const std::vector<std::string> sent = vr::commands();
        QVERIFY(std::find(sent.begin(), sent.end(), "erasesec") == sent.end());
        window.close();
        vr::reset_all();
    }
};

VYREL_GUI_TEST_MAIN(TestNoFirmwareImages)
#include "test_no_firmware_images.moc"
