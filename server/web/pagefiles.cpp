// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/pagefiles.h"

#include "server/web/htmlpage.h"

#include <QFile>

// The resources of a static library must be registered by name, outside any namespace.
static void registerPages() {
    // Q_INIT_RESOURCE declares a function of the global namespace, so this call cannot move into
    // the unnamed namespace below.
    Q_INIT_RESOURCE(pages);
}

namespace {
QString filled(QString text, const PageFill &fill) {
    // Placeholders are replaced in list order over the whole text, so a value that holds a later
    // placeholder has that one filled in too.
    for (const auto &[placeholder, value] : fill)
        text.replace(placeholder, value);
    return text;
}
} // namespace

QString pageFile(const QString &name) {
    // The static local makes the registration run once, before the first lookup, even when threads
    // call together; the comma gives the void call a value to store.
    static const bool registered = (registerPages(), true);
    Q_UNUSED(registered);
    QFile file(QStringLiteral(":/pages/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QByteArray builtInPage(const QString &title, const QStringList &files, const PageFill &fill) {
    QString style;
    QString body;
    QString script;
    for (const QString &name : files) {
        // The ending alone decides, case included: a name with neither ending lands in the body.
        QString &part = name.endsWith(QStringLiteral(".css"))  ? style
                        : name.endsWith(QStringLiteral(".js")) ? script
                                                               : body;
        part += pageFile(name);
    }
    // The script closes the body, so the elements above it exist when it runs; joined before the
    // filling below, it gets its placeholders replaced too.
    if (!script.isEmpty())
        body += QStringLiteral("<script>\n") + script + QStringLiteral("</script>\n");
    return htmlPage(title, filled(style, fill), filled(body, fill));
}
