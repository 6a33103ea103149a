// SPDX-License-Identifier: GPL-3.0-or-later
// The general error handler on the real application object and real message boxes: an
// exception from a handler is shown with a full stop added, and the same fault thrown on
// every timer tick while its box is open never stacks a second box.
#include "common/ui/guardedapplication.h"

#include <QMessageBox>
#include <QTimer>
#include <QtTest>
#include <stdexcept>

namespace {
QList<QMessageBox *> openBoxes() {
    QList<QMessageBox *> boxes;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            boxes.append(box);
    return boxes;
}
} // namespace

class GuardedApplicationTest : public QObject {
    Q_OBJECT

private slots:
    void repeatedFaultShowsOneBox() {
        // Each tick posts a handler that fails, as a write error reported later by the
        // port does. (A timer's own slot is not entered again while a box opened from it
        // is open, so it could not show the fault.)
        QTimer faultyTick;
        faultyTick.setInterval(10);
        connect(&faultyTick, &QTimer::timeout, this, [this]() {
            QMetaObject::invokeMethod(
                this, []() { throw std::runtime_error("Írási hiba a soros vonalon"); },
                Qt::QueuedConnection);
        });

        // Looked at from inside the box's own event loop, after many ticks have thrown.
        QStringList textsSeen;
        bool looked = false;
        QTimer::singleShot(300, this, [&]() {
            faultyTick.stop();
            for (QMessageBox *box : openBoxes())
                textsSeen.append(box->text());
            for (QMessageBox *box : openBoxes())
                box->accept();
            looked = true;
        });
        faultyTick.start();
        QTRY_VERIFY_WITH_TIMEOUT(looked, 10000);
        QCOMPARE(textsSeen, QStringList{"Írási hiba a soros vonalon."});
        QTRY_VERIFY(openBoxes().isEmpty());
    }
};

int main(int argc, char **argv) {
    GuardedApplication app(argc, argv);
    GuardedApplicationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_guardedapplication.moc"
