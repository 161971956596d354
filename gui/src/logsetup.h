// Logging set-up from the settings file vyrel.ini beside the program.
#pragma once

#include <QString>

#include <cstdio>
#include <optional>
#include <string>

// Values read from section "logging"; absent keys stay empty.
struct LogSettings {
    int loglevel = 0;
    std::optional<std::string> logtofile;
    std::optional<std::string> file;
    std::optional<std::string> append;
    std::optional<std::string> desktop;
    std::optional<std::string> libusb;
    QString log_path;          // the log file chosen, empty without one
    FILE *log_file = nullptr;  // open while standard error goes into it
};

// inih callback; `user` is a LogSettings. 1 for the six keys of section
// "logging", 0 for anything else.
extern "C" int handler(void *user, const char *section, const char *name, const char *value);

// Reads appDir + "vyrel.ini" and sets the log level and, when asked, sends
// standard error into the log file. `debug` is the DEBUG variable (null when
// unset). 0 when the file was read, -1 when it was not found.
int log_setup(LogSettings &settings, const QString &appDir, const QString &homeDir, const char *debug);

// Closes the log file, if one was opened.
void log_close(LogSettings &settings);

// The program's folder with a trailing separator.
QString get_app_dir();
