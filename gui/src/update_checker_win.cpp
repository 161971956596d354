// The Windows update check. Declares the few WinSparkle entry points the
// program calls and hands it the main window's two callbacks.
#include <QtGlobal>

#ifdef Q_OS_WIN

#include "update_checker_win.h"

#include <vyrel/settings.h>

#include "mainwindow.h"

extern "C" {
// The calling convention must match the library's, since it calls these functions itself.
typedef int(__cdecl *win_sparkle_can_shutdown_callback_t)(void);
typedef void(__cdecl *win_sparkle_shutdown_request_callback_t)(void);

__declspec(dllimport) void __cdecl win_sparkle_set_appcast_url(const char *url);
// Takes wide strings, unlike the feed address, which is a narrow one.
__declspec(dllimport) void __cdecl win_sparkle_set_app_details(const wchar_t *company_name,
                                                               const wchar_t *app_name,
                                                               const wchar_t *app_version);
__declspec(dllimport) void __cdecl win_sparkle_set_can_shutdown_callback(
    win_sparkle_can_shutdown_callback_t callback);
__declspec(dllimport) void __cdecl win_sparkle_set_shutdown_request_callback(
    win_sparkle_shutdown_request_callback_t callback);
__declspec(dllimport) void __cdecl win_sparkle_init(void);
__declspec(dllimport) void __cdecl win_sparkle_set_automatic_check_for_updates(int state);
__declspec(dllimport) void __cdecl win_sparkle_check_update_without_ui(void);
__declspec(dllimport) void __cdecl win_sparkle_check_update_with_ui(void);
__declspec(dllimport) void __cdecl win_sparkle_cleanup(void);
}

#define VYREL_WIDE_(text) L##text
// The second step expands the argument before L is pasted on; pasting directly would turn
// VYREL_COMPANY_NAME into the unknown name LVYREL_COMPANY_NAME.
#define VYREL_WIDE(text) VYREL_WIDE_(text)

// The feed, details and callbacks are set before win_sparkle_init, which starts work with them.
// The callbacks may run on a thread other than the GUI's, so they must not assume that they own
// the widgets.
void initWinSparkle()
{
    win_sparkle_set_appcast_url(VYREL_UPDATE_FEED);
    win_sparkle_set_app_details(VYREL_WIDE(VYREL_COMPANY_NAME), L"Vyrel GUI", L"3.27.5");
    win_sparkle_set_can_shutdown_callback(can_shutdown);
    win_sparkle_set_shutdown_request_callback(shutdown_request);
    win_sparkle_init();
    win_sparkle_set_automatic_check_for_updates(1);
    // Checks quietly at startup: a window appears only when there is an update.
    win_sparkle_check_update_without_ui();
}

// For a check the user asked for, which also reports that nothing new was found. Needs
// initWinSparkle first.
void checkForUpdatesWithUi()
{
    win_sparkle_check_update_with_ui();
}

// Call at shutdown, to end WinSparkle's pending work and threads.
void cleanupWinSparkle()
{
    win_sparkle_cleanup();
}

#endif
