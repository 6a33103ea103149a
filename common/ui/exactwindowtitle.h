// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QString;
class QWidget;

// Names the program, as its boxes are titled. It sets no application display name: Qt
// would append that to every window caption ("4. Nagy Gábor — Tellamo").
void setProgramName(const QString &name);

// Makes the window system show exactly the window's caption. Qt's X11 platform names an
// untitled window after the program ("Tellamo" where the caption must stay empty); on
// X11 the window's name is written again after every caption change and when the window
// is created.
void keepWindowTitleExact(QWidget *window);
