// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Whether a key pressed in the number field runs the field's check first: the keys that
// type a character, Backspace and Enter do; keys that only move, select or change the
// focus (Shift, the arrows, Tab, Home, ...) do not. `text` is what the key types.
bool keyChecksNumberField(int key, const QString &text);
