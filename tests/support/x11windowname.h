// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdlib>
#include <QGuiApplication>
#include <QString>
#include <QWidget>
#include <xcb/xcb.h>

// The name the X server holds for a window (_NET_WM_NAME, which window managers show),
// read on Qt's own connection so that every change Qt has sent comes first. Without the
// property: "(no name)".
inline QString x11WindowName(const QWidget &window) {
    xcb_connection_t *connection =
        qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const auto atom = [connection](const char *name) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, quint16(qstrlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    };
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, xcb_window_t(window.winId()), atom("_NET_WM_NAME"),
                         atom("UTF8_STRING"), 0, 1024);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, cookie, nullptr);
    QString name = QStringLiteral("(no name)");
    if (reply && reply->type != XCB_ATOM_NONE)
        name = QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply)),
                                 xcb_get_property_value_length(reply));
    std::free(reply);
    return name;
}
