// The settings a failed write left in doubt: what the window reads from a
// receiver before it writes anything back, and what it says. A half-made
// write on firmware 4.x shows in a configuration that does not match its
// checksum; nothing else is written to, whatever its model, version and SKU.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

#include "advancedwindow.h"
#include "config_image.h"
#include "mainwindow.h"
#include "qtest/file_dialog_driver.h"
#include "qtest/main_window_test.h"
#include "qtest/receiver_memory.h"
#include "virtual_receiver.h"

namespace {

constexpr size_t kChecksumAt = 12; // of the 4.x configuration image

const QString kInDoubt = QStringLiteral("The settings on vyrel are not known to be consistent");
const QString kPutBack = QStringLiteral("The settings on vyrel are put back as they were");
const QString kReconnected = QStringLiteral("vyrel was reconnected: its settings were not put back");
const QString kGivenUp = QStringLiteral("Could not put the settings on vyrel back as they were");
const QString kMismatch = QStringLiteral("Could not save file: the configuration on vyrel does not match its checksum");


// Whether the configuration was read whole (only that read asks its size)
// before the first byte was written.
bool checksumReadBeforeWriting() {
    const std::vector<std::string> names = vr::commands();
    const auto read = std::find(names.begin(), names.end(), "cfg1_size");
    return read != names.end() && read < std::find(names.begin(), names.end(), "cfg1_poke");
}

// `image` with its profile byte set to `rom` and its checksum made right.
std::vector<uint8_t> withProfiles(std::vector<uint8_t> image, uint8_t rom) {
    image.at(kRomTableAt) = rom;
    const uint32_t crc = config_crc(image.data(), image.size());
    for (size_t i = 0; i < 4; ++i)
        image.at(kChecksumAt + i) = uint8_t(crc >> (8 * i));
    return image;
}

} // namespace

class TestSettingsDoubt : public MainWindowTest {
    Q_OBJECT

    QTemporaryDir files;
    int id = 0;

    QString line() { return namedChild<QLabel>(window, "Notification")->text(); }
    QCheckBox *advancedBox(const char *name) {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *advanced = qobject_cast<AdvancedWindow *>(top))
                return namedChild<QCheckBox>(advanced, name);
        qFatal("no advanced window");
    }
    void start(const vr::Plug &p) {
        id = vr::plug(p);
        window = new MainWindow;
        window->show();
        QTRY_COMPARE(window->getConnection(), 2);
        namedChild<QAction>(window, "actionAdvanced")->trigger();
    }
    // Clicks the control; its write and write-back fail as `fault` makes them.
    void clickFailing(QCheckBox *box, const std::function<void()> &fault) {
        driver->answer("OK");
        fault();
        box->click();
        QCOMPARE(driver->boxes().size(), 1);
        QCOMPARE(driver->boxes().first().text, QString("Could not change the setting on vyrel"));
    }
    // FireTV switched with the cable pulled part-way: the receiver keeps
    // the new profile byte under the old checksum.
    bool halfMadeByPull() {
        const bool before = advancedBox("firetv_box")->isChecked();
        clickFailing(advancedBox("firetv_box"), [] { vr::fault(vr::Fault::Disconnect, 3); });
        [&] {
            QVERIFY(driver->boxes().first().informative.contains(kInDoubt));
            QCOMPARE(line(), kInDoubt);
            QVERIFY(!vr::config_crc_ok(id));
            QTRY_COMPARE(window->getConnection(), 0);
        }();
        return before;
    }
    QString save() {
        FileDialogDriver dialogs;
        dialogs.answer(files.filePath("backup.vcfg"));
        namedChild<QAction>(window, "actionSaveConfiguration")->trigger();
        return line();
    }
    // Polls go on for a while of virtual time too: retries are due by then.
    void letPollsRun() {
        for (int i = 0; i < 8; ++i) {
            vr::advance_us(3000000);
            QTest::qWait(300);
        }
    }

  protected slots:
    void init() {
        MainWindowTest::init();
        vr::install_virtual_clock();
        QFile::remove(files.filePath("backup.vcfg"));
    }
    void cleanup() {
        MainWindowTest::cleanup();
        vr::uninstall_virtual_clock();
    }

  private slots:
    // Each case of the doubt: what the window reads from the receiver it
    // finds before it writes, what it writes, what it says.
    void doubtActsOnEvidence_data() {
        QTest::addColumn<QString>("found");
        QTest::addColumn<bool>("readsChecksum");
        QTest::addColumn<bool>("writes");
        QTest::newRow("4.x same receiver back, half-made write") << "same, half-made" << true << true;
        QTest::newRow("4.x same receiver back, changed elsewhere") << "same, changed" << true << false;
        QTest::newRow("4.x another of its kind, then the first back") << "another" << true << false;
        QTest::newRow("4.x SKU not known") << "sku unknown" << false << false;
        QTest::newRow("4.x repair refused") << "refused" << true << true;
        QTest::newRow("3.x reopened") << "3.x" << false << false;
    }
    void doubtActsOnEvidence() {
        QFETCH(QString, found);
        QFETCH(bool, readsChecksum);
        QFETCH(bool, writes);

        if (found == "3.x") {
            start(receiverPlug("usb-fw", "3.11.0"));
            QCheckBox *box = advancedBox("nc_box");
            const bool before = box->isChecked();
            clickFailing(box, [] { vr::fault(vr::Fault::ControlFail, 0, -1, 2); });
            QCOMPARE(line(), kInDoubt);
            const std::vector<uint8_t> held = vr::eeprom(id);
            QCOMPARE((held.at(kFlagsAt) & kNoiseCancelBit) != 0, !before);
            vr::unplug(id);
            QTRY_COMPARE(window->getConnection(), 0);
            vr::fault(vr::Fault::ControlFail, 0, 0);
            vr::replug(id);
            QTRY_COMPARE(window->getConnection(), 2);
            letPollsRun();
            // Nothing written: the fields are shown as the receiver holds them.
            QCOMPARE(vr::eeprom(id), held);
            QCOMPARE(box->isChecked(), !before);
            QCOMPARE(line(), kReconnected);
            saveScreenshot(window, QStringLiteral("settings_reconnected_3x"));
            return;
        }

        if (found == "sku unknown")
            vr::fault_on("h_peek", vr::Fault::NoReply, 0, -1);
        start(receiverPlug("hid-fw", "4.9.8"));
        QCheckBox *box = advancedBox("firetv_box");
        const bool before = halfMadeByPull();
        const std::vector<uint8_t> halfMade = vr::config_image(id);
        vr::fault(vr::Fault::NoReply, 0, 0);
        vr::clear_trace();

        if (found == "another") {
            // Of the same model, version and SKU, its configuration untouched.
            const int other = vr::plug(receiverPlug("hid-fw", "4.9.8"));
            const std::vector<uint8_t> untouched = vr::config_image(other);
            QTRY_COMPARE(window->getConnection(), 2);
            letPollsRun();
            QCOMPARE(vr::config_image(other), untouched);
            QCOMPARE(box->isChecked(), (untouched.at(kRomTableAt) & 1) != 0);
            QVERIFY(line() != kPutBack);
            QVERIFY(commandCount("cfg1_size") > 0);
            QCOMPARE(commandCount("cfg1_poke"), 0);
            saveScreenshot(window, QStringLiteral("settings_another_receiver_left"));
            // Its backup is written: nothing about it is in doubt.
            QCOMPARE(save(), QString("File saved"));
            QFile file(files.filePath("backup.vcfg"));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            QCOMPARE(std::vector<uint8_t>(bytes.begin(), bytes.end()), untouched);
            // The first one back with its half-made write is put right.
            vr::unplug(other);
            QTRY_COMPARE(window->getConnection(), 0);
            vr::clear_trace();
            vr::replug(id);
            QTRY_COMPARE(line(), kPutBack);
            QVERIFY(checksumReadBeforeWriting());
            QVERIFY(vr::config_crc_ok(id));
            QCOMPARE((vr::config_image(id).at(kRomTableAt) & 1) != 0, before);
            QCOMPARE(box->isChecked(), before);
            return;
        }

        std::vector<uint8_t> expected = halfMade;
        if (found == "same, changed") {
            // Its profiles changed elsewhere, checksum and all.
            expected = withProfiles(halfMade, 0x10);
            vr::load_config_memory(id, expected);
        }
        if (found == "refused")
            vr::script("cfg1_poke", {}, 255);
        vr::replug(id);
        QTRY_COMPARE(window->getConnection(), 2);
        if (found == "same, half-made") {
            QTRY_COMPARE(line(), kPutBack);
            expected = withProfiles(halfMade, uint8_t(halfMade.at(kRomTableAt) ^ 1));
            QCOMPARE((expected.at(kRomTableAt) & 1) != 0, before);
        } else if (found == "refused") {
            // Tried a few times, a while apart, then given up and said.
            letPollsRun();
            QCOMPARE(line(), kGivenUp);
            saveScreenshot(window, QStringLiteral("settings_repair_given_up"));
            const int tried = commandCount("cfg1_poke");
            QVERIFY2(tried > 0 && tried <= 6, qPrintable(QString::number(tried)));
            letPollsRun();
            QCOMPARE(commandCount("cfg1_poke"), tried);
            QCOMPARE(save(), kMismatch);
            QVERIFY(!QFile::exists(files.filePath("backup.vcfg")));
        } else {
            letPollsRun();
        }
        QCOMPARE(vr::config_image(id), expected);
        QCOMPARE(vr::config_crc_ok(id), found != "sku unknown" && found != "refused");
        QCOMPARE(box->isChecked(), (expected.at(kRomTableAt) & 1) != 0);
        if (found == "sku unknown")
            QCOMPARE(line(), kReconnected);
        else if (found != "same, half-made")
            QVERIFY(line() != kPutBack);
        QCOMPARE(commandCount("cfg1_size") > 0, readsChecksum);
        QCOMPARE(commandCount("cfg1_poke") > 0, writes);
        if (writes)
            QVERIFY(checksumReadBeforeWriting());
    }

    // A receiver that refuses every configuration write writes nothing: its
    // configuration still matches its checksum, so nothing is in doubt,
    // nothing is tried again, and a backup is written.
    void refusingReceiverIsNotInDoubt() {
        start(receiverPlug("hid-fw", "4.9.8"));
        QCheckBox *box = advancedBox("firetv_box");
        const bool before = box->isChecked();
        const std::vector<uint8_t> image = vr::config_image(id);
        QTimer look; // the test's own: it runs inside the box's loop
        connect(&look, &QTimer::timeout, this, [&] {
            if (auto *shown = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                saveScreenshot(shown, QStringLiteral("setting_refused_box"));
                look.stop();
            }
        });
        look.start(0);
        clickFailing(box, [] { vr::script("cfg1_poke", {}, 255); });
        QCOMPARE(driver->boxes().first().informative, QString("\nThe window shows what it holds.\n"));
        QVERIFY(line() != kInDoubt);
        QCOMPARE(box->isChecked(), before);
        QCOMPARE(vr::config_image(id), image);
        QVERIFY(vr::config_crc_ok(id));

        vr::clear_trace();
        letPollsRun();
        QCOMPARE(commandCount("cfg1_poke"), 0);
        QCOMPARE(save(), QString("File saved"));
        QFile file(files.filePath("backup.vcfg"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(std::vector<uint8_t>(bytes.begin(), bytes.end()), image);
    }
};

VYREL_GUI_TEST_MAIN(TestSettingsDoubt)
#include "test_settings_doubt.moc"
