// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/voice/promdownload.h"

#include "common/prompts.h"
#include "server/bus/bustransactions.h"
#include "server/bus/devicemessages.h"
#include "server/core/serversettings.h"
#include "server/voice/promimage.h"

PromDownload::PromDownload(const ServerSettings &settings, BusTransactions &bus, PromImage &image,
                           Prompts &prompts, QObject *parent)
    : QObject(parent), settings(settings), bus(bus), image(image), prompts(prompts) {}

void PromDownload::Letlts1Click(int unit) {
    if (running()) {
        prompts.error(QStringLiteral("A hangletöltés már folyamatban van!"));
        return;
    }
    // Without a build of this run there is no image to send.
    if (!image.Letlts1Enabled())
        return;
    Q_EMIT starting();
    if (!bus.comportopen()) {
        Q_EMIT ended();
        return;
    }
    state = State::CommandOutstanding;
    image.setDownloadRunning(true);
    try {
        bus.submit({MessageKind::DownloadStart,
                    unit == PRN ? printerDownloadStartMessage() : displayDownloadStartMessage()});
    } catch (...) {
        // A rejected write leaves nothing to wait for; the error handler reports it.
        closepromsending();
        throw;
    }
}

void PromDownload::sendpromheader() {
    if (state != State::CommandOutstanding)
        return;
    imageFile.setFileName(settings.filePath(PromImage::dataFileName));
    if (!imageFileUsable())
        return;
    gaugeMax = image.prompages();
    gaugePos = 0;
    state = State::Streaming;
    Q_EMIT gaugeChanged();

    // Set before writing, so that the page count stays right whatever a write does.
    pagepos = 1;
    const quint32 size = quint32(image.prompages()) * PromImage::pagesize;
    for (int shift = 0; shift < 24; shift += 8)
        bus.sendBlock(QByteArray(1, char((size >> shift) & 0xFF)));
    bus.sendBlock(image.promdir());
}

void PromDownload::sendprompage() {
    if (state != State::Streaming)
        return;
    gaugePos = pagepos;
    Q_EMIT gaugeChanged();
    if (pagepos >= image.prompages()) {
        closepromsending();
        return;
    }
    // Record pagepos - 1 of the file is PROM page pagepos. Reading by position keeps the
    // page and pagepos together even after a failed write.
    QByteArray page;
    if (imageFile.seek(qint64(pagepos - 1) * PromImage::pagesize))
        page = imageFile.read(PromImage::pagesize);
    if (page.size() != PromImage::pagesize) {
        failWithImageFile(imageFile.size() < dataBytes()
                              ? shortImageFileText()
                              : QStringLiteral("A(z) %1 file nem olvasható! %2")
                                    .arg(imageFile.fileName(), imageFile.errorString()));
        return;
    }
    bus.sendBlock(page);
    ++pagepos;
}

void PromDownload::closepromsending() {
    imageFile.close();
    state = State::Idle;
    image.setDownloadRunning(false);
    Q_EMIT gaugeChanged();
    bus.endStream();
    Q_EMIT ended();
}

void PromDownload::Button1Click() {
    closepromsending();
}

// The file must hold every data page of the image in memory before the header goes
// out; otherwise the download ends and the unit gets nothing more.
bool PromDownload::imageFileUsable() {
    const QString path = imageFile.fileName();
    if (!imageFile.exists()) {
        failWithImageFile(QStringLiteral("Nem található a(z)") + path + QStringLiteral(" file!"));
        return false;
    }
    // Unbuffered: every page is read from the disk when it is due, so a file cut short
    // meanwhile shows as such instead of being sent from a read-ahead copy.
    if (!imageFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        failWithImageFile(
            QStringLiteral("A(z) %1 file nem olvasható! %2").arg(path, imageFile.errorString()));
        return false;
    }
    if (imageFile.size() < dataBytes()) {
        failWithImageFile(shortImageFileText());
        return false;
    }
    return true;
}

// Ends the download first, so that nothing waits on the bus while the box is open.
void PromDownload::failWithImageFile(const QString &text) {
    closepromsending();
    prompts.error(text);
}

QString PromDownload::shortImageFileText() const {
    return QStringLiteral("A(z) %1 file rövidebb a PROM képnél: %2 bájt van benne, "
                          "%3 bájt kellene! Állítsa össze újra a képet.")
        .arg(imageFile.fileName(), QString::number(imageFile.size()), QString::number(dataBytes()));
}

// The size of PROMDATA.PRO for the image in memory: every page but the directory.
qint64 PromDownload::dataBytes() const {
    return qint64(image.prompages() - 1) * PromImage::pagesize;
}
