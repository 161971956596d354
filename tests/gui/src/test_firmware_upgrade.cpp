// The firmware check of a connected receiver and the upgrades from the
// built-in images and from image files, against the virtual receiver on the
// virtual clock.
#include <QAction>
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTextEdit>

#include <algorithm>

#include <functional>

#include <unistd.h>

#include "firmware_resources.h"
#include "graphicskey.h"
#include "graphicskeyboard.h"
#include "logging.h"
#include "mainwindow.h"
#include "qtest/file_dialog_driver.h"
#include "qtest/gui_test.h"
#include "qtest/queued_input.h"
#include "qtest/slow_paint.h"
#include "virtual_receiver.h"
#include "vyrel_driver.h"

namespace {

// Ends the whole run if the resource is missing, because an empty expected image would let a
// comparison by prefix or length succeed for nothing.
QByteArray resource(const QString &name) {
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("no resource %s", qPrintable(name));
    return file.readAll();
}

// Joins the pages in the order given and adds no padding, so a short page contributes just its own
// bytes.
QByteArray joined(const std::vector<std::vector<uint8_t>> &pages) {
    QByteArray out;
    for (const auto &page : pages)
        out.append(reinterpret_cast<const char *>(page.data()), int(page.size()));
    return out;
}

// Callers build the plug and pass it to vr::plug within one statement, because text from
// qPrintable lives only until that statement ends.
vr::Plug persona(const char *name, const char *version, const char *sku = "") {
    vr::Plug p;
    p.persona = name;
    p.version = version;
    p.sku = sku;
    return p;
}

} // namespace

// Most tests plug a virtual receiver, call open() and let the window's status poll find it; the
// upgrade then starts from that poll, from the File menu or from force_update(). Two kinds of time
// are in play: QTest::qWait lets the window's timers run in real time, while vr::advance_us moves
// the receiver's virtual clock. Whatever must happen in the middle of an upload is put in
// onProgress, which the progress bar calls from inside the upload.
class TestFirmwareUpgrade : public QObject {
    Q_OBJECT

    MainWindow *window = nullptr;
    // Null while answerNextBox is in charge of the boxes; a test that wants boxes recorded again
    // after that has to create a new one.
    ModalDriver *driver = nullptr;
    QTemporaryDir files;
    // Entries with the same index in progress and barShown come from the same valueChanged signal.
    // The bar emits it only when its value differs, so a repeated value leaves no entry.
    QList<int> progress;      // values the bar took
    QList<bool> barShown;     // whether it was shown at each
    // Runs synchronously within the upload, so it must not wait for the upload to end. It often
    // refers to locals of the running test.
    std::function<void(int)> onProgress;

    template <typename T> T *child(const char *name) { return namedChild<T>(window, name); }
    QString notification() { return child<QLabel>("Notification")->text(); }
    // Finds the window by its class name through the meta object, so its header is not needed. The
    // list of top-level widgets includes hidden ones, so the log is found before anyone opens it.
    static QWidget *deviceLogWindow() {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->inherits("DeviceLog"))
                return top;
        qFatal("no device log");
    }
    static QString deviceLog() { return namedChild<QTextEdit>(deviceLogWindow(), "log_view")->toPlainText(); }
    // The bar is connected before the window is shown, so that the first value of an upload
    // started by an early poll is recorded too. A receiver that should count as found at start
    // must be plugged before this call.
    void open() {
        window = new MainWindow;
        auto *bar = child<QProgressBar>("progressBar");
        connect(bar, &QProgressBar::valueChanged, this, [this, bar](int value) {
            progress.append(value);
            barShown.append(bar->isVisible());
            if (onProgress)
                onProgress(value);
        });
        window->show();
    }
    // A short write counts as a failure, and the file is closed on return, so the window sees all
    // of it. The folder is shared by all tests of the run; opening for writing truncates, so a
    // reused name such as pemby.bin holds the new bytes alone.
    QString writeFile(const QString &name, const QByteArray &bytes) {
        const QString path = files.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    // Hides the global function of the same name, hence the :: in the call below. The ModalDriver
    // is removed first so that two helpers do not answer the same box.
    void answerNextBox(const QString &answer, const std::function<void(QMessageBox *)> &inspect) {
        delete driver;
        driver = nullptr;
        ::answerNextBox(this, answer, inspect);
    }

  private slots:
    void initTestCase() {
        initFirmwareResources();
        // When initTestCase fails, Qt Test runs none of the test functions, so a build without
        // images gives one clear failure instead of many.
        QVERIFY(firmwareImagesBuiltIn());
        vr::install_virtual_clock();
    }
    void cleanupTestCase() { vr::uninstall_virtual_clock(); }
    void init() {
        vr::reset_all();
        vr::install_virtual_clock();
        // versionDecision sets SUDO and does not remove it; left in place, or inherited from the
        // shell, it would let 4.10.0 through in later tests.
        qunsetenv("SUDO");
        driver = new ModalDriver(this);
        progress.clear();
        barShown.clear();
        onProgress = nullptr;
    }
    void cleanup() {
        // The hook may hold references to locals of the test that has just ended, so it is dropped
        // before closing the window can move the bar again.
        onProgress = nullptr;
        closeAndDelete(window);
        delete driver;
        vr::reset_all();
    }

    // The receiver's version against the built-in one.
    void versionDecision_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("sku");
        QTest::addColumn<bool>("sudo");
        QTest::addColumn<QString>("box");     // text of the box shown, or empty
        QTest::addColumn<int>("connection"); // once the box is answered
        QTest::newRow("4.9.8 matches") << "hid-fw" << "4.9.8" << "" << false << "" << 2;
        // The built-in version is 4.9.8: a higher patch number alone brings no box, while the
        // higher minor number in the next row does.
        QTest::newRow("4.9.9 newer patch") << "hid-fw" << "4.9.9" << "" << false << "" << 2;
        // The parts have to be compared as numbers: 10 is more than 9, although the text 4.10
        // sorts before 4.9.
        QTest::newRow("4.10.0 too new") << "hid-fw" << "4.10.0" << "" << false << "Firmware Version Unsupported" << 0;
        QTest::newRow("4.10.0 with SUDO") << "hid-fw" << "4.10.0" << "" << true << "" << 2;
        // Version 3 receivers are measured against the built-in 3.11, not against 4.9.8; one minor
        // version above it is still accepted here, unlike 4.10 against 4.9.
        QTest::newRow("3.12 within guard") << "usb-fw" << "3.12.0" << "" << false << "" << 2;
        // This row and the next two share version 4.5.0, so the SKU alone decides: [frint1] gets
        // the offer, [frint] and [ossel1] do not.
        QTest::newRow("4.5 [frint] not offered") << "hid-fw" << "4.5.0" << "Vyrel 2.0 [frint]" << false << "" << 2;
        QTest::newRow("4.5 [frint1] offered") << "hid-fw" << "4.5.0" << "Vyrel 2.0 [frint1]" << false
                                              << "Firmware Upgrade Available" << 2;
        QTest::newRow("4.5 other SKU not offered") << "hid-fw" << "4.5.0" << "Vyrel 2.0 [ossel1]" << false << ""
                                                   << 2;
        QTest::newRow("3.5 offered") << "usb-fw" << "3.5.0" << "" << false << "Firmware Upgrade Available" << 2;
        // Older than the built-in 3.11 and yet not offered an upgrade, unlike 3.5 in the row
        // above.
        QTest::newRow("2.1 left alone") << "usb-fw" << "2.1.0" << "" << false << "" << 2;
    }
    void versionDecision() {
        QFETCH(QString, name);
        QFETCH(QString, version);
        QFETCH(QString, sku);
        QFETCH(bool, sudo);
        QFETCH(QString, box);
        QFETCH(int, connection);
        if (sudo)
            qputenv("SUDO", "true");
        vr::plug(persona(qPrintable(name), qPrintable(version), qPrintable(sku)));
        // Rows without a box leave the answer unused. The refusal is answered with OK because
        // Close would end the program, as refusalClose shows, and disturb the modal loops of the
        // tests after it.
        driver->answer(box == "Firmware Version Unsupported" ? "OK" : "No");
        open();
        // The wait must precede the comparison: 0 is also the state while no receiver is
        // connected, so the 4.10.0 row could otherwise pass before the receiver was even found. It
        // also gives a wrongly repeated box time to appear.
        QTest::qWait(1200); // several polls
        QTRY_COMPARE(window->getConnection(), connection);
        QCOMPARE(driver->boxes().size(), box.isEmpty() ? 0 : 1);
        if (box.isEmpty())
            return;
        const SeenBox &seen = driver->boxes().first();
        QCOMPARE(seen.text, box);
        QVERIFY(seen.hasIconPixmap);
        if (box == "Firmware Version Unsupported") {
            QCOMPARE(seen.buttons, (QStringList{"OK", "Close"}));
            QCOMPARE(seen.defaultButton, QString("Close"));
            QCOMPARE(seen.informative, QString("You have a newer firmware version than this software supports\n\n"
                                               "Please check the website for a newer version of this software."
                                               "\n\n\nv4.10.0  Currently on Device\nv4.9.8  GUI Supported "
                                               "Version\n\n\n"));
            return;
        }
        QCOMPARE(seen.buttons, (QStringList{"Yes", "No"}));
        QCOMPARE(seen.defaultButton, QString("No"));
        // The major version picks the built-in image, so 3.5.0 is offered 3.11.0 and 4.5.0 is
        // offered 4.9.8. The resource text spells the former 3.11.00, but the box shows the parts
        // as numbers.
        const QString embedded = version.startsWith('3') ? "3.11.0" : "4.9.8";
        QVERIFY2(seen.informative.startsWith("\nDo you want to upgrade?\n\nv" + version + " --> v" + embedded + "\n"),
                 qPrintable(seen.informative));
        // The fixed opening is 44 characters for "v4.5.0 --> v4.9.8" and 45 for "v3.5.0 -->
        // v3.11.0", so passing 60 takes at least 16 characters of notes.
        QVERIFY(seen.informative.size() > 60); // the release notes
    }

    // No: "Canceled", one poll without the receiver, then connected and
    // never asked again.
    void declinedOfferIsMadeOnce() {
        vr::plug(persona("hid-fw", "4.5.0", "Vyrel 2.0 [pemby]"));
        int shown = 0;
        answerNextBox("No", [&shown](QMessageBox *box) {
            ++shown;
            saveScreenshot(box, "firmware_offer");
        });
        open();
        // The count rises while the box is still open, but the wait returns only after the box's
        // own event loop has ended, so the answer has been handled by the next line.
        QTRY_COMPARE(shown, 1);
        // Records any second offer; answerNextBox took care of one box and left no driver behind.
        driver = new ModalDriver(this);
        // This and the label are read at once, without turning the event loop, because the next
        // poll connects the receiver and ends this short state.
        QCOMPARE(window->getConnection(), 0);
        QCOMPARE(notification(), QString("Canceled"));
        QTRY_COMPARE(window->getConnection(), 2);
        QTest::qWait(800);
        QVERIFY(driver->boxes().isEmpty());
    }

    // The longest notes (4.0 to the built-in version) scroll inside the
    // offer, which lies whole on the screen with its buttons. The ctest
    // entry on a 1280 x 1024 screen names that size in VYREL_TEST_SCREEN.
    void offerFitsTheScreen() {
        vr::plug(persona("hid-fw", "4.0.0", "Vyrel 2.0 [pemby]"));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const QString expected = qEnvironmentVariable("VYREL_TEST_SCREEN");
        // Without the variable the test accepts whatever screen it runs on and checks only that
        // the box fits.
        if (!expected.isEmpty())
            QCOMPARE(QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height()), expected);
        QRect frame;
        QMap<QString, QRect> buttons;
        QString informative;
        int scrollRange = 0;
        answerNextBox("No", [&](QMessageBox *box) {
            // Geometry is valid only while the box is shown, so it is collected here and judged
            // afterwards. The frame geometry includes the title bar and borders, which must fit on
            // the screen as well.
            frame = box->frameGeometry();
            // Without a scroll area the range stays 0 and the check below fails, as it does for an
            // area whose text needs no scrolling.
            if (auto *area = box->findChild<QScrollArea *>())
                scrollRange = area->verticalScrollBar()->maximum();
            // Button positions are relative to their parent and so are mapped to the screen; the &
            // that marks the keyboard shortcut is stripped from the names.
            for (QAbstractButton *b : box->buttons())
                buttons[b->text().remove('&')] = QRect(b->mapToGlobal(QPoint()), b->size());
            informative = box->informativeText();
            saveScreenshot(box, "firmware_offer_4.0");
        });
        open();
        QTRY_VERIFY(!frame.isNull());
        // QMap returns its keys sorted, so No comes before Yes however the style arranges the
        // buttons.
        QCOMPARE(buttons.keys(), (QStringList{"No", "Yes"}));
        QVERIFY2(screen.contains(frame), qPrintable(QStringLiteral("box %1,%2 %3x%4")
                                                        .arg(frame.x()).arg(frame.y())
                                                        .arg(frame.width()).arg(frame.height())));
        for (const QRect &button : buttons)
            QVERIFY(screen.contains(button));
        QVERIFY(scrollRange > 0);
        QVERIFY2(informative.startsWith("\nDo you want to upgrade?\n\nv4.0.0 --> v4.9.8\n - "), qPrintable(informative));
        QVERIFY(informative.endsWith(" - Increase max edge count\n - MORVANE bug fixes for some IR protocols\n"));
    }

    // Yes, or a bootloader found at start: the image the bootloader's
    // version (and SKU) calls for reaches it byte for byte.
    void builtInImage_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("sku");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("outcome");
        const QString done = "Firmware successfully upgraded";
        // The only row that starts as firmware: accepting the offer first takes the receiver to
        // its bootloader, and the image is chosen after that.
        QTest::newRow("offer accepted, 3.3 [pemby]") << "hid-fw" << "4.5.0" << "Vyrel 2.0 [pemby]"
                                                     << "pemby.release.bin" << done;
        QTest::newRow("bootloader 3.3 [frint]") << "hid-bl" << "3.3.0" << "Vyrel 2.0 [frint]" << "frint.release.bin"
                                                << done;
        QTest::newRow("bootloader 3.3 [marl1]") << "hid-bl" << "3.3.0" << "Vyrel 2.0 [marl1]" << "marl1.release.bin"
                                                << done;
        // This row and the next have the same SKU, so the bootloader version alone decides: 3.2
        // gets the release image, 3.1 the second stage.
        QTest::newRow("bootloader 3.2") << "hid-bl" << "3.2.0" << "Vyrel 2.0 [ossel]" << "ossel.release.bin" << done;
        // The second stage comes back as bootloader 3.2, not as firmware.
        QTest::newRow("bootloader 3.1") << "hid-bl" << "3.1.0" << "Vyrel 2.0 [ossel]" << "stage2.ossel.release.bin"
                                        << "Could not upgrade firmware. Contact support";
        QTest::newRow("bootloader 2") << "usb-bl2" << "2.0.0" << "" << "vyrel.bl.2.0.bin" << done;
        QTest::newRow("bootloader 1") << "usb-bl1" << "1.4.0" << "" << "vyrel.bl.1.4.bin" << done;
    }
    void builtInImage() {
        QFETCH(QString, name);
        QFETCH(QString, version);
        QFETCH(QString, sku);
        QFETCH(QString, image);
        QFETCH(QString, outcome);
        const int id = vr::plug(persona(qPrintable(name), qPrintable(version), qPrintable(sku)));
        // The Yes serves the row that starts as firmware; the slow-paint test below upgrades
        // bootloaders with no answer queued.
        driver->answer("Yes");
        if (image == "pemby.release.bin") {
            onProgress = [this](int value) {
                if (value == 50)
                    saveScreenshot(window, "firmware_progress");
            };
        }
        open();
        QTRY_COMPARE(notification(), outcome);
        const QByteArray expected = resource(":/firmware/" + image);
        // The flash of the USB receivers comes as one block and the pages of the others as a list,
        // so the block is wrapped to fit joined(). Both may hold more than the image and are cut
        // to its length; if less arrived, the size comparison fails.
        const QByteArray got = name.startsWith("usb")
                                   ? joined({vr::usb_flash(id)}).left(expected.size())
                                   : joined(vr::data_pages(id)).left(expected.size());
        QCOMPARE(got.size(), expected.size());
        // Generation 3: the host stamps the 256-byte header (time, test and
        // boot flags); the rest goes as it is.
        const int header = name.startsWith("usb") ? 0 : 256;
        QVERIFY(got.mid(header) == expected.mid(header));
        // Success ends with firmware running and state 2; the second-stage row ends in a
        // bootloader, which leaves the window at 0.
        QTRY_COMPARE(window->getConnection(), outcome.startsWith("Firmware") ? 2 : 0);
        QCOMPARE(progress.first(), 0);
        // Holds for the second-stage row too: its upload runs to the end, and it is what comes
        // back afterwards that makes the outcome a failure.
        QCOMPARE(progress.last(), 100);
        // The bar may skip values but never moves back, which a second upload inside the first
        // would make it do.
        QVERIFY(std::is_sorted(progress.begin(), progress.end()));
        // The bar is still visible when it takes its last value and is hidden only after that,
        // once the outcome is known.
        QVERIFY(barShown.last());
        QVERIFY(child<QProgressBar>("progressBar")->isHidden());
    }

    // The status line paints slowly (a loaded machine, a sanitizer build):
    // each paint outlasts the status poll's interval. No poll runs inside
    // the upgrade's handler: the outcome stays, the window shows what the
    // receiver runs, and a failure that leaves a bootloader is not followed
    // by a second upload inside the first one.
    void slowPaintRunsNoPollInsideTheUpgrade_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("sku");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("settled"); // once the polls after it ran
        QTest::addColumn<QString>("runs");
        const QString done = "Firmware successfully upgraded";
        QTest::newRow("bootloader 2") << "usb-bl2" << "2.0.0" << "" << "vyrel.bl.2.0.bin" << done << done << "usb-fw";
        QTest::newRow("bootloader 3.3 [frint]") << "hid-bl" << "3.3.0" << "Vyrel 2.0 [frint]" << "frint.release.bin"
                                                << done << done << "hid-fw";
        // The second stage comes back as bootloader 3.2, which only a new
        // start upgrades.
        QTest::newRow("bootloader 3.1, failed")
            << "hid-bl" << "3.1.0" << "Vyrel 2.0 [ossel]" << "stage2.ossel.release.bin"
            << "Could not upgrade firmware. Contact support"
            << "Bootloader detected, restart Vyrel GUI to finish the upgrade" << "hid-bl";
    }
    void slowPaintRunsNoPollInsideTheUpgrade() {
        QFETCH(QString, name);
        QFETCH(QString, version);
        QFETCH(QString, sku);
        QFETCH(QString, image);
        QFETCH(QString, outcome);
        QFETCH(QString, settled);
        QFETCH(QString, runs);
        const int id = vr::plug(persona(qPrintable(name), qPrintable(version), qPrintable(sku)));
        SlowPaint slow(QStringLiteral("Notification"), 300);
        open();
        QTRY_COMPARE(notification(), outcome);
        // Three seconds on the receiver's clock let it finish any restart; the real wait that
        // follows gives the window time to notice the result.
        vr::advance_us(3000000);
        QTest::qWait(1500); // polls after the upgrade
        // After a success the polls leave the message alone. In the failed row they replace it
        // with the hint to restart, since they find a bootloader they do not upgrade.
        QCOMPARE(notification(), settled);
        QCOMPARE(QString::fromStdString(vr::persona(id)), runs);
        QCOMPARE(window->getConnection(), runs.endsWith("fw") ? 2 : 0);
        // Takes the last part of the title after " - ", so the check does not depend on what
        // stands before the connection state.
        QCOMPARE(window->windowTitle().section(" - ", -1),
                 runs.endsWith("fw") ? QString("Connected") : QString("Disconnected"));
        // One upload: the image chosen for the bootloader found at the start.
        QVERIFY(joined(vr::data_pages(id)).size() < resource(":/firmware/" + image).size() + 64);
    }

    void unsupportedSku() {
        const int id = vr::plug(persona("hid-bl", "3.3.0", "Vyrel 2.0 [zzz]"));
        driver->answer("OK");
        open();
        QTRY_COMPARE(driver->boxes().size(), 1);
        QCOMPARE(driver->boxes().first().text, QString("Firmware SKU Unsupported: Vyrel 2.0 [zzz]"));
        QCOMPARE(driver->boxes().first().informative, QString("\nPlease contact support\n"));
        QVERIFY(vr::data_pages(id).empty());
        // The receiver restarts on the virtual clock, so its return to firmware shows only after
        // that clock has been moved.
        vr::advance_us(2000000);
        QCOMPARE(vr::persona(id), std::string("hid-fw")); // sent back to its firmware
    }

    // The SKU read from the receiver reaches the log with its control bytes
    // escaped, never raw to the terminal.
    void skuIsLoggedPrintable() {
        // The escape byte followed by [2J is the terminal sequence that clears the screen, and 07
        // rings the bell. The unknown SKU also brings up the box waited for below, which shows
        // that the SKU has been read by then.
        vr::plug(persona("hid-bl", "3.3.0", "Vyrel\x1b[2J\x07 [zzz]"));
        driver->answer("OK");
        QTemporaryFile log;
        QVERIFY(log.open());
        // Sends text buffered so far to the real stderr; otherwise it would land in the log file
        // after the switch.
        fflush(stderr);
        // Keeps the real stderr under another number, since dup2 on the next line closes the one
        // the program writes to.
        const int saved = dup(STDERR_FILENO);
        dup2(log.handle(), STDERR_FILENO);
        set_loglevel(5);
        open();
        QTRY_COMPARE(driver->boxes().size(), 1);
        set_loglevel(2);
        // Must come before stderr is put back, or buffered log lines would go to the terminal and
        // be missing from the file.
        fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
        // The duplicated descriptor shares its file position with log, which therefore stands at
        // the end of what was written.
        log.seek(0);
        const QByteArray text = log.readAll();
        // The doubled backslashes expect the four visible characters \x1B in the log, not the byte
        // itself.
        QVERIFY(text.contains("sku: Vyrel\\x1B[2J\\x07 [zzz]"));
        QVERIFY(!text.contains('\x1b'));
    }

    // The upgrade from the advanced window.
    void forcedUpgrade_data() {
        QTest::addColumn<QString>("answer");
        QTest::newRow("Yes") << "Yes";
        QTest::newRow("No") << "No";
    }
    void forcedUpgrade() {
        QFETCH(QString, answer);
        // The receiver already runs the built-in version, so connecting brings no offer and the
        // question below comes from force_update() alone.
        const int id = vr::plug(persona("hid-fw", "4.9.8", "Vyrel 2.0 [pemby]"));
        open();
        QTRY_COMPARE(window->getConnection(), 2);
        SeenBox seen;
        int width = 0;
        answerNextBox(answer, [&](QMessageBox *b) {
            width = b->width();
            seen.text = b->text();
            seen.informative = b->informativeText();
            seen.defaultButton = b->defaultButton()->text().remove('&');
        });
        // Returns only after the question, and the upload if accepted, are over, so the results
        // are compared without waiting.
        window->force_update();
        QVERIFY(width >= 350);
        QCOMPARE(seen.text, QString("Firmware Upgrade"));
        QCOMPARE(seen.defaultButton, QString("No"));
        QCOMPARE(seen.informative,
                 QString("Upgrading to latest firmware?\n\nYour firmware version is: 4.9.8\nThe latest firmware version "
                         "is: 4.9.8\n\nThis will force a firmware update with the latest stable firmware release. You "
                         "may have to re-learn your keys, do you want to continue?\n"));
        if (answer == "No") {
            QCOMPARE(notification(), QString("Canceled"));
            QVERIFY(vr::data_pages(id).empty());
            return;
        }
        QCOMPARE(notification(), QString("Firmware successfully upgraded"));
        QCOMPARE(window->getConnection(), 2);
        // The first 64 bytes are enough to tell which image was sent; builtInImage compares
        // everything past the header.
        QVERIFY(joined(vr::data_pages(id)).startsWith(resource(":/firmware/pemby.release.bin").left(64)));
    }

    // The forced upgrade's question shows at once the version the
    // connection read, even when the receiver no longer answers for it.
    void forcedUpgradeAsksNoVersion_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("version");
        QTest::newRow("firmware 4.x") << "hid-fw" << "4.9.8";
        QTest::newRow("firmware 3.x") << "usb-fw" << "3.11.0";
    }
    void forcedUpgradeAsksNoVersion() {
        QFETCH(QString, name);
        QFETCH(QString, version);
        vr::plug(persona(qPrintable(name), qPrintable(version), "Vyrel 2.0 [pemby]"));
        open();
        QTRY_COMPARE(window->getConnection(), 2);
        // With the poll stopped, any request in the trace must come from force_update().
        window->statusTimer()->stop();
        vr::clear_trace();
        // The two generations are asked in different ways: a named command for the one, a USB
        // control transfer for the other. The count of -1 keeps the fault on for the rest of the
        // test.
        if (name.startsWith("hid"))
            vr::fault_on("getversion", vr::Fault::NoReply, 0, -1);
        else
            vr::fault(vr::Fault::ControlFail, 0, -1);
        const uint64_t start = vr::now_us();
        QString informative;
        uint64_t shownAfter = 0;
        answerNextBox("No", [&](QMessageBox *b) {
            informative = b->informativeText();
            shownAfter = vr::now_us() - start;
        });
        window->force_update();
        QVERIFY(informative.contains("Your firmware version is: " + version + "\n"));
        // Exactly zero can be demanded because this is the virtual clock: time spent drawing the
        // box does not count, while waiting for a reply would.
        QCOMPARE(shownAfter, uint64_t(0));
        // Read after the answer, so it also shows that declining sends the receiver nothing.
        QVERIFY2(vr::trace().empty(), vr::trace_text().c_str());
        QCOMPARE(notification(), QString("Canceled"));
    }

    // Image files from the menu that cannot suit the receiver: refused
    // while it runs its firmware, which it never leaves.
    void refusedFile_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "empty" << "Invalid firmware file";
        QTest::newRow("oversized") << "huge" << "Invalid firmware file";
        QTest::newRow("wrong SKU") << "sku" << "Invalid Device SKU";
        QTest::newRow("garbage") << "garbage" << "Invalid firmware file";
        QTest::newRow("cut short") << "short" << "Invalid firmware file";
        QTest::newRow("receiver's header unreadable") << "header" << "Could not read the device header";
    }
    void refusedFile() {
        QFETCH(QString, file);
        QFETCH(QString, text);
        const int id = vr::plug(persona("hid-fw", "4.9.8", "Vyrel 2.0 [pemby]"));
        const QByteArray pemby = resource(":/firmware/pemby.release.bin");
        // The oversized file is one byte above the limit, the smallest size that must be refused.
        // The wrong-SKU file is a good image for another receiver, and the header row gets a
        // fitting image, so that only the failed read can cause its refusal.
        QString path;
        if (file == "empty")
            path = writeFile("empty.bin", {});
        else if (file == "huge")
            path = writeFile("huge.bin", QByteArray(int(MainWindow::kMaxImageBytes) + 1, '\xff'));
        else if (file == "sku")
            path = writeFile("frint.bin", resource(":/firmware/frint.release.bin"));
        else if (file == "short")
            path = writeFile("short.bin", pemby.left(pemby.size() / 2));
        else if (file == "header")
            path = writeFile("pemby.bin", pemby);
        else
            path = writeFile("garbage.bin", QByteArray(4096, '\x5a'));
        open();
        QTRY_COMPARE(window->getConnection(), 2);
        // Drops the commands of the connection, so that the list examined below starts with the
        // upload.
        vr::clear_trace();
        const QString log = deviceLog();
        if (file == "header") {
            // Nothing else asks meanwhile: the window read the SKU when it
            // opened the receiver, the upgrade reads it, and its word 9
            // fails twice.
            window->statusTimer()->stop();
            namedChild<QTimer>(deviceLogWindow(), "timer")->stop();
            vr::fault_on("h_peek", vr::Fault::Status, 255, 2, 9);
        }
        // Has to exist, with its answer queued, before the trigger, because the file dialog opens
        // inside it.
        FileDialogDriver dialogs;
        dialogs.answer(path);
        child<QAction>("actionUploadFirmware")->trigger();
        QCOMPARE(dialogs.dialogs().size(), 1);
        QCOMPARE(dialogs.dialogs().first().caption, QString("Open File"));
        QCOMPARE(dialogs.dialogs().first().filters, QStringList{"Vyrel Config (*.bin)"});
        QVERIFY(child<QProgressBar>("progressBar")->isHidden());
        // In the header row the test itself stopped this timer, so here the refusal must have
        // started it again.
        QVERIFY(window->statusTimer()->isActive());
        QCOMPARE(notification(), text);
        if (file == "garbage")
            saveScreenshot(window, "upload_refused_file");
        const std::vector<std::string> sent = vr::commands();
        // The reset command is what would take the receiver to its bootloader; a refusal has to
        // come before it.
        QVERIFY(std::find(sent.begin(), sent.end(), "reset") == sent.end()); // never switched
        QVERIFY(vr::data_pages(id).empty());
        // Still connected, and the refusal still reads.
        QCOMPARE(window->getConnection(), 2);
        QCOMPARE(window->windowTitle().section(" - ", -1), QString("Connected"));
        QCOMPARE(child<QLabel>("version")->text(), QString("Firmware v4.9.8"));
        // The refusal must leave the other windows usable as well, not just the main one.
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->inherits("AdvancedWindow") || top->inherits("DeviceLog"))
                QVERIFY2(top->isEnabled(), top->metaObject()->className());
        // Gives the polls time to run: they must neither drop the connection nor overwrite the
        // reason for the refusal.
        QTest::qWait(600);
        QCOMPARE(window->getConnection(), 2);
        QCOMPARE(vr::persona(id), std::string("hid-fw"));
        QCOMPARE(notification(), text);
        // The receiver never left: the device log marks nothing.
        QCOMPARE(deviceLog(), log);
    }

    // An upgraded receiver left and came back: the device log says so once,
    // with the new firmware's lines, and was not polled meanwhile.
    void upgradeMarksTheLeaveInTheDeviceLog() {
        vr::plug(persona("hid-fw", "4.5.0", "Vyrel 2.0 [pemby]"));
        const QString path = writeFile("pemby.bin", resource(":/firmware/pemby.release.bin"));
        // Declines the offer that 4.5.0 brings, so that the upgrade comes from the file and the
        // log has text from before it.
        driver->answer("No");
        open();
        QTRY_COMPARE(window->getConnection(), 2);
        const QString before = deviceLog();
        bool polledMidUpload = false;
        onProgress = [&polledMidUpload](int) {
            const std::vector<std::string> sent = vr::commands();
            // Only what follows this command counts. Until it has been sent, the search starts at
            // the end of the list and finds nothing; the |= keeps a hit from an earlier step.
            const auto toBootloader = std::find(sent.begin(), sent.end(), "bflag_stay");
            polledMidUpload |= std::find(toBootloader, sent.end(), "dmesg_wib") != sent.end();
        };
        FileDialogDriver dialogs;
        dialogs.answer(path);
        // Earlier log reads belong to normal polling and have to be out of the list before the
        // hook searches it.
        vr::clear_trace();
        child<QAction>("actionUploadFirmware")->trigger();
        QCOMPARE(notification(), QString("Firmware successfully upgraded"));
        QVERIFY(!polledMidUpload);
        // The hash is read from the library after the upgrade, so the text expects the values of
        // the new firmware.
        const QString marks = QString("*** Device Disconnected *** \n*** Device Connected *** \n"
                                      "Firmware Version: v4.9.8\nSKU: Vyrel 2.0 [pemby]\n"
                                      "Git Hash: 0x%1\n")
                                  .arg(vy_fw_scm_hash(), 0, 16);
        // Only the text added since the upgrade began is compared, so a second pair of marks would
        // fail. The log window writes on its own timer, hence the wait.
        QTRY_COMPARE(deviceLog().mid(before.size()), marks);
        QVERIFY(deviceLog().startsWith(before));
    }

    // Pulled out mid-upload and plugged in again: the receiver is left in
    // its bootloader, which only a new start upgrades. The window says so,
    // and never shows a version it cannot read.
    void uploadCutShortLeavesTheBootloader() {
        const int id = vr::plug(persona("hid-fw", "4.9.8", "Vyrel 2.0 [pemby]"));
        const QString path = writeFile("pemby.bin", resource(":/firmware/pemby.release.bin"));
        open();
        QTRY_COMPARE(window->getConnection(), 2);
        // The bar may move again after the receiver is gone; checking that it is present limits
        // the unplugging to once.
        onProgress = [id](int value) {
            if (value >= 50 && vr::present(id))
                vr::unplug(id);
        };
        FileDialogDriver dialogs;
        dialogs.answer(path);
        child<QAction>("actionUploadFirmware")->trigger();
        QCOMPARE(notification(), QString("Could not upgrade firmware. Contact support"));
        QCOMPARE(window->getConnection(), 0);
        QCOMPARE(child<QLabel>("version")->text(), QString());
        saveScreenshot(window, "upload_failed");

        // Left in place, the hook would pull the receiver out again if the bar moved at 50 or
        // above after the replug.
        onProgress = nullptr;
        vr::replug(id);
        QTRY_COMPARE(notification(), QString("Bootloader detected, restart Vyrel GUI to finish the upgrade"));
        QCOMPARE(vr::persona(id), std::string("hid-bl"));
        QCOMPARE(window->getConnection(), 0);
        saveScreenshot(window, "upload_bootloader_left");
    }

    // A file that cannot be read is refused like an empty one.
    void unreadableFile_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing") << "missing.bin";
        // The dot makes filePath name the temporary folder itself, which exists but cannot be
        // opened as a file.
        QTest::newRow("folder") << ".";
    }
    void unreadableFile() {
        QFETCH(QString, path);
        const int id = vr::plug(persona("hid-fw", "4.9.8", "Vyrel 2.0 [pemby]"));
        open();
        QTRY_COMPARE(window->getConnection(), 2);
        // Called directly, without the menu, because a file dialog would not normally hand over
        // such a path.
        QVERIFY(!window->DoFirmwareUpgrade(files.filePath(path)));
        QCOMPARE(notification(), QString("Invalid firmware file"));
        QVERIFY(child<QProgressBar>("progressBar")->isHidden());
        QVERIFY(window->statusTimer()->isActive());
        QCOMPARE(vr::persona(id), std::string("hid-fw"));
        saveScreenshot(window, "upload_refused_file");
    }

    // An open receiver that answers no version read shows no version,
    // never negative numbers.
    void unreadableVersionClearsTheLabel() {
        vr::plug(persona("hid-fw", "4.9.8", "Vyrel 2.0 [pemby]"));
        // The 1 lets one read through and the -1 sets no end to the failures: of the three reads
        // waited for below, the first succeeds and the other two fail.
        vr::fault_on("getversion", vr::Fault::Status, 255, -1, 1); // the open's own read passes
        open();
        const auto versionReads = [] {
            const std::vector<std::string> sent = vr::commands();
            return std::count(sent.begin(), sent.end(), "getversion");
        };
        // Checking sooner would prove little, because the label is also empty before anyone has
        // tried to fill it.
        QTRY_VERIFY(versionReads() >= 3); // the open's, the check's and the label's
        QCOMPARE(window->getConnection(), 0);
        QCOMPARE(child<QLabel>("version")->text(), QString());
    }

    // With no receiver plugged in, the action ends at the message and asks for no file.
    void uploadMenuAcceptsABootloaderOnly() {
        open();
        child<QAction>("actionUploadFirmware")->trigger();
        QCOMPARE(notification(), QString("Please connect vyrel"));
    }

    // Closing and the other menus wait until the upload is over; the close
    // asked meanwhile comes then.
    void busyDuringUpload() {
        const int id = vr::plug(persona("hid-fw", "4.9.8", "Vyrel 2.0 [pemby]"));
        const QString path = writeFile("pemby.bin", resource(":/firmware/pemby.release.bin"));
        open();
        QTRY_COMPARE(window->getConnection(), 2);
        // Starts as true so that the test fails if the bar never reaches 50 and the hook never
        // tries to close.
        bool closed = true;
        onProgress = [&](int value) {
            if (value != 50)
                return;
            // close() returns false when the window ignores the request. All three calls here
            // arrive while the library is busy with the upload and have to come back without
            // touching the receiver.
            closed = window->close();
            child<QAction>("actionClearConfiguration")->trigger();
            window->force_update();
        };
        FileDialogDriver dialogs;
        dialogs.answer(path);
        child<QAction>("actionUploadFirmware")->trigger();
        QVERIFY(!closed);
        QVERIFY(window->isVisible());
        // Both the clear and the forced upgrade ask a question when they are accepted, so no box
        // means that both were turned away.
        QCOMPARE(driver->boxes().size(), 0);
        QCOMPARE(notification(), QString("Firmware successfully upgraded"));
        QCOMPARE(vr::persona(id), std::string("hid-fw"));
        // The postponed close comes from the event loop after the upload has returned, so it is
        // waited for.
        QTRY_VERIFY(!window->isVisible());
    }

    // Clicks and keys given while an upload runs are refused, as the
    // disabled controls and menus show, and never acted on after it.
    void inputDuringUploadIsRefused() {
        vr::plug(persona("hid-fw", "4.9.8", "Vyrel 2.0 [pemby]"));
        const QString path = writeFile("pemby.bin", resource(":/firmware/pemby.release.bin"));
        open();
        QTRY_COMPARE(window->getConnection(), 2);
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto *view = child<QGraphicsView>("KeyboardView");
        view->setFocus();
        GraphicsKey *key = window->currentKeyboard()->getKeys().first();
        // The click goes to the viewport, so the key's centre is converted from scene to viewport
        // coordinates.
        const QPoint keyPos = view->mapFromScene(key->sceneBoundingRect().center());
        // Where File and its entry "Upgrade Firmware" lie on the screen.
        auto *bar = child<QMenuBar>("menuBar");
        auto *file = child<QMenu>("menuFile");
        const QRect fileTitle = bar->actionGeometry(file->menuAction());
        // The menu is opened briefly because its entries have a place on the screen only once it
        // is laid out; the position is kept for a click made while it is closed.
        file->popup(bar->mapToGlobal(fileTitle.bottomLeft()));
        const QPoint uploadEntry = file->mapToGlobal(file->actionGeometry(child<QAction>("actionUploadFirmware")).center());
        file->hide();
        const QList<QWidget *> controls{bar, child<QWidget>("go"), child<QWidget>("erase"), view};

        QList<bool> enabledMidUpload;
        onProgress = [&](int value) {
            // The recorded list doubles as a flag, so the input is queued just once even if the
            // bar takes the value 50 again.
            if (value != 50 || !enabledMidUpload.isEmpty())
                return;
            for (QWidget *control : controls)
                enabledMidUpload << control->isEnabled();
            saveScreenshot(window, "upload_refuses_input");
            // The input is queued and not delivered here, so it arrives when an event loop runs
            // next, during the upload or after it; neither may act on it.
            queueClick(child<QWidget>("go"));
            queueClick(view->viewport(), keyPos);
            queueKey(view, Qt::Key_A, "a");
            queueClick(child<QWidget>("erase"));
            queueClick(bar, fileTitle.center());
            queueClickAt(window, uploadEntry);
        };
        FileDialogDriver dialogs;
        dialogs.answer(path);
        vr::clear_trace();
        child<QAction>("actionUploadFirmware")->trigger();
        QCOMPARE(notification(), QString("Firmware successfully upgraded"));
        QCOMPARE(enabledMidUpload, (QList<bool>{false, false, false, false}));
        QTest::qWait(500);
        std::vector<std::string> sent = vr::commands();
        // Keeps what was sent from the start of the new firmware on, as the upload has its own
        // commands before that. Without an enterapp the list becomes empty, which the next line
        // catches.
        sent.erase(sent.begin(), std::find(sent.begin(), sent.end(), "enterapp"));
        QVERIFY(!sent.empty());
        for (const char *request : {"record", "clearstate", "delete"})
            QVERIFY2(std::find(sent.begin(), sent.end(), request) == sent.end(), request);
        // The queued click on the upgrade entry must not have opened a second file dialog.
        QCOMPARE(dialogs.dialogs().size(), 1);
        QCOMPARE(window->getOperation(), 0);
        QCOMPARE(notification(), QString("Firmware successfully upgraded"));
        for (QWidget *control : controls)
            QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
    }

    // The advanced and device-log windows, open during an upload: clicks
    // on them are acted on neither inside the upload's progress (a library
    // call inside a library call) nor after it.
    void clicksOnTheOtherWindowsDuringUploadAreDropped() {
        const int id = vr::plug(persona("hid-fw", "4.9.8", "Vyrel 2.0 [pemby]"));
        const QString path = writeFile("pemby.bin", resource(":/firmware/pemby.release.bin"));
        open();
        QTRY_COMPARE(window->getConnection(), 2);
        child<QAction>("actionAdvanced")->trigger();
        child<QAction>("actionDeviceLog")->trigger();
        QWidget *log = deviceLogWindow();
        QWidget *advanced = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->inherits("AdvancedWindow"))
                advanced = top;
        // A click needs a window that is really on the screen, so both are waited for before the
        // upload starts.
        QVERIFY(advanced && QTest::qWaitForWindowExposed(advanced) && QTest::qWaitForWindowExposed(log));
        const QList<QAbstractButton *> targets{namedChild<QAbstractButton>(advanced, "kodi_box"),
                                               namedChild<QAbstractButton>(log, "debug_box"),
                                               namedChild<QAbstractButton>(log, "clear_button")};
        int actedOn = 0;
        for (QAbstractButton *target : targets)
            connect(target, &QAbstractButton::clicked, this, [&actedOn] { ++actedOn; });
        // Reference for the end: a click that got through to the receiver's settings would show as
        // a changed byte.
        const std::vector<uint8_t> memory = vr::config_image(id);
        bool clicked = false;
        onProgress = [&](int value) {
            if (value != 50 || clicked)
                return;
            clicked = true;
            for (QAbstractButton *target : targets) {
                // These buttons stay enabled, unlike the controls of the main window, so the
                // clicks must be dropped by other means. A failure here leaves only the hook but
                // still marks the test as failed.
                QVERIFY(target->isEnabled());
                queueClick(target);
            }
        };
        FileDialogDriver dialogs;
        dialogs.answer(path);
        child<QAction>("actionUploadFirmware")->trigger();
        QCOMPARE(notification(), QString("Firmware successfully upgraded"));
        // Without this, an upload that never passed 50 would queue no clicks and the zero count
        // below would prove nothing.
        QVERIFY(clicked);
        QTest::qWait(300);
        QCOMPARE(actedOn, 0);
        QCOMPARE(vr::config_image(id), memory);
        // The debug box in the log window would turn this on, so it has to be off still.
        QVERIFY(!vr::debug_pipe(id, 0));
    }

    // Close in the refusal box ends the program: the receiver is let go.
    // Last, because the quit leaves every later modal loop ending at once.
    void refusalClose() {
        vr::plug(persona("hid-fw", "4.10.0"));
        // versionDecision answers the same box with OK, after which the program goes on without
        // the receiver; Close is the other way out.
        driver->answer("Close");
        open();
        QTRY_COMPARE(driver->boxes().size(), 1);
        // Put back to normal operation and closed, as the window's closing does.
        const std::vector<std::string> sent = vr::commands();
        // Exactly one: letting go of the receiver must neither leave the command out nor send it
        // twice.
        QVERIFY(std::count(sent.begin(), sent.end(), "clearstate") == 1);
    }
};

VYREL_GUI_TEST_MAIN(TestFirmwareUpgrade)
#include "test_firmware_upgrade.moc"
