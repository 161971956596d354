// The advanced settings window against the virtual receiver: the page by
// version, every control's write, fills that write nothing, the record-mode
// radios and the two upgrade buttons.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

#include <algorithm>

#include <vyrel/settings.h>

#include "advancedwindow.h"
#include "qtest/gui_test.h"
#include "qtest/receiver_memory.h"
#include "virtual_receiver.h"
#include "vyrel_driver.h"

namespace {

// Plugs in a virtual receiver and opens it through the library. If the open does not return 2 the
// result is -1, which fails the callers' check for an id above 0.
int openReceiver(const char *persona, const char *version, const char *sku = "Vyrel 2.0 [pemby]") {
    vr::Plug p;
    p.persona = persona;
    p.version = version;
    p.sku = sku;
    const int id = vr::plug(p);
    if (vy_open_device(VYREL_USB_VID, VYREL_MFR_APP) != 2)
        return -1;
    return id;
}

// Joins the four table bytes, lowest first, so that bit n stands for table n: 1F 00 00 00 gives
// 0x1F, tables 0 to 4 on.
uint32_t romTables(int id) {
    const std::vector<uint8_t> image = vr::config_image(id);
    uint32_t bits = 0;
    for (size_t i = 0; i < 4; ++i)
        bits |= uint32_t(image.at(kRomTableAt + i)) << (8 * i);
    return bits;
}

// Commands that change the receiver's configuration memory or settings.
int writesSent() {
    // Read commands such as cfg1_read are left out, so a fill may read as often as it needs and
    // still count as 0.
    const std::vector<std::string> sent = vr::commands();
    return static_cast<int>(std::count_if(sent.begin(), sent.end(), [](const std::string &c) {
        return c == "cfg1_poke" || c == "cfg1_write" || c == "updatecrc" || c == "format" || c == "debug_pipe";
    }));
}

// Vendor requests that write a firmware 1.x-3.x setting: poke, the sleep
// bit and apply.
int controlWrites() {
    int n = 0;
    for (const vr::Exchange &e : vr::trace())
        n += e.kind == vr::Exchange::Control && (e.name == "C2/03" || e.name == "C0/07" || e.name == "C2/07");
    return n;
}

// Configuration byte 3 with sleep detection, noise canceller, built-in
// profiles and sequence modifiers all off.
constexpr uint8_t kAllOff = 0x30;

// The index is the table number: firetv_box is table 0 and shield_box table 4, matching the bits
// of romTables() and the first argument of vy_enable_rom_table().
const char *const kProfileBoxes[] = {"firetv_box", "kodi_box", "wmc_box", "vy_wmc_box", "shield_box"};

} // namespace

// Runs each test on a new window and an empty bus. The usual path is to open a receiver, fill the
// controls with update_fields(1), act on a control, and compare the receiver's memory or trace
// with what the window shows.
class TestAdvancedWindow : public QObject {
    Q_OBJECT

    AdvancedWindow *window = nullptr;

    template <typename T> T *child(const char *name) { return namedChild<T>(window, name); }
    // isVisibleTo() tells whether the page would show if the window did, so it also works in tests
    // that never show the window.
    bool pageShown(const char *name) { return child<QGroupBox>(name)->isVisibleTo(window); }
    // A point on a radio button's indicator, inside its clickable area.
    static QPoint indicator(const QRadioButton *b) { return QPoint(6, b->height() / 2); }

  private slots:
    void init() {
        vr::reset_all();
        window = new AdvancedWindow;
    }
    void cleanup() {
        // The library lets go of the device before the bus behind it is reset.
        vy_close_device();
        delete window;
        window = nullptr;
        vr::reset_all();
    }

    // Before the first fill there is neither a layout nor a page. A fill without a receiver
    // creates the layout but leaves the window disabled and both pages hidden.
    void startsDisabledWithoutAPage() {
        QVERIFY(!window->isEnabled());
        QCOMPARE(window->windowTitle(), QString("Advanced Settings"));
        QCOMPARE(window->size(), QSize(250, 120));
        QVERIFY(!window->layout());
        QCOMPARE(child<QLabel>("sku_label")->text(), QString());
        QStringList items;
        for (int i = 0; i < child<QComboBox>("ik_delay_box")->count(); ++i)
            items << child<QComboBox>("ik_delay_box")->itemText(i);
        // The texts run downwards, so delay d sits at index 7 - d: 7 is at index 0 and 0 at index
        // 7. Text and index must not be mixed up.
        QCOMPARE(items, (QStringList{"7", "6", "5", "4", "3", "2", "1", "0"}));

        QCOMPARE(window->update_fields(0), 0);
        QVERIFY(!window->isEnabled());
        QVERIFY(window->layout());
        QVERIFY(!pageShown("group_gen1"));
        QVERIFY(!pageShown("group_gen2"));
    }

    // The middle rows enclose the version where record modes begin: off at 4.3.2, on at 4.4.0.
    void secondPageByVersion_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("modes");
        QTest::newRow("4.0") << "4.0.0" << false;
        QTest::newRow("4.3") << "4.3.2" << false;
        QTest::newRow("4.4") << "4.4.0" << true;
        QTest::newRow("4.9") << "4.9.8" << true;
    }
    void secondPageByVersion() {
        QFETCH(QString, version);
        QFETCH(bool, modes);
        QVERIFY(openReceiver("hid-fw", qPrintable(version)) > 0);
        // Created before the fill, because the signal counted below comes from the fill itself.
        QSignalSpy mode(window, &AdvancedWindow::set_record_mode);
        window->show();
        QCOMPARE(window->update_fields(1), 0);

        QVERIFY(window->isEnabled());
        QVERIFY(pageShown("group_gen2"));
        QVERIFY(!pageShown("group_gen1"));
        QCOMPARE(child<QLabel>("sku_label")->text(), QString("SKU: Vyrel 2.0 [pemby]"));
        QCOMPARE(child<QLabel>("hash_label")->text(), QString("Git Hash: 0x0"));
        QVERIFY(child<QCheckBox>("wake_box")->isChecked());
        QVERIFY(!child<QCheckBox>("wake_box")->isEnabled());
        for (const char *name : kProfileBoxes) {
            QVERIFY2(child<QCheckBox>(name)->isChecked(), name);
            QVERIFY2(child<QCheckBox>(name)->isEnabled(), name);
        }
        // Each fill sets the main window's record mode back to normal, once.
        QCOMPARE(mode.count(), 1);
        QCOMPARE(mode.at(0).at(0).toInt(), 0);
        // The three radios exist on this page for every version; only their enabled state depends
        // on it.
        for (const char *name : {"record_normal_button", "record_long_press_button", "record_macro_button"})
            QCOMPARE(child<QRadioButton>(name)->isEnabled(), modes);
        if (modes)
            QVERIFY(child<QRadioButton>("record_normal_button")->isChecked());

        // expandedTo() takes the larger width and height of the two sizes, so it equals size()
        // only when the window is at least as big as its hint both ways. The layout may settle
        // later in the event loop, hence the wait.
        QTRY_VERIFY(window->size().expandedTo(window->minimumSizeHint()) == window->size());
        saveScreenshot(window, "advanced_page2_" + version);

        QCOMPARE(window->update_fields(0), 0);
        QVERIFY(!window->isEnabled());
        // Losing the receiver disables the window but keeps the page last shown.
        QVERIFY(pageShown("group_gen2"));
    }

    // Firmware up to 3.x gets the first page; a later receiver of the other
    // generation switches the page.
    void firstPageForFirmware3() {
        int id = openReceiver("usb-fw", "3.11.0");
        QVERIFY(id > 0);
        window->show();
        window->update_fields(1);
        QVERIFY(window->isEnabled());
        QVERIFY(pageShown("group_gen1"));
        QVERIFY(!pageShown("group_gen2"));
        // openReceiver() gives the plug a SKU by default, yet the label for this receiver has to
        // read None.
        QCOMPARE(child<QLabel>("sku_label")->text(), QString("SKU: None"));
        QTRY_VERIFY(window->size().expandedTo(window->minimumSizeHint()) == window->size());
        saveScreenshot(window, "advanced_page1");

        // Closing, unplugging and telling the window come before the next open, so the second
        // receiver is alone on the bus and the window goes through its disconnected state.
        vy_close_device();
        vr::unplug(id);
        window->update_fields(0);
        QVERIFY(openReceiver("hid-fw", "4.9.8") > 0);
        window->update_fields(1);
        QVERIFY(pageShown("group_gen2"));
        QVERIFY(!pageShown("group_gen1"));
    }

    // Each first-page box writes its bit of configuration byte 3, on and
    // off, and nothing else.
    void firstPageBoxesWriteTheirBit_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("mask");
        // False marks an inverted bit: checking the box clears it. That is why kAllOff, 0x30, has
        // exactly the two inverted bits set.
        QTest::addColumn<bool>("onSetsBit");
        QTest::newRow("Sleep Detection") << "sd_box" << 0x80 << true;
        QTest::newRow("Noise Canceler") << "nc_box" << 0x40 << true;
        QTest::newRow("Builtin Profiles") << "pr_box" << 0x20 << false;
        QTest::newRow("Sequence Modifiers") << "sm_box" << 0x10 << false;
    }
    void firstPageBoxesWriteTheirBit() {
        QFETCH(QString, box);
        QFETCH(int, mask);
        QFETCH(bool, onSetsBit);
        const int id = openReceiver("usb-fw", "3.11.0");
        QVERIFY(id > 0);
        // Byte 3 starts with each box off; byte 2 holds another setting, and its 0x06 has to
        // survive both clicks.
        vr::set_eeprom(id, 2, {0x06, kAllOff});
        window->show();
        window->update_fields(1);
        QCheckBox *b = child<QCheckBox>(qPrintable(box));
        QVERIFY(!b->isChecked());
        b->click();
        // Starting from 0x30, sd_box gives 0xB0 and nc_box 0x70, while pr_box clears its bit to
        // give 0x10 and sm_box to give 0x20.
        QCOMPARE(vr::eeprom(id)[3], uint8_t(onSetsBit ? kAllOff | mask : kAllOff & ~mask));
        b->click();
        QCOMPARE(vr::eeprom(id)[3], kAllOff);
        QCOMPARE(vr::eeprom(id)[2], uint8_t(0x06));
    }

    // The combo shows the delay itself: 6 is index 1; choosing "0" writes 0,
    // "7" writes 7.
    void interKeyDelay() {
        const int id = openReceiver("usb-fw", "3.11.0");
        QVERIFY(id > 0);
        // The delay is the 6 in the low half of 0x36. The 3 in the high half is there to show that
        // a write keeps the bits beside the delay.
        vr::set_eeprom(id, 2, {0x36, kAllOff});
        window->update_fields(1);
        QComboBox *delay = child<QComboBox>("ik_delay_box");
        QCOMPARE(delay->currentIndex(), 1);
        QCOMPARE(delay->currentText(), QString("6"));
        for (const char *text : {"0", "7", "3"}) {
            // Each text differs from the one before it, starting at 6, so each step is a real
            // change of index and causes a write.
            delay->setCurrentIndex(delay->findText(text));
            // The expected bytes are 0x30, 0x37 and 0x33.
            QCOMPARE(vr::eeprom(id)[2], uint8_t(0x30 | QByteArray(text).toInt()));
        }
        QCOMPARE(vr::eeprom(id)[3], kAllOff);
    }

    // A fill of values other than those shown changes the controls only.
    void firstPageFillWritesNothing() {
        const int id = openReceiver("usb-fw", "3.11.0");
        QVERIFY(id > 0);
        vr::set_eeprom(id, 2, {0x06, kAllOff});
        window->update_fields(1);
        // Reverses each control: 0x02 is delay 2, and 0xC0 sets the two plain bits and clears the
        // two inverted ones, so all four boxes must turn on.
        vr::set_eeprom(id, 2, {0x02, 0xC0});
        // Cleared after the first fill, so that only the second one is counted.
        vr::clear_trace();
        window->update_fields(1);
        for (const char *name : {"sd_box", "nc_box", "pr_box", "sm_box"})
            QVERIFY2(child<QCheckBox>(name)->isChecked(), name);
        QCOMPARE(child<QComboBox>("ik_delay_box")->currentText(), QString("2"));
        // Changing a box or a combo in code can emit the same signals as a user's choice, so the
        // fill has to keep those changes from being written back.
        QCOMPARE(controlWrites(), 0);
        QCOMPARE(vr::eeprom(id)[2], uint8_t(0x02));
        QCOMPARE(vr::eeprom(id)[3], uint8_t(0xC0));
    }

    // Reads that fail show the boxes on and leave the delay as it was;
    // nothing goes to the receiver.
    void firstPageFailedReads() {
        const int id = openReceiver("usb-fw", "3.11.0");
        QVERIFY(id > 0);
        // Boxes off and a delay of 4 make both results visible: the failed fill must turn the
        // boxes on, while the delay must stay at 4.
        vr::set_eeprom(id, 2, {0x04, kAllOff});
        window->update_fields(1);
        QCOMPARE(child<QComboBox>("ik_delay_box")->currentText(), QString("4"));
        vr::clear_trace();
        // The fault covers this one fill; it is taken off again before the controls and the memory
        // are compared.
        vr::fault(vr::Fault::ControlFail, 0, -1);
        window->update_fields(1);
        vr::fault(vr::Fault::ControlFail, 0, 0);
        QVERIFY(child<QGroupBox>("group_gen1")->isVisibleTo(window));
        for (const char *name : {"sd_box", "nc_box", "pr_box", "sm_box"})
            QVERIFY2(child<QCheckBox>(name)->isChecked(), name);
        QCOMPARE(child<QComboBox>("ik_delay_box")->currentText(), QString("4"));
        QCOMPARE(controlWrites(), 0);
        QCOMPARE(vr::eeprom(id)[2], uint8_t(0x04));
        QCOMPARE(vr::eeprom(id)[3], kAllOff);
    }

    void hashIsLowerCaseWithoutLeadingZeros() {
        QVERIFY(openReceiver("hid-fw", "4.9.8") > 0);
        // The reply holds 4, 9 and 8 in two bytes each, then the hash in four, lowest first: cd 12
        // ab 00 is 0x00ab12cd, shown without its leading zeros.
        vr::script("getversion", {4, 0, 9, 0, 8, 0, 0xcd, 0x12, 0xab, 0x00, 'r', 'e', 'l', 'e', 'a', 's', 'e', 0});
        window->update_fields(1);
        QCOMPARE(child<QLabel>("hash_label")->text(), QString("Git Hash: 0xab12cd"));
    }

    void profileBoxesWriteTheirTable() {
        const int id = openReceiver("hid-fw", "4.9.8");
        QVERIFY(id > 0);
        window->show();
        window->update_fields(1);
        QCOMPARE(romTables(id), 0x1Fu);
        for (uint32_t table = 0; table < 5; ++table) {
            QCheckBox *box = child<QCheckBox>(kProfileBoxes[table]);
            box->click();
            // Only the clicked table's bit may change: table 1 leaves 0x1D, and table 4 leaves
            // 0x0F.
            QCOMPARE(romTables(id), 0x1Fu & ~(1u << table));
            // The memory carries a checksum, which has to match again after the click's write.
            QVERIFY(vr::config_crc_ok(id));
            box->click();
            QCOMPARE(romTables(id), 0x1Fu);
        }
        // Kodi off; a later fill shows it off and writes nothing.
        child<QCheckBox>("kodi_box")->click();
        QCOMPARE(romTables(id), 0x1Du);
        // Drops the writes made by the clicks, so the count below is the fill's alone.
        vr::clear_trace();
        window->update_fields(1);
        QVERIFY(!child<QCheckBox>("kodi_box")->isChecked());
        QVERIFY(child<QCheckBox>("firetv_box")->isChecked());
        QCOMPARE(writesSent(), 0);
    }

    // Filling from a receiver whose settings differ from the boxes changes
    // the boxes only; the receiver's memory stays byte for byte.
    void fillWritesNothing() {
        const int id = openReceiver("hid-fw", "4.9.8");
        QVERIFY(id > 0);
        window->update_fields(1);
        // Changed through the library without telling the window, whose boxes still show both
        // tables on until the next fill.
        vy_enable_rom_table(0, 0);
        vy_enable_rom_table(3, 0);
        // Taken after both changes, so any difference found later comes from the fill.
        const std::vector<uint8_t> before = vr::config_image(id);
        vr::clear_trace();
        window->update_fields(1);
        QVERIFY(!child<QCheckBox>("firetv_box")->isChecked());
        QVERIFY(!child<QCheckBox>("vy_wmc_box")->isChecked());
        QVERIFY(child<QCheckBox>("shield_box")->isChecked());
        QCOMPARE(writesSent(), 0);
        QVERIFY(vr::config_image(id) == before);
    }

    // Profile tables the receiver does not report are disabled, and enabled
    // again by a later fill that reads them.
    void unreadableProfilesComeBack() {
        const int id = openReceiver("hid-fw", "4.9.8");
        QVERIFY(id > 0);
        // Five failed reads, then settings with tables 0, 2 and 4 on.
        for (int i = 0; i < 5; ++i)
            vr::script("cfg1_read", {}, 255);
        // 0x15 is 10101 in binary. The five failures are used up by the first fill, which leaves
        // this reply for the second.
        vr::script("cfg1_read", {0x15, 0, 0, 0, 15, 0, 0, 0, 0, 0, 0, 0});
        const std::vector<uint8_t> before = vr::config_image(id);
        window->update_fields(1);
        for (const char *name : kProfileBoxes)
            QVERIFY2(!child<QCheckBox>(name)->isEnabled(), name);
        QVERIFY(vr::config_image(id) == before);

        window->update_fields(1);
        // The receiver's own memory has all five tables on, so this pattern can only come from the
        // scripted reply.
        const bool expected[] = {true, false, true, false, true};
        for (int t = 0; t < 5; ++t) {
            QVERIFY2(child<QCheckBox>(kProfileBoxes[t])->isEnabled(), kProfileBoxes[t]);
            QCOMPARE(child<QCheckBox>(kProfileBoxes[t])->isChecked(), expected[t]);
        }
        QCOMPARE(writesSent(), 0);
    }

    void recordModesFromTheRadios() {
        QVERIFY(openReceiver("hid-fw", "4.4.0") > 0);
        window->show();
        // The clicks below go to positions on the buttons, so the window has to be on screen
        // first.
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->update_fields(1);
        // Created after the fill, whose own signal would otherwise bring the count to 4.
        QSignalSpy mode(window, &AdvancedWindow::set_record_mode);
        // Normal comes last because the fill has already checked it: clicking it first would
        // change nothing.
        for (const char *name : {"record_macro_button", "record_long_press_button", "record_normal_button"})
            QTest::mouseClick(child<QRadioButton>(name), Qt::LeftButton, {}, indicator(child<QRadioButton>(name)));
        QCOMPARE(mode.count(), 3);
        QCOMPARE(mode.at(0).at(0).toInt(), 1);
        QCOMPARE(mode.at(1).at(0).toInt(), 2);
        QCOMPARE(mode.at(2).at(0).toInt(), 0);
    }

    // The mode follows the checked radio: a press that is dragged off
    // changes neither; a choice with the keyboard changes both.
    void recordModeFollowsTheCheckedRadio() {
        QVERIFY(openReceiver("hid-fw", "4.9.8") > 0);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->update_fields(1);
        QSignalSpy mode(window, &AdvancedWindow::set_record_mode);
        QRadioButton *macro = child<QRadioButton>("record_macro_button");
        QTest::mousePress(macro, Qt::LeftButton, {}, indicator(macro));
        // Shows that the press did reach the button, so the missing signal below is due to the
        // release outside it.
        QVERIFY(macro->isDown());
        // A point at (-20, -20) lies outside the button, and a release there cancels the press.
        QTest::mouseMove(macro, QPoint(-20, -20));
        QTest::mouseRelease(macro, Qt::LeftButton, {}, QPoint(-20, -20));
        QVERIFY(!macro->isChecked());
        QCOMPARE(mode.count(), 0);

        QRadioButton *normal = child<QRadioButton>("record_normal_button");
        normal->setFocus();
        // An arrow key moves the check to the next radio of the group without a mouse click, so a
        // mode tied to mouse presses would miss it.
        QTest::keyClick(normal, Qt::Key_Right);
        QVERIFY(child<QRadioButton>("record_long_press_button")->isChecked());
        QCOMPARE(mode.count(), 1);
        QCOMPARE(mode.at(0).at(0).toInt(), 2);
    }

    void upgradeButtonsHideAndAskForTheUpgrade_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("button");
        QTest::newRow("Load Embedded Firmware") << "4.9.8" << "embedded_button";
        // The empty version makes this row run with no receiver opened, since this button has to
        // work without one.
        QTest::newRow("Force FW Upgrade") << "" << "fw_upg_button";
    }
    void upgradeButtonsHideAndAskForTheUpgrade() {
        QFETCH(QString, version);
        QFETCH(QString, button);
        if (!version.isEmpty())
            QVERIFY(openReceiver("hid-fw", qPrintable(version)) > 0);
        window->show();
        window->update_fields(1);
        QSignalSpy upgrade(window, &AdvancedWindow::do_forced_update);
        QPushButton *b = child<QPushButton>(qPrintable(button));
        QVERIFY(b->text() == "Load Embedded Firmware" || b->text() == "Force FW Upgrade");
        // click() does nothing on a disabled button, so the one signal also proves that the button
        // was enabled after the fill.
        b->click();
        QCOMPARE(upgrade.count(), 1);
        QVERIFY(!window->isVisible());
    }
};

// Defines main(), which creates the test object only once the QApplication exists. The moc include
// has to follow the class, because its Q_OBJECT code is declared in this source file and not in a
// header.
VYREL_GUI_TEST_MAIN(TestAdvancedWindow)
#include "test_advanced_window.moc"
