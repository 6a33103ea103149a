#pragma once

#include <QByteArray>

// The waiting-room board: the last calls in large type, the newest highlighted, and the
// waiting count of each service. It holds no data of its own: its script opens the
// event stream (/events), draws every state it gets with text nodes only, and reconnects
// by itself when the stream is cut. It fits a 1920x1080 screen and a phone.
QByteArray boardPage();
