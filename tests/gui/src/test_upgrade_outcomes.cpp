// What the main window shows around an upgrade and a refusal: the outcome
// outlives the receiver's return, a refusal ends with the receiver that
// caused it, and the window keeps painting while the library waits.
#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

#include "mainwindow.h"
#include "qtest/file_dialog_driver.h"
#include "qtest/heartbeat.h"
#include "qtest/main_window_test.h"
#include "virtual_receiver.h"

namespace {

const QString kGoPrompt = QStringLiteral("Press go to start the automated process");
const QString kUnsupported = QStringLiteral("Error: Unsupported firmware version");
const QString kInvalidFile = QStringLiteral("Invalid firmware file");
const QString kCouldNot = QStringLiteral("Could not upgrade firmware. Contact support");
const QString kRestart = QStringLiteral("Bootloader detected, restart Vyrel GUI to finish the upgrade");

vr::Plug receiver(const char *persona, const char *version, const char *sku = "Vyrel 2.0 [pemby]") {
    vr::Plug p;
    p.persona = persona;
    p.version = version;
    p.sku = sku;
    return p;
}

// One turn of the event loop as a zero timer saw it.
struct Turn {
    qint64 real_ms;
    uint64_t virtual_us;
    QString title;
    bool busy;
};

// Longest stretch between turns of the loop while the window was busy.
template <typename Time> qint64 longestBusyGap(const QList<Turn> &turns, Time time) {
    qint64 gap = 0;
    const Turn *last = nullptr;
    for (const Turn &t : turns) {
        if (!t.busy) {
            last = nullptr;
            continue;
        }
        if (last)
            gap = std::max<qint64>(gap, time(t) - time(*last));
        last = &t;
    }
    return gap;
}

} // namespace

class TestUpgradeOutcomes : public MainWindowTest {
    Q_OBJECT

    QTemporaryDir files;
    QList<Turn> turns;
    QElapsedTimer clock;
    QTimer *turnTimer = nullptr;

    QString line() { return namedChild<QLabel>(window, "Notification")->text(); }
    QString title() { return window->windowTitle().section(" - ", -1); }
    QString versionLabel() { return namedChild<QLabel>(window, "version")->text(); }
    void open() {
        window = new MainWindow;
        window->show();
    }
    QString imageFile() {
        QFile image(QStringLiteral(":/firmware/pemby.release.bin"));
        if (!image.open(QIODevice::ReadOnly))
            qFatal("no pemby image");
        const QString path = files.filePath("pemby.bin");
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(image.readAll()) <= 0)
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    // Records every turn of the event loop from now on.
    void recordTurns() {
        turns.clear();
        clock.start();
        // The test's timer: a window's own timers wait out each library call.
        turnTimer = new QTimer(this);
        connect(turnTimer, &QTimer::timeout, this, [this] {
            turns.append({clock.elapsed(), vr::now_us(), title(), window->isBusy()});
        });
        turnTimer->start(0);
    }
    // A too-new receiver, refused: its id.
    int openRefused() {
        const int id = vr::plug(receiver("hid-fw", "4.10.0", ""));
        driver->answer("OK");
        open();
        [&] {
            QTRY_COMPARE(line(), kUnsupported);
            QCOMPARE(versionLabel(), QString("Firmware v4.10.0"));
        }();
        return id;
    }
    void uploadFile(const QString &path) {
        FileDialogDriver dialogs;
        dialogs.answer(path);
        namedChild<QAction>(window, "actionUploadFirmware")->trigger();
    }

  protected slots:
    void cleanup() {
        delete turnTimer;
        turnTimer = nullptr;
        MainWindowTest::cleanup();
        vr::uninstall_virtual_clock();
    }

  private slots:
    // A refusal the receiver's bootloader made sends it back to its
    // firmware: the text outlives that return and the polls after it.
    void outcomeOutlivesTheReturn_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("image larger than the flash") << "oversize";
        QTest::newRow("bootloader of an unknown SKU") << "sku";
    }
    void outcomeOutlivesTheReturn() {
        QFETCH(QString, kind);
        vr::install_virtual_clock();
        QString expected;
        int id = 0;
        if (kind == "oversize") {
            vr::Plug p = receiver("hid-fw", "4.9.8");
            p.flash_kb = 24; // 8 KiB for the application
            id = vr::plug(p);
            open();
            QTRY_COMPARE(window->getConnection(), 2);
            uploadFile(imageFile());
            // The refusal restarted the receiver's firmware, and the upgrade
            // waited for it.
            QCOMPARE(vr::persona(id), std::string("hid-fw"));
            QCOMPARE(window->getConnection(), 2);
            expected = kInvalidFile;
        } else {
            vr::Plug p = receiver("hid-bl", "3.3.0", "Vyrel 2.0 [zzz]");
            p.app_version = "4.9.8";
            id = vr::plug(p);
            driver->answer("OK");
            open();
            QTRY_COMPARE(driver->boxes().size(), 1);
            expected = QStringLiteral("Firmware SKU Unsupported: Vyrel 2.0 [zzz]");
        }
        QCOMPARE(line(), expected);
        vr::advance_us(3000000); // the receiver restarts its firmware
        QTRY_COMPARE(window->getConnection(), 2);
        QCOMPARE(vr::persona(id), std::string("hid-fw"));
        QTest::qWait(1000); // several polls
        QCOMPARE(line(), expected);
        QCOMPARE(title(), QString("Connected"));
        QVERIFY(vr::data_pages(id).empty());
        saveScreenshot(window, QStringLiteral("upgrade_outcome_") + kind);

        // The user's next step replaces it.
        window->statusTimer()->stop();
        driver->answer("Cancel");
        namedChild<QAction>(window, "actionClearConfiguration")->trigger();
        QCOMPARE(line(), QString("Canceled"));
    }

    // An upgrade whose receiver was pulled out failed; the failure stays
    // only for the receiver the upgrade restarted, and only as long as its
    // return may take. An upgrade started from a bootloader knows only what
    // the image brings back.
    void failureEndsWithAnotherReceiver_data() {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("persona");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("sku");
        QTest::addColumn<int>("afterSeconds");
        QTest::addColumn<QString>("expected");
        const QString firmware = QStringLiteral("firmware"), bootloader = QStringLiteral("bootloader");
        QTest::newRow("another SKU and version")
            << firmware << "hid-fw" << "4.5.0" << "Vyrel 2.0 [frint]" << 0 << kGoPrompt;
        QTest::newRow("another SKU of the same version")
            << firmware << "hid-fw" << "4.9.8" << "Vyrel 2.0 [frint]" << 0 << kGoPrompt;
        QTest::newRow("another persona") << firmware << "usb-fw" << "3.11.0" << "" << 0 << kGoPrompt;
        QTest::newRow("the one upgraded, back")
            << firmware << "hid-fw" << "4.9.8" << "Vyrel 2.0 [pemby]" << 0 << kCouldNot;
        QTest::newRow("the one upgraded, long after") << firmware << "hid-fw" << "4.9.8" << "Vyrel 2.0 [pemby]"
                                                      << MainWindow::kDeviceWaitSeconds + 1 << kGoPrompt;
        QTest::newRow("from a bootloader, another receiver")
            << bootloader << "hid-fw" << "4.5.0" << "Vyrel 2.0 [frint]" << 0 << kGoPrompt;
        QTest::newRow("from a bootloader, another SKU of the image's version")
            << bootloader << "hid-fw" << "4.9.8" << "Vyrel 2.0 [frint]" << 0 << kGoPrompt;
        QTest::newRow("from a bootloader, the image's receiver")
            << bootloader << "hid-fw" << "4.9.8" << "Vyrel 2.0 [pemby]" << 0 << kCouldNot;
    }
    void failureEndsWithAnotherReceiver() {
        QFETCH(QString, origin);
        QFETCH(QString, persona);
        QFETCH(QString, version);
        QFETCH(QString, sku);
        QFETCH(int, afterSeconds);
        QFETCH(QString, expected);
        vr::install_virtual_clock();
        const bool fromBootloader = origin == "bootloader";
        // A bootloader found at the start is upgraded from the built-in image.
        vr::Plug first = receiver(fromBootloader ? "hid-bl" : "hid-fw", fromBootloader ? "3.3.0" : "4.9.8");
        first.app_version = "4.5.0";
        const int upgraded = vr::plug(first);
        open();
        connect(namedChild<QProgressBar>(window, "progressBar"), &QProgressBar::valueChanged, this,
                [upgraded](int value) {
                    if (value >= 50 && vr::present(upgraded))
                        vr::unplug(upgraded);
                });
        if (fromBootloader) {
            QTRY_COMPARE(line(), kCouldNot);
        } else {
            QTRY_COMPARE(window->getConnection(), 2);
            uploadFile(imageFile());
            QCOMPARE(line(), kCouldNot);
        }
        QVERIFY(!vr::present(upgraded));
        QTest::qWait(600); // polls that find nothing
        QCOMPARE(line(), kCouldNot);
        vr::advance_us(uint64_t(afterSeconds) * 1000000u);
        vr::plug(receiver(qPrintable(persona), qPrintable(version), qPrintable(sku)));
        QTRY_COMPARE(window->getConnection(), 2);
        QCOMPARE(title(), QString("Connected"));
        QTest::qWait(600);
        QCOMPARE(line(), expected);
        saveScreenshot(window, QStringLiteral("upgrade_failure_then_") + QTest::currentDataTag());
    }

    // The upgrade from a file whose receiver did not answer its SKU when it
    // was opened: the upgrade's own read runs while the window is busy with
    // the bar shown, and a receiver whose SKU was not learned stands for
    // none, so another one plugged in after the failure is taken anew.
    void unreadSkuMatchesNoReceiver() {
        vr::install_virtual_clock();
        vr::Plug first = receiver("hid-fw", "4.9.8");
        first.boot_version = "3.3.0";
        const int upgraded = vr::plug(first);
        vr::fault_on("h_peek", vr::Fault::NoReply, 0, 2);
        open();
        QTRY_COMPARE(window->getConnection(), 2);
        auto *bar = namedChild<QProgressBar>(window, "progressBar");
        connect(bar, &QProgressBar::valueChanged, this, [upgraded](int value) {
            if (value >= 50 && vr::present(upgraded))
                vr::unplug(upgraded);
        });
        vr::clear_trace();
        // What the window shows while the SKU is read, before the upload.
        QList<bool> whileRead;
        QTimer look; // the test's, so it runs inside the wait
        connect(&look, &QTimer::timeout, this, [&] {
            const std::vector<std::string> sent = vr::commands();
            if (std::count(sent.begin(), sent.end(), "h_peek") > 0 &&
                std::find(sent.begin(), sent.end(), "bflag_stay") == sent.end())
                whileRead << (window->isBusy() && bar->isVisible());
        });
        look.start(0);
        uploadFile(imageFile());
        look.stop();
        QCOMPARE(line(), kCouldNot);
        QVERIFY(!whileRead.isEmpty());
        QVERIFY(!whileRead.contains(false));
        vr::advance_us(7000000);
        vr::plug(receiver("hid-fw", "4.9.8", "Vyrel 2.0 [frint]"));
        QTRY_COMPARE(window->getConnection(), 2);
        QTest::qWait(600);
        QCOMPARE(line(), kGoPrompt);
        QCOMPARE(title(), QString("Connected"));
    }

    // A too-new receiver swapped for a supported one between two polls:
    // the refusal ends with it.
    void tooNewSwappedWithinOnePoll() {
        const int tooNew = openRefused();
        window->statusTimer()->stop();
        vr::unplug(tooNew);
        vr::plug(receiver("hid-fw", "4.9.8", ""));
        window->statusTimer()->start();
        QTRY_COMPARE(window->getConnection(), 2);
        QCOMPARE(line(), kGoPrompt);
        QCOMPARE(title(), QString("Connected"));
        QCOMPARE(versionLabel(), QString("Firmware v4.9.8"));
        QTest::qWait(600);
        QCOMPARE(line(), kGoPrompt);
        QCOMPARE(driver->boxes().size(), 1);
    }

    // A receiver left attached without being taken (refused as too new, or
    // a bootloader found after the start), on a bus in real time: a poll
    // asks it only for its version through the handle left open, never
    // closes and opens it again, and keeps the event loop turning.
    void attachedButNotTakenPollsAreShort_data() {
        QTest::addColumn<QString>("persona");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("notice");
        QTest::newRow("too new") << "hid-fw" << "4.10.0" << kUnsupported;
        QTest::newRow("bootloader after the start") << "hid-bl" << "3.3.0" << kRestart;
    }
    void attachedButNotTakenPollsAreShort() {
        QFETCH(QString, persona);
        QFETCH(QString, version);
        QFETCH(QString, notice);
        QVERIFY(vr::configure("hid-fw,version=4.9.8"));
        driver->answer("OK");
        open();
        QTRY_COMPARE(title(), QString("Connected"));
        vr::unplug(1);
        vr::plug(receiver(qPrintable(persona), qPrintable(version)));
        QTRY_COMPARE(line(), notice);
        vr::clear_trace();
        Heartbeat heartbeat;
        heartbeat.start();
        QTest::qWait(2000);
        heartbeat.stop();
        const std::vector<std::string> calls = vr::calls();
        for (const char *call : {"hid_open_path", "hid_close", "libusb_open", "libusb_close"})
            QVERIFY2(std::find(calls.begin(), calls.end(), call) == calls.end(), call);
        const std::vector<std::string> sent = vr::commands();
        QVERIFY(sent.size() >= 6); // the polls still ask it
        QVERIFY(std::all_of(sent.begin(), sent.end(), [](const std::string &c) { return c == "getversion"; }));
        QVERIFY2(heartbeat.longestGapMs() <= 500, qPrintable(QStringLiteral("%1 ms").arg(heartbeat.longestGapMs())));
        QCOMPARE(line(), notice);
        QCOMPARE(title(), QString("Disconnected"));
    }

    // Every poll that finds no receiver leaves no version on show.
    void versionLabelClearedWhenNoneIsFound() {
        vr::unplug(openRefused());
        QTRY_COMPARE(versionLabel(), QString());
        QCOMPARE(title(), QString("Disconnected"));
    }

    // An offered upgrade in real time: the switch to the bootloader, the
    // upload and the return leave no pause in the event loop longer than
    // about half a second.
    void windowPaintsThroughTheUpgrade() {
        QVERIFY(vr::configure("hid-fw,version=4.5.0,sku=Vyrel 2.0 [pemby]"));
        driver->answer("Yes");
        open();
        recordTurns();
        QTRY_COMPARE_WITH_TIMEOUT(line(), QString("Firmware successfully upgraded"), 30000);
        const qint64 gap = longestBusyGap(turns, [](const Turn &t) { return t.real_ms; });
        const int busyTurns = std::count_if(turns.begin(), turns.end(), [](const Turn &t) { return t.busy; });
        QVERIFY2(busyTurns > 20, qPrintable(QString::number(busyTurns)));
        QVERIFY2(gap <= 700, qPrintable(QStringLiteral("%1 ms").arg(gap)));
        QCOMPARE(title(), QString("Connected"));
    }

    // A receiver that never comes back from the switch, in the upgrade
    // from a file and in the offered one (whose own wait finds the
    // bootloader): the window paints through the whole wait, shows the
    // receiver gone, and says that the upgrade failed.
    void receiverGoneDuringTheSwitch_data() {
        QTest::addColumn<QString>("version");
        QTest::newRow("image file") << "4.9.8";
        QTest::newRow("offer accepted") << "4.5.0";
    }
    void receiverGoneDuringTheSwitch() {
        QFETCH(QString, version);
        vr::install_virtual_clock();
        const int id = vr::plug(receiver("hid-fw", qPrintable(version)));
        vr::set_reenumerate_delay_ms(10 * 60 * 1000); // longer than the wait
        const bool offer = version != "4.9.8";
        if (offer)
            driver->answer("Yes");
        open();
        const QString path = imageFile();
        recordTurns();
        uint64_t start = vr::now_us();
        if (offer) {
            QTRY_COMPARE(line(), kCouldNot);
            start = std::find_if(turns.begin(), turns.end(), [](const Turn &t) { return t.busy; })->virtual_us;
        } else {
            QTRY_COMPARE(window->getConnection(), 2);
            start = vr::now_us();
            uploadFile(path);
            QCOMPARE(line(), kCouldNot);
        }
        QVERIFY(!vr::present(id));
        // The wait lasted its whole time on the virtual clock.
        QVERIFY(vr::now_us() - start >= uint64_t(MainWindow::kDeviceWaitSeconds) * 1000000u);
        const qint64 gap = longestBusyGap(turns, [](const Turn &t) { return qint64(t.virtual_us / 1000); });
        QVERIFY2(gap <= 500, qPrintable(QStringLiteral("%1 ms").arg(gap)));
        // Gone from the first second of the wait on.
        int gone = 0;
        for (const Turn &t : turns) {
            if (!t.busy || t.virtual_us < start + 1000000)
                continue;
            QCOMPARE(t.title, QString("Disconnected"));
            ++gone;
        }
        QVERIFY(gone > 100);
        QCOMPARE(title(), QString("Disconnected"));
        QCOMPARE(versionLabel(), QString());
        QTest::qWait(600); // polls that find nothing
        QCOMPARE(line(), kCouldNot);
        saveScreenshot(window, QStringLiteral("upgrade_receiver_gone_") + (offer ? "offer" : "file"));
    }
};

VYREL_GUI_TEST_MAIN(TestUpgradeOutcomes)
#include "test_upgrade_outcomes.moc"
