// The receiver's options: one page for firmware up to 3.x (EEPROM settings
// and the inter-key delay), one for 4.x (built-in profiles, SKU, hash and
// the record mode). Every change goes to the receiver at once.
#pragma once

#include <QWidget>

#include <optional>

#include <functional>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class SettingHost;

class AdvancedWindow : public QWidget {
    Q_OBJECT

  public:
    explicit AdvancedWindow(QWidget *parent = nullptr);
    ~AdvancedWindow() override;

    // 1: a receiver with firmware connected, fill the page of its
    // generation; 0: none, disable the window. Returns 0.
    int update_fields(int present);
    // The window that keeps the writes busy and their doubts (setting_write.h).
    void setSettingHost(SettingHost *settingHost) { host = settingHost; }
    // SKU the connection read, for the next fill to show rather than
    // asking the receiver again.
    void setSku(const QString &text) { sku = text; }

  signals:
    void do_forced_update();
    // 0 normal, 1 macro, 2 long press.
    void set_record_mode(int mode);

  public slots:
    void sd_box_clicked(int state);
    void nc_box_clicked(int state);
    void pr_box_clicked(int state);
    void sm_box_clicked(int state);
    void ik_delay_changed(int index);
    void fw_upg_clicked(bool checked);
    void firetv_box_clicked(int state);
    void kodi_box_clicked(int state);
    void wmc_box_clicked(int state);
    void vy_wmc_box_clicked(int state);
    void shield_box_clicked(int state);
    void record_normal_clicked();
    void record_long_press_clicked();
    void record_macro_clicked();

  private:
    QGroupBox *createNonExclusiveGroup_gen1();
    QGroupBox *createNonExclusiveGroup_gen2();
    int update_fields_gen1(int present);
    int update_fields_gen2(int present);
    void initConnections();
    // Puts `page` into the grid's cell in place of `other`.
    void showPage(QGroupBox *page, QGroupBox *other);
    // Check box of built-in profile table 0-4.
    QCheckBox *profileBox(int table) const;
    // A check box's setting written as the user changed it; a failed write
    // is put back and said (setting_write.h).
    void writeBox(QCheckBox *box, int state, const std::function<int(int)> &write, const std::function<int()> &read);
    void writeProfile(int table, int state);
    // Shows the delay the receiver holds; a failed read leaves it as it was.
    void showDelay();

    QCheckBox *sd_box;
    QCheckBox *nc_box;
    QCheckBox *pr_box;
    QCheckBox *sm_box;
    QComboBox *ik_delay_box;
    QPushButton *fw_upg_button;
    QGridLayout *grid;
    QCheckBox *wake_box;
    QGroupBox *group_gen1;
    QGroupBox *group_gen2;
    QPushButton *embedded_button;
    QLabel *sku_label;
    QLabel *hash_label;
    QCheckBox *firetv_box;
    QCheckBox *kodi_box;
    QCheckBox *wmc_box;
    QCheckBox *vy_wmc_box;
    QCheckBox *shield_box;
    QRadioButton *record_normal_button;
    QRadioButton *record_long_press_button;
    QRadioButton *record_macro_button;
    int delay_index = -1; // the delay the combo showed before a change
    SettingHost *host = nullptr;
    std::optional<QString> sku;
};
