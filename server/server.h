#pragma once

#include "server/bus/commcycle.h"
#include "server/core/commlog.h"
#include "server/core/queues.h"
#include "server/core/serversettings.h"
#include "server/core/texttables.h"
#include "server/voice/promimage.h"
#include "server/voice/promimagebuilder.h"
#include "server/voice/voicesamplelist.h"

#include <QObject>
#include <QTimer>

class Prompts;

// The server's root: creates the modules, wires them and runs start-up and shutdown.
// The main window shows what it holds; tests build it with fakes.
class Server : public QObject {
    Q_OBJECT
public:
    Server(const QString &workdir, Prompts &prompts, QObject *parent = nullptr);

    Prompts &prompts;
    ServerSettings settings;
    TextTables texts;
    CommLog commlog;
    Queues queues;
    CommCycle cycle;
    VoiceSampleList voiceList;
    PromImage promImage;
    PromImageBuilder promBuilder;

    // The status timer: 200 ms from start-up to shutdown.
    QTimer Timer1;

    // Reads the settings and the text files and starts the status timer.
    void start();
    // Stops the timers and the communication and writes the settings.
    void shutdown();

public Q_SLOTS:
    void Timer1Timer();
    // The operator chose another serial port (-1: none); the next transaction opens it.
    void ComboBox1Change(int index);

Q_SIGNALS:
    // Every status tick, for the window's clock and status labels.
    void statusTicked();
};
