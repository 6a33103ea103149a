// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

// One message as the units receive it: the 9-byte header ('!', unit name, command
// letter) and the payload whose length the frame announced.
struct UnitFrame {
    QByteArray header;
    QByteArray payload;
};
