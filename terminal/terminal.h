// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "terminal/callpanel.h"
#include "terminal/counterlist.h"
#include "terminal/errorpanel.h"
#include "terminal/linkwatch.h"
#include "terminal/reconnection.h"
#include "terminal/serverconnection.h"
#include "terminal/setupmode.h"
#include "terminal/terminallog.h"
#include "terminal/terminalsettings.h"

#include <QObject>
#include <QTimer>

class Prompts;

// The terminal's root: creates the parts, wires them, runs start-up, the status timer
// and the window caption. The window shows what it holds; tests build it without one.
class Terminal : public QObject {
    Q_OBJECT
public:
    static inline const QString productCaption =
        QStringLiteral("Kalvoró Terminál - KORVANTEX Bt. 2010");
    static constexpr int statusInterval = 1000;
    // What the red panel's second line says while the terminal tries to reach the server
    // again by itself.
    static inline const QString reconnectingText = QStringLiteral("Kapcsolódás…");
    // The red panel while the connection stands but the server has not answered for a
    // few seconds (a network that has gone quiet).
    static inline const QString silentCaption = QStringLiteral("NINCS VÁLASZ!");
    static inline const QString silentText = QStringLiteral("Várakozás…");

    Terminal(const QString &workdir, Prompts &prompts, QObject *parent = nullptr);

    Prompts &prompts;
    TerminalSettings settings;
    TerminalLog log;
    CounterList counters;
    ErrorPanel errorPanel;
    // The status timer: one status request a second while enabled.
    QTimer Timer1;
    ServerConnection connection;
    // Whether the server answers the status requests.
    LinkWatch link;
    // The attempts to reach the server again after a failed attempt or a lost connection.
    Reconnection reconnection;
    CallPanel callPanel;
    SetupMode setup;

    const QString &caption() const { return windowCaption; }

    // A first start that could not copy the examples has said so: an ipconfig.dat it
    // lacks then goes to the log instead of a box.
    bool examplesMissing = false;

    // Start-up: reads ipconfig.dat and connects. When the file can't be read an error
    // box says why and start-up stops there: no connection attempt.
    void start();
    // The window closes: the connection ends.
    void shutdown();
    // The clerk's "Csatalkozás": an attempt at once, and attempts by themselves again
    // after trouble.
    void Csatalkozs1Click();
    // The clerk's "Szétkapcsolás": the connection ends, and no attempt follows until the
    // clerk connects again.
    void Szetkapcsols1Click();

public Q_SLOTS:
    void Timer1Timer();
    // A click on the red panel hides it and lets the status timer run again.
    void Panel1Click();

Q_SIGNALS:
    void captionChanged();

private:
    void onConnectionEnded();
    void onSocketFailed();
    void showSilence();
    // A save in the setup view: the next attempt, with the saved settings, a second
    // later, whether or not the terminal had a connection or a server before.
    void onSettingsSaved();
    // The next attempt by itself, unless the settings name no server at all.
    void reconnectLater();
    void setCaption(const QString &caption);

    QString windowCaption = productCaption;
    bool stayDisconnected = false;
};
