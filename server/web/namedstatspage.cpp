#include "server/web/namedstatspage.h"

#include "common/codepage.h"
#include "common/prompts.h"
#include "server/core/serversettings.h"
#include "server/core/texttables.h"
#include "server/web/statspage.h"

namespace {
// The page only reads the names; text tables made here never show a box.
class NoPrompts : public Prompts {
public:
    void error(const QString &) override {}
    void information(const QString &, const QString &) override {}
    bool warningYesCancel(const QString &) override { return false; }
    QString openFileName() override { return {}; }
    QString saveFileName(const QString &) override { return {}; }
};
} // namespace

// While the page takes the server's text tables, a private copy of them filled from the
// snapshot stands in; once it takes the names themselves this is one call.
QByteArray statsPageWithNames(const DayFigures &figures, const OfficeNames &names) {
    const ServerSettings settings{QString()};
    NoPrompts prompts;
    TextTables texts(settings, prompts);
    for (int index = 0; index < TextTables::buttonCount; ++index) {
        texts.buttonGrid.setCell(1, index + 1, toCodepage(names.services[index]));
        texts.namesGrid.setCell(1, index, toCodepage(names.counters[index]));
    }
    texts.headerGrid.setCell(0, 0, toCodepage(names.office));
    return statsPage(figures, texts);
}
