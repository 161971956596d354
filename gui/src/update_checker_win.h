// The Windows update check (WinSparkle); not part of other builds.
#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN

// Sets up the update library and starts the first check in the background.
void initWinSparkle();
// A check that shows the library's own dialogs.
void checkForUpdatesWithUi();
// Releases the update library.
void cleanupWinSparkle();

#endif
