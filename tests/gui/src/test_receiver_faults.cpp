// What the main window says when the receiver, not the image, is at fault:
// a header it cannot read, a flash it cannot describe.
#include <QAction>
#include <QGraphicsView>
#include <QLabel>
#include <QMenu>
#include <QTimer>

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

    // The paired-key workflow on a receiver whose header could not be read
    // when it was opened says so, rather than blaming the edition, and
    // records nothing.
    void pairedKeyWithAnUnreadableHeader() {
        vr::plug(vr::Plug{});
        vr::script("h_peek", {}, 255);
        open();
        QTRY_COMPARE(window->getConnection(), 2);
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

    // A bootloader that answers nothing of the upload: the event loop turns
    // through every wait (virtual time between turns), the upgrade is given
    // up within a minute (its header unread, nothing erased), and the
    // receiver is left in its bootloader.
    void silentBootloaderKeepsTheWindowTurning() {
        vr::install_virtual_clock();
        const int id = vr::plug(pemby("hid-fw"));
        open();
        QTRY_COMPARE(window->getConnection(), 2);
        for (const char *command : {"peek", "flash_info", "checkapp", "uncrypt"})
            vr::silence(command);
        QList<uint64_t> busyTurns;
        QTimer timer; // the test's: a window's own timers wait out each library call
        connect(&timer, &QTimer::timeout, this, [&] {
            if (window->isBusy())
                busyTurns.append(vr::now_us());
        });
        timer.start(0);
        const uint64_t start = vr::now_us();
        FileDialogDriver dialogs;
        dialogs.answer(QStringLiteral(":/firmware/pemby.release.bin"));
        namedChild<QAction>(window, "actionUploadFirmware")->trigger();
        timer.stop();
        QCOMPARE(line(), kUnreadable);
        QVERIFY(busyTurns.size() > 20);
        uint64_t gap = 0;
        for (int i = 1; i < busyTurns.size(); ++i)
            gap = std::max(gap, busyTurns[i] - busyTurns[i - 1]);
        QVERIFY2(gap < 1000000, qPrintable(QStringLiteral("%1 us").arg(gap)));
        QVERIFY(vr::now_us() - start < 60000000);
        QCOMPARE(vr::persona(id), std::string("hid-bl"));
        QVERIFY(vr::data_pages(id).empty());
    }
};

VYREL_GUI_TEST_MAIN(TestReceiverFaults)
#include "test_receiver_faults.moc"
