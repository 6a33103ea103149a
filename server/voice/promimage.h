// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// The voice PROM image of this run as the download sends it: the directory page
// `promdir` and the page count `prompages` held here, the data pages in PROMDATA.PRO
// in the working folder. Only a complete build replaces them, so the two always
// describe the same image.
class PromImage : public QObject {
    Q_OBJECT
public:
    explicit PromImage(QObject *parent = nullptr);

    static constexpr int pagesize = 528;
    static constexpr int directoryEntries = 132;
    // The download announces the image size in 24 bits: 31,775 pages of 528 bytes fit.
    static constexpr int maxDownloadPages = 31775;
    static constexpr int maxSamplePages = 65535;
    static const QString dataFileName;

    // PROM page 0: per sample number a little-endian 16-bit start page and page count.
    // All zero before the first build.
    const QByteArray &promdir() const { return directory; }
    // Pages of the image, the directory page included; 0 before the first build.
    quint16 prompages() const { return pages; }
    // Whether a build has completed in this run, which makes "Letöltés" available.
    bool Letlts1Enabled() const { return built; }
    // What the size label shows: one space until a build completes.
    const QString &sizeCaption() const { return caption; }

    // Set by the download for as long as it runs; a build is refused meanwhile, as it
    // would replace the image being sent.
    bool downloadRunning() const { return downloading; }
    void setDownloadRunning(bool running) { downloading = running; }

    // A build completed: `directory` is the new directory page, `pageCount` the pages of
    // the image with the directory page.
    void replace(const QByteArray &newDirectory, quint16 pageCount);

Q_SIGNALS:
    void changed();

private:
    QByteArray directory;
    quint16 pages = 0;
    bool built = false;
    QString caption = QStringLiteral(" ");
    bool downloading = false;
};
