/*
 * Writes one setting and, on failure, the earlier value, then tells the user how it ended.
 * writeSetting runs both writes inside the host's busy state, lets the control be refreshed there,
 * and turns the outcome into a return value or a message box. The host is consulted again only
 * when both writes failed.
 */
#include "setting_write.h"

#include <QMessageBox>
#include <QPixmap>

#include <cstdlib>

#include "config_image.h"
#include "config_transfer.h"
#include "logging.h"
#include "vyrel_driver.h"
#include "window_tick.h"

// The extern declarations in the header give these constants external linkage; a namespace-scope
// const would otherwise be private to this file.
const char *const kSettingNotWritten = "Could not change the setting on vyrel";
const char *const kSettingsInDoubt = "The settings on vyrel are not known to be consistent";

namespace {

enum class Outcome { Written, NotWritten, InDoubt };

// With value 5 and before 3, a failed write(5) followed by a good write(3) gives NotWritten; two
// failures give InDoubt.
Outcome writeOrPutBack(int value, int before, const std::function<int(int)> &write) {
    if (write(value) >= 0)
        return Outcome::Written;
    LOG_E("could not write %d, writing %d back\n", value, before);
    if (write(before) >= 0)
        return Outcome::NotWritten;
    LOG_E("could not write %d back\n", before);
    return Outcome::InDoubt;
}

} // namespace

std::optional<bool> configurationMatchesChecksum() {
    // In the exchanges a backup of that version takes: 64 bytes from 4.5 on.
    const int major = vy_major_version();
    // So 4.4 reads 32 bytes at a time, while 4.5 and 5.0 read 64.
    const bool wide = major > 4 || (major == 4 && vy_minor_version() >= 5);
    uint8_t *image = nullptr;
    const int len = get_config(&image, wide ? 64 : 32, 0);
    if (len < 0)
        return std::nullopt;
    const bool matches = valid_v2_config(image, static_cast<size_t>(len)) == 1;
    free(image);
    return matches;
}

bool writeSetting(SettingHost *host, QWidget *window, int value, int before, const std::function<int(int)> &write,
                  const ShowSetting &show) {
    Outcome outcome = Outcome::Written;
    // The result travels through outcome, captured by reference; the 0 only satisfies writeBusy's
    // signature. It therefore has to run before this function returns.
    const auto attempt = [&] {
        outcome = writeOrPutBack(value, before, write);
        // A receiver that took neither is not asked what it holds now.
        if (outcome != Outcome::Written)
            show(outcome == Outcome::NotWritten);
        return 0;
    };
    if (host)
        host->writeBusy(attempt);
    else
        attempt();
    // The lambdas handed over below copy what they use, because the host may keep them after this
    // call ends.
    if (outcome == Outcome::Written)
        return true;
    // What the receiver answers may show that nothing is in doubt.
    if (outcome == Outcome::InDoubt && host &&
        !host->settingsInDoubt([write, before] { return write(before); }, [show] { show(true); }))
        outcome = Outcome::NotWritten;
    QMessageBox box(window);
    box.setText(QString::fromLatin1(kSettingNotWritten));
    box.setInformativeText(outcome == Outcome::NotWritten
                               ? QStringLiteral("\nThe window shows what it holds.\n")
                               : QStringLiteral("\nThe earlier value could not be written back either.\n\n") +
                                     QString::fromLatin1(kSettingsInDoubt) +
                                     QStringLiteral(": they are put back as they were once vyrel answers again, "
                                                    "if it shows that it needs it.\n"));
    box.setStandardButtons(QMessageBox::Ok);
    box.setIconPixmap(QPixmap(QStringLiteral(":/images/exclamation.png")));
    WaitTick::exec(box);
    return false;
}
