// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPoint>
#include <QString>

// The red panel over the call panel: printer faults and connection trouble.
class ErrorPanel : public QObject {
    Q_OBJECT
public:
    static inline const QString disconnectCaption = QStringLiteral("TCP DISCONNECT");
    static inline const QString socketErrorCaption = QStringLiteral("TCP HIBA!");
    static inline const QString printerFaultCaption = QStringLiteral("NYOMTATÓ HIBA!");
    static inline const QString hint =
        QStringLiteral("PE:kifogyott a papír, TH:nyomtató túlmelegedés, PO: papírrögzítő "
                       "nyitva, CU: papírvágó elakadás");
    static constexpr QPoint designedPosition{8, 88};
    static constexpr QPoint startedPosition{8, 56};
    static constexpr int flagsWidth = 12;

    using QObject::QObject;

    bool isVisible() const { return visible; }
    const QString &caption() const { return panelCaption; }
    // The flags line, always shown in a font of equal widths.
    const QByteArray &flags() const { return flagsLine; }
    QPoint position() const { return place; }

    void show(const QString &caption);
    void hide();
    void setFlags(const QByteArray &flags);
    void moveTo(QPoint position);
    // "NYOMTATÓ HIBA!" and the flags of the status byte ("PE ", "TH ", "PO ", "CU " for
    // bits 0 to 3) centred in 12 characters.
    void showPrinterFault(quint8 status);

    static QByteArray printerFaultFlags(quint8 status);

Q_SIGNALS:
    void changed();

private:
    bool visible = false;
    QString panelCaption = QStringLiteral("HIBA");
    QByteArray flagsLine = QByteArrayLiteral("XXXYYYXXXYYY");
    QPoint place = designedPosition;
};
