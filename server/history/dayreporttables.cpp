// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/history/dayreporttables.h"

#include "server/core/officenames.h"

#include <algorithm>
#include <tuple>

namespace {
// Marks a figure that does not exist, as opposed to a 0 that was counted: no busiest hour, no
// duration, or the waiting count of a day other than today.
const QString none = QStringLiteral("–");

QString number(int value) {
    return QString::number(value);
}

// Both ends are padded to two digits and the end is simply the next hour, so hour 9 with 12
// tickets gives "09:00–10:00 (12)" and hour 23 ends at "24:00", not "00:00".
QString hourText(const DayReport::BusiestHour &busiest) {
    if (busiest.hour < 0)
        return none;
    return QStringLiteral("%1:00–%2:00 (%3)")
        .arg(busiest.hour, 2, 10, QLatin1Char('0'))
        .arg(busiest.hour + 1, 2, 10, QLatin1Char('0'))
        .arg(busiest.tickets);
}

// A damaged history may hold an index the text tables have no name for.
bool isNamed(int index) {
    // One bound serves services and counters alike: the length of the services array, read from
    // its type at compile time. Changing that length also changes which counters are looked up by
    // name.
    return index >= 0 && index < int(std::tuple_size_v<decltype(OfficeNames::services)>);
}

QString serviceText(const OfficeNames &names, int index) {
    // The total comes with index -1. It has to be caught before the name check, which would turn
    // it down and leave the row labelled "0".
    if (index < 0)
        return QStringLiteral("Összesen");
    // An index without a name is shown counted from one, so 40 would print as "41"; the row stays
    // in the table instead of being dropped.
    return isNamed(index) ? names.serviceLabel(index) : number(index + 1);
}

QString counterText(const OfficeNames &names, int index) {
    // Counters have no total row, so a negative index is treated like any other unnamed one: -1
    // prints as "0".
    return isNamed(index) ? names.counterLabel(index) : number(index + 1);
}

// The tables of ticket figures use this column and the next whole; the counters' times take over
// just the headings and explain them in their own words, since there the waits are those of one
// counter's tickets.
const ReportColumn waitMedian{QStringLiteral("Várakozás (medián)"),
                              QStringLiteral("a kiadástól az első kiment hívásig: a sorszámok "
                                             "fele ennyit vagy kevesebbet várt")};
const ReportColumn waitP90{QStringLiteral("Várakozás (90%)"),
                           QStringLiteral("a sorszámok 90%-a ennyit vagy kevesebbet várt")};

// Keeps the order of the report, so the total, which is appended last there, ends up as the bottom
// row.
ReportTable servicesTable(const DayReport &report, const OfficeNames &names) {
    QList<std::pair<QString, DayReport::Service>> rows;
    for (const DayReport::Service &service : report.services)
        rows.append({serviceText(names, service.index), service});
    return ticketFiguresTable(QStringLiteral("Szolgáltatások"),
                              {QStringLiteral("Szolgáltatás"),
                               QStringLiteral("a nyomtató gombja, amellyel a sorszámot kérték")},
                              rows);
}

// First column of both counter tables, so that a counter is headed and explained the same way in
// each.
const ReportColumn counterColumn{QStringLiteral("Pult"), QStringLiteral("a pult száma és neve")};

ReportTable countersTable(const DayReport &report, const OfficeNames &names) {
    // Cells belong to columns by position alone: the nine values appended for each counter below
    // must stay in the order of these nine columns. A column added, moved or removed here needs
    // the same change there.
    ReportTable table{
        QStringLiteral("Pultok"),
        {counterColumn,
         {QStringLiteral("Behívott"),
          QStringLiteral("sorszámok, amelyeket elsőként ez a pult hívott be (kiment hívás)")},
         {QStringLiteral("Sorból hívott"),
          QStringLiteral("a „Következő ügyfél” gombbal a sorból vett sorszámok")},
         {QStringLiteral("Adott sorszám"), QStringLiteral("szám szerinti hívások")},
         {QStringLiteral("Ismételt"), QStringLiteral("az utolsó hívás ismétlései")},
         {QStringLiteral("Törölt"), QStringLiteral("törölt hívások")},
         {QStringLiteral("Átirányított"),
          QStringLiteral("ügyfelek, akiket a pult az „Átirányítás” gombbal másik ügyhöz küldött")},
         {QStringLiteral("Bemondás"),
          QStringLiteral("a pult hívásainak a kijelzőkre kiment bemondásai, ismétlésekkel")},
         {QStringLiteral("Csúcsóra"),
          QStringLiteral("az óra, amelyben a pult a legtöbb sorszámot hívta be (zárójelben: "
                         "hányat)")}},
        {}};
    for (const DayReport::Counter &counter : report.counters)
        table.rows.append(
            {counterText(names, counter.index), number(counter.calls), number(counter.taken),
             number(counter.calledByNumber), number(counter.repeated), number(counter.deleted),
             number(counter.transferred), number(counter.announced), hourText(counter.busiest)});
    return table;
}

// Gives each counter of the report a row, even one that made no call: its four times are then
// dashes. A counter with a single call has no gap to a next one, so its two service times are
// dashes as well.
ReportTable counterTimesTable(const DayReport &report, const OfficeNames &names) {
    ReportTable table{
        QStringLiteral("Idők pultonként"),
        {counterColumn,
         {waitMedian.heading, QStringLiteral("a pult által behívott sorszámok várakozásának "
                                             "mediánja")},
         {waitP90.heading, QStringLiteral("ugyanezek 90%-a ennyi idő alatt vagy hamarabb")},
         {QStringLiteral("Ügyintézés (medián)"),
          QStringLiteral("a pult egy hívásától a következő hívásáig eltelt idő mediánja")},
         {QStringLiteral("Ügyintézés (90%)"), QStringLiteral("ezek 90%-a ennyi vagy rövidebb")}},
        {}};
    for (const DayReport::Counter &counter : report.counters)
        table.rows.append({counterText(names, counter.index), durationText(counter.wait.median),
                           durationText(counter.wait.p90), durationText(counter.service.median),
                           durationText(counter.service.p90)});
    return table;
}
} // namespace

// The name of a row comes from the pair and the index inside the figures is not looked at, which
// lets the caller group tickets by something other than a service. The eleven columns and the
// eleven cells of a row are matched by position, so they have to change together.
ReportTable ticketFiguresTable(const QString &title, const ReportColumn &nameColumn,
                               const QList<std::pair<QString, DayReport::Service>> &rows) {
    ReportTable table{
        title,
        {nameColumn,
         {QStringLiteral("Kiadott"), QStringLiteral("a napon kiadott sorszámok")},
         {QStringLiteral("Behívott"),
          QStringLiteral("sorszámok, amelyek első hívása kiment a kijelzőkre")},
         {QStringLiteral("Sorból hívott"),
          QStringLiteral("sorszámok, amelyeket egy pult a „Következő ügyfél” gombbal vett "
                         "ki a sorból")},
         {QStringLiteral("Törölt"), QStringLiteral("sorszámok, amelyek hívását egy pult törölte")},
         {QStringLiteral("Átirányított"),
          QStringLiteral("sorszámok, amelyek ügyfelét egy pult másik ügyhöz küldte")},
         {QStringLiteral("Nem hívott"),
          QStringLiteral("kiadott sorszámok, amelyeket egyszer sem hívtak be")},
         {QStringLiteral("Most vár"), QStringLiteral("a sorban most várakozók (csak a mai napra)")},
         waitMedian,
         waitP90,
         {QStringLiteral("Csúcsóra"),
          QStringLiteral("az óra, amelyben a legtöbb sorszámot adták ki (zárójelben: hányat)")}},
        {}};
    // A waiting count of 0 is printed as "0", since it says the queue is empty; the dash is left
    // for a count that is not known.
    for (const auto &[name, service] : rows)
        table.rows.append({name, number(service.issued), number(service.called),
                           number(service.taken), number(service.deleted),
                           number(service.transferred), number(service.neverCalled),
                           service.waitingNow ? number(*service.waitingNow) : none,
                           durationText(service.wait.median), durationText(service.wait.p90),
                           hourText(service.busiest)});
    return table;
}

QString dayReportTitle(QDate day) {
    return QStringLiteral("Statisztika – ") + day.toString(Qt::ISODate);
}

QString noTicketsText() {
    return QStringLiteral("Ezen a napon nem adtak ki sorszámot.");
}

QList<ReportTable> dayReportTables(const DayReport &report, const OfficeNames &names) {
    QList<ReportTable> tables;
    // The two checks are independent. A day without issued tickets can still have counter tables,
    // for instance when a counter called a number the history has no ticket for.
    if (!report.services.isEmpty())
        tables.append(servicesTable(report, names));
    if (!report.counters.isEmpty())
        tables.append({countersTable(report, names), counterTimesTable(report, names)});
    return tables;
}

QString durationText(const std::optional<double> &seconds) {
    if (!seconds)
        return none;
    // Rounds to whole seconds before splitting into minutes, so 59.6 becomes 60 and prints as
    // "1:00 perc"; rounding the seconds part afterwards could yield "0:60". A negative duration
    // counts as zero.
    const qint64 whole = qRound64(std::max(0.0, *seconds));
    // Minutes are not carried into hours: 3725 seconds print as "62:05 perc".
    return QStringLiteral("%1:%2 perc").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}
