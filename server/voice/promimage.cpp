// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/voice/promimage.h"

// Keeps the current image's description and announces a replacement once all its fields are set.
const QString PromImage::dataFileName = QStringLiteral("PROMDATA.PRO");

PromImage::PromImage(QObject *parent) : QObject(parent), directory(pagesize, '\0') {}

void PromImage::replace(const QByteArray &newDirectory, quint16 pageCount) {
    directory = newDirectory;
    pages = pageCount;
    built = true;
    // Leaves out the directory page: 3 pages show 1056.
    caption = QStringLiteral("PROM Méret:%1").arg(qint64(pageCount - 1) * pagesize);
    Q_EMIT changed();
}
