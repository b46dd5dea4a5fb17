/*
 * Turns plain figures, run phases and a stored time into the card's German texts and verdicts. The
 * functions keep no changing state and call no service, so the same input gives the same line,
 * apart from what the date and size helpers add. A row first gets its phase from shownPhase(); a
 * running row then takes progressText() and a finished one result(), which hands over to one
 * helper per step. Scan times pass through validScanTime() before they are judged, so "never
 * scanned" means the same throughout.
 */
#include "FullScanText.h"

#include "ByteText.h"
#include "DateText.h"

#include <cmath>

namespace FullScanText {

// Built once and returned by reference for the life of the program. FullScan makes its rows in
// this order, so changing it moves them on the card.
const QList<Step> &allSteps()
{
    static const QList<Step> steps{Step::Disk,  Step::Leftovers, Step::Malware,
                                   Step::Speed, Step::Updates,   Step::Duplicates};
    return steps;
}

QString title(Step step)
{
    switch (step) {
    case Step::Disk:
        return QStringLiteral("Macintosh HD");
    case Step::Leftovers:
        return QStringLiteral("Datenreste");
    case Step::Malware:
        return QStringLiteral("Malware");
    case Step::Speed:
        return QStringLiteral("Beschleunigen");
    case Step::Updates:
        return QStringLiteral("Updates");
    case Step::Duplicates:
        return QStringLiteral("Duplikate");
    }
    return {};
}

Destination destination(Step step)
{
    switch (step) {
    case Step::Disk:
        return Destination::Disk;
    case Step::Leftovers:
        return Destination::Caches;
    case Step::Malware:
        return Destination::Security;
    case Step::Speed:
        return Destination::Speed;
    case Step::Updates:
        return Destination::Updates;
    case Step::Duplicates:
        return Destination::Duplicates;
    }
    return Destination::Overview;
}

bool hasData(Step step, const Figures &figures)
{
    switch (step) {
    case Step::Disk:
        return figures.disk.hasScanned;
    case Step::Leftovers:
        return figures.leftovers.hasScanned;
    case Step::Malware:
        return figures.malware.hasScanned;
    case Step::Speed:
        // Speed has no scanned flag; a known top process stands in for one.
        return figures.speed.topProcess.has_value();
    case Step::Updates:
        return figures.updates.hasChecked;
    case Step::Duplicates:
        return figures.duplicates.hasScanned;
    }
    return false;
}

// Needs both parts: figures without a stored time, or a time without any figures, give false.
bool hasResults(double lastScan, const Figures &figures)
{
    if (validScanTime(lastScan) <= 0)
        return false;
    for (Step step : allSteps()) {
        if (hasData(step, figures))
            return true;
    }
    return false;
}

// A phase set by a run wins over the figures, so a step being scanned again shows Running although
// old data exists. With no entry in phases, a step that has data but a stored time of 0 is still
// Waiting.
Phase shownPhase(Step step, const QHash<Step, Phase> &phases, double lastScan, const Figures &figures)
{
    if (const auto found = phases.constFind(step); found != phases.constEnd())
        return *found;
    return validScanTime(lastScan) > 0 && hasData(step, figures) ? Phase::Done : Phase::Waiting;
}

QString progressText(Step step, const Figures &figures)
{
    // The service's own progress text is preferred; the fallback covers the time before it has
    // one. The literals hold non-ASCII characters, hence fromUtf8().
    const auto orDefault = [](const QString &progress, const char *fallback) {
        return progress.isEmpty() ? QString::fromUtf8(fallback) : progress;
    };
    switch (step) {
    case Step::Disk:
        return orDefault(figures.disk.progress, "Wird gemessen …");
    case Step::Duplicates:
        return orDefault(figures.duplicates.progress, "Wird gesucht …");
    case Step::Malware:
        return orDefault(figures.malware.progress, "Wird geprüft …");
    case Step::Leftovers:
    case Step::Speed:
    case Step::Updates:
        break;
    }
    return QStringLiteral("Wird geprüft …");
}

namespace {

// Plural endings are added for every count but 1.
QString counted(qint64 count, const QString &noun, const QString &plural)
{
    // The noun brings its own leading space: 1 gives "1 Update", 3 gives "3 Updates", and 0 takes
    // the plural as well.
    return QString::number(count) + noun + (count == 1 ? QString() : plural);
}

Result diskResult(const Figures::Disk &disk)
{
    if (!disk.measured)
        return {QStringLiteral("Nicht gemessen"), false};
    const qint64 free = disk.total - disk.used;
    QString text = byteText(free) + QStringLiteral(" frei");
    if (disk.biggestName)
        text += QStringLiteral(" · größter Brocken: ") + *disk.biggestName + QStringLiteral(" (")
                + byteText(disk.biggestSize) + QLatin1Char(')');
    // The share must be above a tenth: 40 free of 500 is 0.08 and not ok, and exactly 0.1 is not
    // ok either. The lower bound of 1.0 prevents a division by zero when the total is 0.
    const bool ok = double(free) / std::max(double(disk.total), 1.0) > 0.1;
    return {text, ok};
}

Result leftoversResult(const Figures::Leftovers &leftovers)
{
    // 49,999,999 bytes still count as hardly anything, 50,000,000 do not. Below the limit the
    // trash, browser and developer sizes are not mentioned.
    if (leftovers.junk <= 49'999'999)
        return {QStringLiteral("Kaum Datenreste (") + byteText(leftovers.junk) + QLatin1Char(')'), true};
    QString text = byteText(leftovers.junk) + QStringLiteral(" Datenmüll");
    // An unknown trash size is treated like an empty trash and left out. The wording presents the
    // trash as part of the junk ("davon") and the developer data as coming on top ("dazu").
    const qint64 trash = leftovers.trash.value_or(0);
    if (trash >= 1)
        text += QStringLiteral(" · davon Papierkorb ") + byteText(trash);
    if (leftovers.browser >= 1)
        text += QStringLiteral(" · Browser ") + byteText(leftovers.browser);
    if (leftovers.developer >= 1)
        text += QStringLiteral(" · dazu ") + byteText(leftovers.developer) + QStringLiteral(" Entwickler-Daten");
    return {text, false};
}

Result malwareResult(const Figures::Malware &malware)
{
    QString score =
        malware.checks >= 1 ? QStringLiteral(" · Schutz %1 von %2").arg(malware.passed).arg(malware.checks) : QString();
    // A check that could not be read counts neither way, but the row does not call it all well.
    if (malware.unknown >= 1)
        score += QStringLiteral(" · Nicht alle ließen sich prüfen.");
    // Any serious finding makes the row not ok, however good the score is.
    if (malware.serious != 0)
        return {counted(malware.serious, QStringLiteral(" Auffälligkeit"), QStringLiteral("en")) + score, false};
    // Without findings the score still decides: 8 passed of 9 reads "Nichts Auffälliges · Schutz 8
    // von 9" but is not ok.
    return {QStringLiteral("Nichts Auffälliges") + score, malware.passed == malware.checks && malware.unknown == 0};
}

Result speedResult(const Figures::Speed &speed)
{
    // Halves away from zero, as std::round does.
    const double fraction = std::isfinite(speed.usedFraction) ? speed.usedFraction : 0.0;
    const auto percent = qint64(std::round(fraction * 100));
    QString text = QStringLiteral("Arbeitsspeicher %1 % · ").arg(percent) + speed.pressureText;
    if (speed.topProcess)
        text += QStringLiteral(" · am meisten: ") + *speed.topProcess;
    // Pressure 2 is also where MenuBarFigures::memoryLevel() leaves its lowest level, so the two
    // change together.
    return {text, speed.pressure < 2};
}

Result updatesResult(const Figures::Updates &updates)
{
    // Widened before adding, so two large int counts cannot overflow.
    const qint64 count = qint64(updates.apps) + updates.system;
    // The failed system check is reported only when there is nothing to list; with app updates
    // present, their count is shown instead.
    if (count == 0) {
        // A failed macOS check is not "all up to date".
        if (updates.systemCheckFailed)
            return {QStringLiteral("macOS konnte nicht geprüft werden"), false};
        return {QStringLiteral("Alles aktuell"), true};
    }
    return {counted(count, QStringLiteral(" Update"), QStringLiteral("s")) + QStringLiteral(" verfügbar"), false};
}

Result duplicatesResult(const Figures::Duplicates &duplicates)
{
    // The group count decides, not the wasted bytes.
    if (duplicates.groups == 0)
        return {QStringLiteral("Keine Duplikate"), true};
    return {byteText(duplicates.wasted) + QStringLiteral(" doppelt in ")
                + counted(duplicates.groups, QStringLiteral(" Gruppe"), QStringLiteral("n")),
            false};
}

} // namespace

Result result(Step step, const Figures &figures)
{
    switch (step) {
    case Step::Disk:
        return diskResult(figures.disk);
    case Step::Leftovers:
        return leftoversResult(figures.leftovers);
    case Step::Malware:
        return malwareResult(figures.malware);
    case Step::Speed:
        return speedResult(figures.speed);
    case Step::Updates:
        return updatesResult(figures.updates);
    case Step::Duplicates:
        return duplicatesResult(figures.duplicates);
    }
    return {};
}

// NaN, infinity, 0 and negative values all become 0.0, so callers need only test for a value above
// 0.
double validScanTime(double stored) { return std::isfinite(stored) && stored > 0 ? stored : 0.0; }

// A run in progress takes precedence over any stored time. Otherwise the text depends on whether a
// valid time exists, and now is passed in so that the relative date does not depend on the clock.
QString subtitle(bool running, double lastScan, const QDateTime &now)
{
    if (running)
        return QStringLiteral("Clearnook prüft alles auf einmal – das dauert ein bis zwei Minuten. Für die "
                              "System-Caches fragt macOS nach deinem Admin-Passwort.");
    const double stored = validScanTime(lastScan);
    if (stored <= 0)
        return QStringLiteral("Macintosh HD, Datenreste, Malware, Tempo, Updates und Duplikate – alles mit einem "
                              "Klick. Es wird nichts gelöscht.");
    // Turns seconds back into the milliseconds that runAll() divided. The product can land a hair
    // below the whole number, so it is rounded; plain truncation could lose a millisecond.
    const auto when = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(stored * 1000.0)));
    return QStringLiteral("Zuletzt ") + DateText::relative(when, now)
           + QStringLiteral(". Es wird nichts gelöscht, bevor du es bestätigst.");
}

QString headerTitle(double lastScan)
{
    return validScanTime(lastScan) > 0 ? QStringLiteral("Kompletter Scan") : QStringLiteral("Erster Scan");
}

QString buttonText(double lastScan)
{
    return validScanTime(lastScan) > 0 ? QStringLiteral("Erneut scannen") : QStringLiteral("Jetzt scannen");
}

} // namespace FullScanText
