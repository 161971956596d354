/*
 * Reads the logging section through inih, fills in defaults, and then applies the result: libusb
 * logging, the log file and the log level. The parser calls `handler` for each key it reads, and
 * LogSettings carries the values from there to log_setup and later to log_close.
 */
#include "logsetup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdlib>
#include <cstring>
#include <ini.h>
#include <unistd.h>

#include "logging.h"
#include "vyrel_driver.h"

namespace {

bool isOn(const std::optional<std::string> &value) {
    // Other spellings, such as "1", "yes" or "TRUE", count as off, and so does an absent key.
    return value && (*value == "true" || *value == "True");
}

// Opens the log file and puts it under standard error; on failure standard
// error stays as it was.
void redirectStderr(LogSettings &settings, bool append) {
    FILE *file = std::fopen(QFile::encodeName(settings.log_path).constData(), append ? "a" : "w");
    if (!file) {
        LOG_AS(2, "[W]", "log_setup", "could not open log file %s\n", qPrintable(settings.log_path));
        return;
    }
    // Text still buffered goes to the old target before the descriptor is replaced.
    std::fflush(stderr);
    // Standard error becomes a second descriptor for the file, separate from the one `file` holds.
    if (dup2(fileno(file), STDERR_FILENO) < 0) {
        std::fclose(file);
        LOG_AS(2, "[W]", "log_setup", "could not redirect to log file %s\n", qPrintable(settings.log_path));
        return;
    }
    settings.log_file = file;
}

} // namespace

extern "C" int handler(void *user, const char *section, const char *name, const char *value) {
    auto &settings = *static_cast<LogSettings *>(user);
    if (std::strcmp(section, "logging") != 0)
        return 0;
    const std::pair<const char *, std::optional<std::string> *> texts[] = {
        {"logtofile", &settings.logtofile}, {"file", &settings.file},       {"append", &settings.append},
        {"desktop", &settings.desktop},     {"libusb", &settings.libusb},
    };
    if (std::strcmp(name, "loglevel") == 0) {
        settings.loglevel = std::atoi(value);
        return 1;
    }
    for (const auto &text : texts) {
        if (std::strcmp(name, text.first) == 0) {
            *text.second = value;
            return 1;
        }
    }
    return 0;
}

int log_setup(LogSettings &settings, const QString &appDir, const QString &homeDir, const char *debug) {
    const QString path = appDir + QStringLiteral("vyrel.ini");
    if (ini_parse(QFile::encodeName(path).constData(), handler, &settings) < 0) {
        LOG_W("vyrel.ini not in the default location");
        return -1;
    }
    // Defaults come after parsing, so they fill only absent keys; the file name can then be
    // dereferenced below.
    if (!settings.desktop)
        settings.desktop = "false";
    if (!settings.file)
        settings.file = "vyrel_log.txt";
    if (!settings.append)
        settings.append = "false";
    if (!settings.libusb)
        settings.libusb = "false";
    if (isOn(settings.libusb))
        vy_libusb_logging(1);

    const QString file = QString::fromLocal8Bit(settings.file->c_str());
    // `appDir` must end with a separator, as get_app_dir supplies; `homeDir` gets one here.
    settings.log_path = isOn(settings.desktop) ? homeDir + QDir::separator() + QStringLiteral("Desktop") +
                                                     QDir::separator() + file
                                               : appDir + file;
    if (isOn(settings.logtofile))
        redirectStderr(settings, isOn(settings.append));
    else
        settings.log_path.clear();

    // A set DEBUG overrides the file: "true" gives level 5, any other value level 2.
    set_loglevel(debug ? (std::strcmp(debug, "true") == 0 ? 5 : 2) : settings.loglevel);
    return 0;
}

void log_close(LogSettings &settings) {
    if (settings.log_file)
        std::fclose(settings.log_file);
    // Makes a second call do nothing.
    settings.log_file = nullptr;
}

QString get_app_dir() {
    return QCoreApplication::applicationDirPath() + QDir::separator();
}
