/*
 * Builds two settings pages and shows the one that suits the connected firmware, filled from the
 * driver with the controls' signals blocked. The constructor makes and connects both pages but
 * leaves the window disabled until update_fields reports a receiver. When the user changes a
 * setting, a slot hands writeSetting the new value, the previous one and a callback that corrects
 * the control. Upgrade requests and record modes are not sent to the driver here; they leave as
 * signals.
 */
#include "advancedwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <array>

#include "logging.h"
#include "receiver_identity.h"
#include "setting_write.h"
#include "vyrel_driver.h"

namespace {

// The inter-key delay combo lists the delays 7 down to 0: index = 7 - delay.
constexpr int kMaxDelay = 7;
// Must match the number of boxes listed in profileBox; a larger value would leave null pointers at
// the end of that array.
constexpr int kProfileTables = 5;

int onOff(int state) {
    return state == Qt::Checked ? 1 : 0;
}

template <typename W> W *named(W *widget, const char *name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

AdvancedWindow::AdvancedWindow(QWidget *parent) : QWidget(parent) {
    grid = new QGridLayout;
    group_gen1 = createNonExclusiveGroup_gen1();
    group_gen2 = createNonExclusiveGroup_gen2();
    // Both pages belong to the window from the start; the grid shows one.
    for (QGroupBox *page : {group_gen1, group_gen2}) {
        page->setParent(this);
        page->hide();
    }
    // Runs after both pages exist, because their controls are the senders, and after the delay
    // list is filled, because adding its first item changes the current index and would count as a
    // user's change.
    initConnections();
    setEnabled(false);
    setWindowTitle(tr("Advanced Settings"));
    resize(250, 120);
}

// setLayout gives the grid to the window, which then deletes it. If update_fields was never
// called, the grid has no owner and is deleted here.
AdvancedWindow::~AdvancedWindow() {
    if (layout() != grid)
        delete grid;
}

QGroupBox *AdvancedWindow::createNonExclusiveGroup_gen1() {
    auto *group = named(new QGroupBox(tr("Advanced Settings")), "group_gen1");
    group->setFlat(true);

    sd_box = named(new QCheckBox(tr("Sleep Detection")), "sd_box");
    nc_box = named(new QCheckBox(tr("Noise Canceler")), "nc_box");
    pr_box = named(new QCheckBox(tr("Builtin Profiles")), "pr_box");
    sm_box = named(new QCheckBox(tr("Sequence Modifiers")), "sm_box");
    auto *delay_label = named(new QLabel(tr("Inter-Key Delay:")), "ik_delay_label");
    ik_delay_box = named(new QComboBox, "ik_delay_box");
    for (int delay = kMaxDelay; delay >= 0; --delay)
        ik_delay_box->addItem(QString::number(delay), QVariant());
    fw_upg_button = named(new QPushButton(tr("Force FW Upgrade"), this), "fw_upg_button");

    delay_label->setToolTip(tr("Change these settings if you have sticky\n[6 = more sticky]\n[0 = less sticky]"));
    sd_box->setToolTip(tr("Enable this option if you recorded the wake key"));
    nc_box->setToolTip(tr("Enable this option if your vyrel is responding to ghost signals"));
    pr_box->setToolTip(tr("Enable the builtin Harmony Vyrel-Kodi profile"));
    sm_box->setToolTip(tr("Enable this for windows media center"));

    auto *box = new QVBoxLayout(group);
    box->addWidget(sd_box);
    box->addWidget(nc_box);
    box->addWidget(pr_box);
    box->addWidget(sm_box);
    box->addSpacing(8);
    box->addWidget(delay_label);
    box->addWidget(ik_delay_box);
    box->addWidget(fw_upg_button);
    box->addStretch(1);
    return group;
}

QGroupBox *AdvancedWindow::createNonExclusiveGroup_gen2() {
    auto *group = named(new QGroupBox(tr("Advanced Settings")), "group_gen2");
    group->setFlat(false);

    auto *profiles = named(new QGroupBox(tr("Builtin Profiles")), "profiles_group");
    firetv_box = named(new QCheckBox(tr("FireTV Profile")), "firetv_box");
    kodi_box = named(new QCheckBox(tr("Kodi Profile")), "kodi_box");
    wmc_box = named(new QCheckBox(tr("Microsoft WMC Profile")), "wmc_box");
    vy_wmc_box = named(new QCheckBox(tr("Vyrel WMC Profile")), "vy_wmc_box");
    shield_box = named(new QCheckBox(tr("NVIDIA Shield Profile")), "shield_box");
    auto *profile_grid = new QGridLayout(profiles);
    // profileBox reads the five members assigned just above, so they must be set by now. Three
    // boxes go in a row: table 2 lands at row 0, column 2, table 3 at row 1, column 0.
    for (int table = 0; table < kProfileTables; ++table)
        profile_grid->addWidget(profileBox(table), table / 3, table % 3);

    auto *misc = named(new QGroupBox(tr("Misc Settings")), "misc_group");
    wake_box = named(new QCheckBox(tr("Wake Up (Currently Always On)")), "wake_box");
    const char *sku = vy_get_sku();
    sku_label = named(new QLabel(QString::fromUtf8(sku ? sku : "")), "sku_label");
    hash_label = named(new QLabel, "hash_label");
    embedded_button = named(new QPushButton(tr("Load Embedded Firmware"), this), "embedded_button");
    sku_label->setToolTip(tr("Device Sku, Internal Name"));
    hash_label->setToolTip(tr("GIT Hash"));
    wake_box->setToolTip(tr("Disable this and vyrel wont wake the machine on any key"));
    auto *misc_box = new QVBoxLayout(misc);
    misc_box->addWidget(wake_box);
    misc_box->addWidget(sku_label);
    misc_box->addWidget(hash_label);
    misc_box->addWidget(embedded_button);

    auto *recording = named(new QGroupBox(tr("Recording Mode")), "recording_group");
    record_normal_button = named(new QRadioButton(tr("Normal")), "record_normal_button");
    record_long_press_button = named(new QRadioButton(tr("Long Press")), "record_long_press_button");
    record_macro_button = named(new QRadioButton(tr("Macro")), "record_macro_button");
    auto *mode_grid = new QGridLayout(recording);
    mode_grid->addWidget(record_normal_button, 0, 0);
    mode_grid->addWidget(record_long_press_button, 0, 1);
    mode_grid->addWidget(record_macro_button, 0, 2);

    auto *box = new QVBoxLayout(group);
    box->addWidget(profiles);
    box->addWidget(misc);
    box->addWidget(recording);
    return group;
}

void AdvancedWindow::initConnections() {
    connect(fw_upg_button, &QPushButton::clicked, this, &AdvancedWindow::fw_upg_clicked, Qt::UniqueConnection);
    connect(embedded_button, &QPushButton::clicked, this, &AdvancedWindow::fw_upg_clicked, Qt::UniqueConnection);

    connect(sd_box, &QCheckBox::stateChanged, this, &AdvancedWindow::sd_box_clicked);
    connect(nc_box, &QCheckBox::stateChanged, this, &AdvancedWindow::nc_box_clicked);
    connect(pr_box, &QCheckBox::stateChanged, this, &AdvancedWindow::pr_box_clicked);
    connect(sm_box, &QCheckBox::stateChanged, this, &AdvancedWindow::sm_box_clicked);
    connect(ik_delay_box, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &AdvancedWindow::ik_delay_changed);

    connect(wake_box, &QCheckBox::stateChanged, this, &AdvancedWindow::sd_box_clicked);
    connect(firetv_box, &QCheckBox::stateChanged, this, &AdvancedWindow::firetv_box_clicked);
    connect(kodi_box, &QCheckBox::stateChanged, this, &AdvancedWindow::kodi_box_clicked);
    connect(wmc_box, &QCheckBox::stateChanged, this, &AdvancedWindow::wmc_box_clicked);
    connect(vy_wmc_box, &QCheckBox::stateChanged, this, &AdvancedWindow::vy_wmc_box_clicked);
    connect(shield_box, &QCheckBox::stateChanged, this, &AdvancedWindow::shield_box_clicked);

    // toggled(true) rather than pressed(): a mode chosen with the keyboard
    // counts too.
    const std::array<std::pair<QRadioButton *, void (AdvancedWindow::*)()>, 3> modes{{
        {record_normal_button, &AdvancedWindow::record_normal_clicked},
        {record_long_press_button, &AdvancedWindow::record_long_press_clicked},
        {record_macro_button, &AdvancedWindow::record_macro_clicked},
    }};
    // A change of mode toggles two buttons, the old one off and the new one on; testing on lets
    // just the new one emit. The slot is captured by value because the array is gone when the
    // signal comes.
    for (const auto &mode : modes) {
        const auto slot = mode.second;
        connect(mode.first, &QRadioButton::toggled, this, [this, slot](bool on) {
            if (on)
                (this->*slot)();
        });
    }
}

// The order here ties each box to its table for layout, reading and writing alike. at() throws on
// a number outside 0 to 4.
QCheckBox *AdvancedWindow::profileBox(int table) const {
    const std::array<QCheckBox *, kProfileTables> boxes{firetv_box, kodi_box, wmc_box, vy_wmc_box, shield_box};
    return boxes.at(static_cast<size_t>(table));
}

// The page taken out stays a hidden child of the window and can come back later. The indexOf test
// keeps a repeated fill from adding the same page again.
void AdvancedWindow::showPage(QGroupBox *page, QGroupBox *other) {
    other->hide();
    grid->removeWidget(other);
    page->show();
    if (grid->indexOf(page) < 0)
        grid->addWidget(page, 0, 0);
}

int AdvancedWindow::update_fields(int present) {
    if (!present) {
        LOG_D("disabling all the menus\n");
        setEnabled(false);
    } else if (vy_major_version() <= 3) {
        update_fields_gen1(present);
    } else {
        update_fields_gen2(present);
    }
    // The first call, with or without a receiver, hands the grid to the window; a widget takes
    // only one layout, so later calls skip this.
    if (!layout())
        setLayout(grid);
    return 0;
}

// The fills only show what the receiver holds: the controls' signals are
// blocked, so nothing read is written back.
int AdvancedWindow::update_fields_gen1(int present) {
    if (!present) {
        setEnabled(false);
        return 0;
    }
    showPage(group_gen1, group_gen2);
    sku_label->setText(QStringLiteral("SKU: None"));
    setEnabled(true);

    const QSignalBlocker block_sd(sd_box), block_nc(nc_box), block_pr(pr_box), block_sm(sm_box);
    sd_box->setChecked(vy_get_sleep_detect() != 0);
    nc_box->setChecked(vy_get_noise_cancel() != 0);
    pr_box->setChecked(vy_get_builtin_profile_support() != 0);
    sm_box->setChecked(vy_get_sequence_modifiers() != 0);
    showDelay();
    return 0;
}

void AdvancedWindow::showDelay() {
    const QSignalBlocker block(ik_delay_box);
    // A failed or out-of-range read leaves the shown delay as it was.
    const int index = kMaxDelay - vy_get_interkey_delay();
    // Delay 5 gives index 2. A read of -1 gives 8, one past the last item, and is refused.
    if (index >= 0 && index < ik_delay_box->count())
        ik_delay_box->setCurrentIndex(index);
    // Recorded even after a refused read, so that ik_delay_changed has a previous position to
    // return to.
    delay_index = ik_delay_box->currentIndex();
}

int AdvancedWindow::update_fields_gen2(int present) {
    if (!present) {
        LOG_D("disabling all the menus\n");
        setEnabled(false);
        return 0;
    }
    showPage(group_gen2, group_gen1);
    sku_label->setText(QStringLiteral("SKU: ") + skuShown(sku));
    hash_label->setText(QStringLiteral("Git Hash: 0x") + QString::number(vy_fw_scm_hash(), 16));
    setEnabled(true);

    const QSignalBlocker block_wake(wake_box), block_normal(record_normal_button),
        block_long(record_long_press_button), block_macro(record_macro_button);
    // The box is shown ticked and locked. Without the blocker above, a changed mark would reach
    // sd_box_clicked and write the sleep setting.
    wake_box->setChecked(true);
    wake_box->setEnabled(false);

    for (int table = 0; table < kProfileTables; ++table) {
        QCheckBox *box = profileBox(table);
        const QSignalBlocker block(box);
        const int r = vy_get_rom_table(static_cast<uint32_t>(table));
        // A table the receiver does not report is disabled until one does.
        box->setEnabled(r >= 0);
        if (r >= 0)
            box->setChecked(r != 0);
    }

    const bool modes = vy_minor_version() > 3;
    if (modes)
        record_normal_button->setChecked(true);
    // The buttons' signals are blocked, so the reset to normal mode is announced directly, also
    // for firmware whose mode buttons get disabled.
    emit set_record_mode(0);
    for (QRadioButton *button : {record_normal_button, record_long_press_button, record_macro_button})
        button->setEnabled(modes);
    return 0;
}

// The box already shows the new state when this runs, so the previous value is taken as its
// opposite: ticking gives value 1 and previous 0.
void AdvancedWindow::writeBox(QCheckBox *box, int state, const std::function<int(int)> &write,
                              const std::function<int()> &read) {
    const int value = onOff(state);
    writeSetting(host, this, value, 1 - value, write, [box, value, read](bool fromReceiver) {
        // Blocked so that correcting the box starts no new write. A negative held falls back to
        // the opposite of the attempted value: after a failed tick, value is 1, value == 0 is
        // false, and the box is cleared.
        const QSignalBlocker block(box);
        const int held = fromReceiver ? read() : -1;
        box->setChecked(held < 0 ? value == 0 : held != 0);
    });
}

void AdvancedWindow::writeProfile(int table, int state) {
    const auto t = static_cast<uint32_t>(table);
    writeBox(
        profileBox(table), state, [t](int on) { return vy_enable_rom_table(t, static_cast<uint8_t>(on)); },
        [t] { return vy_get_rom_table(t); });
}

void AdvancedWindow::sd_box_clicked(int state) {
    // Also the wake box's: it shows the same setting.
    auto *box = qobject_cast<QCheckBox *>(sender());
    // sender() is null when the slot is called directly rather than through a signal; sd_box is
    // used then.
    writeBox(box ? box : sd_box, state, vy_set_sleep_detect, vy_get_sleep_detect);
}

void AdvancedWindow::nc_box_clicked(int state) {
    writeBox(nc_box, state, vy_set_noise_cancel, vy_get_noise_cancel);
}

void AdvancedWindow::pr_box_clicked(int state) {
    writeBox(pr_box, state, vy_set_builtin_profile_support, vy_get_builtin_profile_support);
}

void AdvancedWindow::sm_box_clicked(int state) {
    writeBox(sm_box, state, vy_set_sequence_modifiers, vy_get_sequence_modifiers);
}

void AdvancedWindow::ik_delay_changed(int index) {
    // The combo has already moved, so the earlier position comes from delay_index. Going from item
    // 2 to item 4 writes delay 3 and passes 5 as the previous value. While delay_index is still
    // -1, the new index serves as both.
    const int shown = delay_index >= 0 ? delay_index : index;
    const auto show = [this, shown](bool fromReceiver) {
        if (fromReceiver) {
            showDelay();
            return;
        }
        // Blocked so that moving the combo back does not run this slot again.
        const QSignalBlocker block(ik_delay_box);
        ik_delay_box->setCurrentIndex(shown);
        delay_index = shown;
    };
    if (writeSetting(host, this, kMaxDelay - index, kMaxDelay - shown, vy_set_interkey_delay, show))
        delay_index = index;
}

// Serves the buttons of both pages. The window is closed before the signal goes out, so directly
// connected slots run after the close.
void AdvancedWindow::fw_upg_clicked(bool) {
    LOG_V("force fw upgrade clicked\n");
    close();
    emit do_forced_update();
}

// The number here and in the four slots below is the box's position in profileBox; with a
// mismatch, the write and any correction would hit another profile.
void AdvancedWindow::firetv_box_clicked(int state) {
    writeProfile(0, state);
}

void AdvancedWindow::kodi_box_clicked(int state) {
    writeProfile(1, state);
}

void AdvancedWindow::wmc_box_clicked(int state) {
    writeProfile(2, state);
}

void AdvancedWindow::vy_wmc_box_clicked(int state) {
    writeProfile(3, state);
}

void AdvancedWindow::shield_box_clicked(int state) {
    writeProfile(4, state);
}

void AdvancedWindow::record_normal_clicked() {
    emit set_record_mode(0);
}

// The mode numbers do not follow the buttons' places: macro stands third in the row but sends 1,
// long press second but sends 2.
void AdvancedWindow::record_macro_clicked() {
    emit set_record_mode(1);
}

void AdvancedWindow::record_long_press_clicked() {
    emit set_record_mode(2);
}
