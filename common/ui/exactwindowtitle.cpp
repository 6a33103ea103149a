// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/exactwindowtitle.h"

#include <cstdlib>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

// Names the program and, on X11, keeps a window's _NET_WM_NAME property equal to its caption.
// keepWindowTitleExact attaches an ExactTitle filter, which rewrites the property on the window's
// events. On other platforms, or in a build without xcb, that call does nothing.
void setProgramName(const QString &name) {
    QGuiApplication::setApplicationName(name);
}

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>

namespace {
// Waits for the X server's answer, so ExactTitle asks once, at construction. The reply is the
// caller's to free; a failed request gives XCB_ATOM_NONE, which writeName checks.
xcb_atom_t internAtom(xcb_connection_t *connection, const char *name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, quint16(qstrlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// A child of the window it watches, so it is deleted with it. The connection is borrowed from Qt
// and is not closed here.
class ExactTitle : public QObject {
public:
    ExactTitle(QWidget *window, xcb_connection_t *connection)
        : QObject(window), window(window), connection(connection),
          netWmName(internAtom(connection, "_NET_WM_NAME")),
          utf8String(internAtom(connection, "UTF8_STRING")) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        const QEvent::Type type = event->type();
        if (watched == window && (type == QEvent::WindowTitleChange ||
                                  type == QEvent::WinIdChange || type == QEvent::Show))
            writeName();
        return QObject::eventFilter(watched, event);
    }

private:
    // The name window managers show; Qt writes WM_NAME with the caption unchanged.
    void writeName() {
        // internalWinId does not create a native window, as winId would; while there is none, the
        // write waits for a later event.
        const WId id = window->internalWinId();
        if (!id || netWmName == XCB_ATOM_NONE || utf8String == XCB_ATOM_NONE)
            return;
        const QByteArray name = window->windowTitle().toUtf8();
        // The 8 is the unit size in bits, so the length counts bytes, not letters: "Gábor" counts
        // 6.
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(id), netWmName,
                            utf8String, 8, quint32(name.size()), name.constData());
        // xcb buffers requests; without the flush the new name could stay unsent.
        xcb_flush(connection);
    }

    QWidget *window;
    xcb_connection_t *connection;
    xcb_atom_t netWmName;
    xcb_atom_t utf8String;
};
} // namespace

void keepWindowTitleExact(QWidget *window) {
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    window->installEventFilter(new ExactTitle(window, x11->connection()));
}
#else
void keepWindowTitleExact(QWidget *) {}
#endif
