// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFile>
#include <QObject>

class BusTransactions;
class PromImage;
class Prompts;
class ServerSettings;

// "Letöltés": sends the voice PROM image of this run to the units of one kind. The
// framed download command goes first; each acknowledgement of the unit then lets the
// next chunk go out as raw bytes: the header (the image size in three bytes and the
// directory page), then the data pages of PROMDATA.PRO one by one. A refusal, a reply
// time-out, the last acknowledgement or "Megszakítás" ends the download and closes the
// port. The image file is checked against the image in memory before the header goes
// out, and a page that can't be read ends the download, so the unit never receives
// bytes that aren't the image.
class PromDownload : public QObject {
    Q_OBJECT
public:
    // The "Egység" choice: the kind of unit that receives the image.
    enum Unit { DPY = 0, PRN = 1 };

    PromDownload(const ServerSettings &settings, BusTransactions &bus, PromImage &image,
                 Prompts &prompts, QObject *parent = nullptr);

    // From the command to the end of the download.
    bool running() const { return state != State::Idle; }
    // The gauge and "Megszakítás" are shown while the pages are being sent.
    bool gaugeShown() const { return state == State::Streaming; }
    int gaugeMaximum() const { return gaugeMax; }
    int gaugePosition() const { return gaugePos; }

public Q_SLOTS:
    // Starts a download to the units chosen in "Egység".
    void Letlts1Click(int unit);
    // The unit acknowledged the download command.
    void sendpromheader();
    // The unit acknowledged the header or a page.
    void sendprompage();
    // Ends the download: closes the image file and the port and stops waiting for a reply.
    void closepromsending();
    // "Megszakítás".
    void Button1Click();

Q_SIGNALS:
    // A download is about to start: the communication cycle and the status timer stop.
    void starting();
    // The download ended or could not start: the status timer runs again. The
    // communication cycle stays stopped until the operator starts it.
    void ended();
    // The gauge or the "Megszakítás" button has changed.
    void gaugeChanged();

private:
    enum class State { Idle, CommandOutstanding, Streaming };

    bool imageFileUsable();
    void failWithImageFile(const QString &text);
    QString shortImageFileText() const;
    qint64 dataBytes() const;

    const ServerSettings &settings;
    BusTransactions &bus;
    PromImage &image;
    Prompts &prompts;

    State state = State::Idle;
    // The PROM page to be sent next; 1 once the header has been sent.
    quint16 pagepos = 0;
    QFile imageFile;
    int gaugeMax = 0;
    int gaugePos = 0;
};
