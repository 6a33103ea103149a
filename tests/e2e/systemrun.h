// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/stopprocess.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <QTemporaryDir>

// What the end-to-end tests share: a server working folder like the demo's, the real
// programs started and stopped, and a clerk's request and reply over TCP.
namespace systemrun {

// A TCP port on loopback that nobody listens on right now (0 if none was found).
quint16 freeLoopbackPort();

// Writes configdata.dat (COM1, `tcpport`, cut time 100, both volumes 200, each call
// announced once), irodak.txt and buttontext.txt into `folder`.
void prepareServerFolder(const QString &folder, quint16 tcpport);

// Starts Vorenta with --start and `arguments` in `folder` on the offscreen platform, its
// output merged, with these variables ("NAME=value") added to its environment.
void startServer(QProcess &server, const QString &folder, const QStringList &environment = {},
                 const QStringList &arguments = {});

// Starts the terminal `program` in `folder` (made for it) on the Qt platform `platform`,
// with an ipconfig.dat naming the server on loopback at `tcpport` and counter index
// `counter`, its output forwarded.
void startTerminal(QProcess &terminal, const QString &program, const QString &folder,
                   quint16 tcpport, int counter, const QString &platform);

// Sends one request and collects its reply, for at most `timeoutMs`.
QByteArray exchange(QTcpSocket &clerk, const QByteArray &request, int replySize,
                    int timeoutMs = 5000);

} // namespace systemrun

// The ground of an end-to-end test: a prepared folder, the unit simulator, the server and
// a clerk's connection. A test class derives from it and calls setUp() and tearDown()
// from its init() and cleanup().
class SystemFixture : public QObject {
    Q_OBJECT
protected:
    void setUp();
    // Stops what runs; after a failure prints the units' trace and the server's output.
    void tearDown();
    // Starts the simulator with these options besides the folder, port and voice folder,
    // and waits until it has written the server's comports.txt.
    void startUnits(const QStringList &options);
    // Connects the clerk once the server's listener is open (within 20 s).
    bool connectClerk();
    // The whole office: the units with these options, the server, the clerk connected,
    // and the first ticket printed (within 20 s).
    void startOffice(const QStringList &unitOptions);
    // The counters the display units called the ticket to, in order.
    QList<int> callsOf(int ticket) const;

    QTemporaryDir folder;
    QProcess units;
    QProcess server;
    QTcpSocket clerk;
    // What the units printed, and the output of server runs that have ended.
    QString trace;
    QString serverOutput;
    quint16 port = 0;
};
