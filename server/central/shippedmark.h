// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/central/shipmentbatch.h"

#include <optional>
#include <QString>

// Where shipping resumes, kept on the office's side: the last event of the history file
// that the centre confirmed (its transaction committed), by the file's identity, the
// row id and the event's own identity. It is only trusted while the row at that id in a
// file of that identity is still that event: a backup copied back or a file replaced by
// another gives other events those ids, and then the day checks decide what to send.
//
// Kept in a small file of its own beside the history (central-shipped.txt), written
// whole through a temporary: the history file stays written by its one writer, a
// read-only history still ships, and a centre that lost rows can't misstate it.
struct ShippedMark {
    static constexpr const char *fileName = "central-shipped.txt";

    QString file;
    qint64 id = 0;
    ShipmentBatch::Identity event;

    // The mark in `folder`; empty when there is none or it can't be read.
    static std::optional<ShippedMark> read(const QString &folder);
    // Writes it to `folder`; false when it can't be written (the next start checks every
    // day instead).
    bool write(const QString &folder) const;
};
