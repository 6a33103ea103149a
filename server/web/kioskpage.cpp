// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/kioskpage.h"

#include "server/web/pagefiles.h"

// Makes a button for each service that has a name and puts the buttons, the office's name and the
// QR flag in place of the markers of the built-in kiosk page.
QByteArray kioskPage(const OfficeNames &names, bool withQr) {
    QString buttons;
    for (int service = 0; service < int(names.services.size()); ++service) {
        const QString &name = names.services[size_t(service)];
        if (name.isEmpty())
            continue;
        // Buttons keep the service's own number when others are skipped: with only services 0 and
        // 2 named, they are 1 and 3. The name is filled in last, so a "%1" inside it stays as
        // text.
        buttons += QStringLiteral("<button type=\"button\" class=\"service\" data-button=\"%1\">"
                                  "%2</button>\n")
                       .arg(service + 1)
                       .arg(name.toHtmlEscaped());
    }
    if (buttons.isEmpty())
        buttons = QStringLiteral("<p id=\"none\">Nincs kiadható szolgáltatás: a gombok szövegét "
                                 "a központ gombszövegei adják.</p>");
    return builtInPage(
        names.office.isEmpty() ? QStringLiteral("Sorszámkérés") : names.office,
        {QStringLiteral("kiosk.css"), QStringLiteral("kiosk.html"), QStringLiteral("kiosk.js")},
        {{QStringLiteral("@OFFICE@"), names.office.toHtmlEscaped()},
         {QStringLiteral("@BUTTONS@"), buttons},
         {QStringLiteral("@QR@"), withQr ? QStringLiteral("1") : QString()}});
}
