// What the main window says when the receiver, not the image, is at fault:
// a header it cannot read, a flash it cannot describe.
#include <QAction>
#include <QGraphicsView>
#include <QLabel>
#include <QMenu>

#include <algorithm>

#include "graphicskey.h"
#include "graphicskeyboard.h"
#include "mainwindow.h"
#include "qtest/file_dialog_driver.h"
#include "qtest/main_window_test.h"
#include "virtual_receiver.h"

namespace {

const QString kUnreadable = QStringLiteral("Could not read the device header");
const QString kCouldNot = QStringLiteral("Could not upgrade firmware. Contact support");

// A "[pemby]" receiver with firmware 4.9.8 and bootloader 3.3, running one.
vr::Plug pemby(const char *persona) {
    vr::Plug p;
    p.persona = persona;
    p.version = std::string(persona) == "hid-bl" ? "3.3.0" : "4.9.8";
    p.boot_version = "3.3.0";
    p.app_version = "4.9.8";
    p.sku = "Vyrel 2.0 [pemby]";
    return p;
}

} // namespace

class TestReceiverFaults : public MainWindowTest {
    Q_OBJECT

    QString line() { return namedChild<QLabel>(window, "Notification")->text(); }
    void open() {
        window = new MainWindow;
        window->show();
    }

  protected slots:
    void cleanup() {
        MainWindowTest::cleanup();
        vr::uninstall_virtual_clock();
    }

  private slots:
    // Bootloader 3.3 whose header words are all refused: no image is
    // chosen, the box says why, and the receiver goes back to its firmware
    // with nothing written.
    void embeddedUpgradeWithAnUnreadableHeader() {
        vr::install_virtual_clock();
        const int id = vr::plug(pemby("hid-bl"));
        vr::script("peek", {}, 255);
        driver->answer("OK");
        open();
        QTRY_COMPARE(driver->boxes().size(), 1);
        QCOMPARE(driver->boxes().first().text, kUnreadable);
        QCOMPARE(line(), kUnreadable);
        vr::advance_us(3000000);
        QTRY_COMPARE(window->getConnection(), 2);
        QCOMPARE(vr::persona(id), std::string("hid-fw"));
        QVERIFY(vr::data_pages(id).empty());
    }

    // The paired-key workflow on a receiver whose header cannot be read
    // says so, rather than blaming the edition, and records nothing.
    void pairedKeyWithAnUnreadableHeader() {
        vr::plug(vr::Plug{});
        open();
        QTRY_COMPARE(window->getConnection(), 2);
        vr::script("h_peek", {}, 255);
        for (QAction *a : namedChild<QMenu>(window, "menuController")->actions())
            if (a->text() == "Vyrel Tesmar Edition")
                a->trigger();
        vr::clear_trace();
        auto *view = namedChild<QGraphicsView>(window, "KeyboardView");
        GraphicsKey *key = window->currentKeyboard()->getKeys().first();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->mapFromScene(key->sceneBoundingRect().center()));
        QCOMPARE(line(), kUnreadable);
        const std::vector<std::string> sent = vr::commands();
        QVERIFY(std::find(sent.begin(), sent.end(), "record") == sent.end());
    }

    // A bootloader that cannot describe its flash refuses before the erase;
    // the receiver is back in its firmware and the file is not blamed.
    void flashDescriptionRefused() {
        vr::install_virtual_clock();
        const int id = vr::plug(pemby("hid-fw"));
        open();
        QTRY_COMPARE(window->getConnection(), 2);
        vr::script("flash_info", {}, 255);
        FileDialogDriver dialogs;
        dialogs.answer(QStringLiteral(":/firmware/pemby.release.bin"));
        namedChild<QAction>(window, "actionUploadFirmware")->trigger();
        QCOMPARE(line(), kCouldNot);
        QCOMPARE(window->getConnection(), 2);
        QCOMPARE(vr::persona(id), std::string("hid-fw"));
        QVERIFY(vr::data_pages(id).empty());
    }
};

VYREL_GUI_TEST_MAIN(TestReceiverFaults)
#include "test_receiver_faults.moc"
