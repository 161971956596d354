/*
 * Catches X11 close requests before Qt turns them into close events. The constructor looks up the
 * two atoms that mark such a request and installs the filter only if both exist. The filter
 * matches events against them, finds the widget and asks hold.
 */
#include "window_manager_close.h"

#include <QApplication>
#include <QWidget>
#include <qpa/qplatformnativeinterface.h>

#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

namespace {

QWidget *topLevelOf(xcb_window_t window) {
    // internalWinId only reads the id; winId would create a native window for a widget that has
    // none.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->internalWinId() == window)
            return widget;
    return nullptr;
}

} // namespace

uint32_t x11Atom(const char *name) {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return XCB_ATOM_NONE;
    auto *connection = static_cast<xcb_connection_t *>(
        QGuiApplication::platformNativeInterface()->nativeResourceForIntegration("connection"));
    if (!connection)
        return XCB_ATOM_NONE;
    // The 1 asks for an existing atom only, so an unknown name gives 0 instead of a new atom. The
    // reply is null on failure and otherwise has to be freed here.
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

WindowManagerClose::WindowManagerClose(std::function<bool(QWidget *)> hold) : hold(std::move(hold)) {
    protocols = x11Atom("WM_PROTOCOLS");
    deleteWindow = x11Atom("WM_DELETE_WINDOW");
    if (protocols == XCB_ATOM_NONE || deleteWindow == XCB_ATOM_NONE)
        return;
    qApp->installNativeEventFilter(this);
    installed = true;
}

WindowManagerClose::~WindowManagerClose() {
    // qApp is null once the application object is gone.
    if (installed && qApp)
        qApp->removeNativeEventFilter(this);
}

bool WindowManagerClose::nativeEventFilter(const QByteArray &eventType, void *message, long *) {
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks events sent by another client: 0xA1 & 0x7F gives 0x21, a client message.
    if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
        return false;
    const auto *client = static_cast<const xcb_client_message_event_t *>(message);
    if (client->format != 32 || client->type != protocols || client->data.data32[0] != deleteWindow)
        return false;
    QWidget *window = topLevelOf(client->window);
    return window && hold(window);
}
