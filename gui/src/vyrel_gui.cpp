/*
 * Brings the program up in a fixed order and runs it until the event loop ends. A second start
 * leaves with 0 before resources, font, log and window are set up. After the loop, the log is
 * closed while the window still exists.
 */
#include "vyrel_gui.h"

#include <QFont>
#include <QStandardPaths>

#include <cstdlib>

#include "app_font.h"
#include "firmware_resources.h"
#include "gui_resources.h"
#include "gui_version.h"
#include "logging.h"
#include "logsetup.h"
#include "mainwindow.h"
#include "singleinstance.h"
#include "update_checker_win.h"
#include "vyrel_interrupt.h"

int runVyrelGui(int argc, char **argv) {
#ifdef Q_OS_WIN
    // Qt reads this attribute when the application object is built, so it must be set before app.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::addLibraryPath(QStringLiteral("."));
#endif
    SingleInstanceApplication app(argc, argv, QStringLiteral("vyrel-gui"));
    // Before the log set-up, so a second start never touches the running
    // instance's log file.
    if (app.isRunning())
        return 0;
    initGuiResources();
    initFirmwareResources();
    QApplication::setFont(QFont(applicationFontFamily(), 10, QFont::Normal));

    LogSettings settings;
    log_setup(settings, get_app_dir(), QStandardPaths::writableLocation(QStandardPaths::HomeLocation),
              std::getenv("DEBUG"));
    LOG_AS(4, "[D]", "main", "--------START OF MAIN---------\n");
    LOG_AS(4, "[D]", "main", "vyrel_util version v%s [%s]\n", VYREL_VERSION, VYREL_FULL_VERSION);
    LOG_AS(4, "[D]", "main", "Operating System: %s\n", "Linux");

    // Declared before the window and so destroyed after it, which keeps the pointer given to the
    // window valid.
    vyrel_interrupt interrupt;
    MainWindow window(&interrupt);
    app.setActivationWindow(&window);
    window.show();
#ifdef Q_OS_WIN
    initWinSparkle();
#endif
    QApplication::exec();

    LOG_AS(4, "[D]", "main", "--------END OF MAIN---------\n");
    log_close(settings);
    return 0;
}
