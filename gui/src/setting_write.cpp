#include "setting_write.h"

#include <QMessageBox>
#include <QPixmap>

#include "logging.h"
#include "window_tick.h"

const char *const kSettingNotWritten = "Could not change the setting on vyrel";

bool writeSetting(QWidget *window, int value, int before, const std::function<int(int)> &write,
                  const std::function<void()> &show) {
    if (write(value) >= 0)
        return true;
    LOG_E("could not write %d, writing %d back\n", value, before);
    if (write(before) < 0)
        LOG_E("could not write %d back\n", before);
    show();
    QMessageBox box(window);
    box.setText(QString::fromLatin1(kSettingNotWritten));
    box.setInformativeText(QStringLiteral("\nThe window shows what it holds.\n"));
    box.setStandardButtons(QMessageBox::Ok);
    box.setIconPixmap(QPixmap(QStringLiteral(":/images/exclamation.png")));
    WaitTick::exec(box);
    return false;
}
