// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/core/officenames.h"
#include "server/web/announcementsamples.h"
#include "server/web/connectionwatch.h"
#include "server/web/eventstream.h"
#include "server/web/kioskdoor.h"
#include "server/web/statisticsdesk.h"
#include "server/web/ticketsnapshot.h"
#include "server/web/weblimits.h"

#include <memory>
#include <microhttpd.h>
#include <mutex>
#include <QByteArray>
#include <QHostAddress>
#include <QThread>

// The HTTP side of the web pages, away from the calling: the HTTP layer's own thread
// (epoll, so that no socket number is too high for it) answers the requests and feeds
// the event streams; a second thread keeps the time (heartbeat, deadlines) and hands
// the boards on; the statistics have a third (StatisticsDesk). The calling only posts
// the board's snapshots here.
//
//   /                  the waiting-room board
//   /events            its server-sent event stream
//   /stats?date=...    the statistics of a day (today without a date)
//   /stats.csv?date=   the day's events as CSV
//   /qr.svg            the QR code of the phone page's address (404 without one)
//   /announcement?ticket=<n>&counter=<c>   the sound of a call, as the units play it
//   /ticket?n=...      the phone page that follows one ticket (a form without n)
//   /ticket.json?n=    its live state
//   /kiosk             the kiosk's touch page, for the machines web.ini names
//   /kiosk/press       POST button=N: a ticket, answered once it is issued and printed
//   /kiosk/qr.svg?n=&id=   the QR code of a ticket's phone page
//
// GET and HEAD only, without a body, but for the kiosk's press; every limit is in
// WebLimits.
class WebDaemon {
public:
    WebDaemon(const WebLimits &limits, const QString &historyPath);
    // Ends every stream and connection in order, then the threads.
    ~WebDaemon();
    WebDaemon(const WebDaemon &) = delete;
    WebDaemon &operator=(const WebDaemon &) = delete;

    // Serves on the listening socket, which it takes over; the board shows the QR code of
    // `ticketPage` unless it is empty. False with the reason.
    // `names` are those the pages show until the first publish() reaches them, so that a
    // page asked for at once (the kiosk's buttons) already has them.
    bool start(int listenSocket, const QString &ticketPage, const OfficeNames &names,
               QString &error);
    // Before start: the kiosk pages for the machines `settings` names, their presses
    // issued by `presses` on the calling's thread.
    void serveKiosk(const KioskSettings &settings, KioskPresses *presses);
    // From any thread: the board for the streams and the names for the statistics.
    void publish(const QByteArray &board, const OfficeNames &names);
    // From any thread: the WAV paths of the sample list's grid, for the announcements.
    void publishSamplePaths(const QStringList &paths);
    // The sample list file the announcements use while the grid names no file.
    void useSampleListFile(const QString &path) { samples.useListFile(path); }
    // From any thread: the tickets for the phone pages.
    void publishTickets(const TicketSnapshot &snapshot);

    const EventStream &eventStream() const { return streams; }

private:
    static MHD_Result onRequest(void *self, MHD_Connection *connection, const char *url,
                                const char *method, const char *version, const char *uploadData,
                                size_t *uploadDataSize, void **requestContext);
    static void *onRequestLine(void *self, const char *uri, MHD_Connection *connection);
    static void onCompleted(void *self, MHD_Connection *connection, void **requestContext,
                            MHD_RequestTerminationCode reason);
    static void onConnection(void *self, MHD_Connection *connection, void **socketContext,
                             MHD_ConnectionNotificationCode change);

    // The answer to a request refused by its head alone, if it is.
    std::optional<HttpAnswer> refusal(MHD_Connection *connection, std::string_view path,
                                      const char *method, const char *version,
                                      const ConnectionWatch::Arrival &arrival) const;
    MHD_Result answer(MHD_Connection *connection, const char *url, const char *method);
    MHD_Result answerStream(MHD_Connection *connection, bool head);
    HttpAnswer qrAnswer() const;
    // `city`: the city's page (/city) instead of the office's.
    MHD_Result answerStatistics(MHD_Connection *connection, bool csv, bool city = false);
    HttpAnswer answerAnnouncement(MHD_Connection *connection) const;
    MHD_Result answerTicket(MHD_Connection *connection, bool json);
    MHD_Result answerKiosk(MHD_Connection *connection, std::string_view path);
    OfficeNames currentNames() const;
    MHD_Result queue(MHD_Connection *connection, const HttpAnswer &answer);

    const WebLimits limits;
    // Made once in start(), before the HTTP thread reads them.
    QByteArray boardPage;
    QByteArray qrCode;
    QString ticketPageAddress;
    ConnectionWatch watch;
    EventStream streams;
    StatisticsDesk desk;
    AnnouncementSamples samples;
    QThread clockThread;
    std::unique_ptr<QObject> clock; // lives on clockThread, with its timers
    mutable std::mutex namesMutex;
    OfficeNames names;
    mutable std::mutex ticketsMutex;
    TicketSnapshot tickets;
    // None while web.ini names no kiosk. After the clock, whose thread its answers pass.
    std::unique_ptr<KioskDoor> kiosk;
    MHD_Daemon *daemon = nullptr;
};
