// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/hintstyle.h"

// Answers the tooltip wake-up delay itself, in milliseconds, and passes every other hint to the
// proxied style.
int HintStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                         QStyleHintReturn *returnData) const {
    if (hint == SH_ToolTip_WakeUpDelay)
        return 100;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
