#pragma once

#include "Destination.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The full scan's lines worked out from plain figures, so that every text and verdict can be
// tested without a service.
namespace FullScanText {

// In the order of the card's list.
enum class Step { Disk, Leftovers, Malware, Speed, Updates, Duplicates };
enum class Phase { Waiting, Running, Done };

const QList<Step> &allSteps();
QString title(Step step);
Destination destination(Step step);

// What the services hold, read at one moment.
struct Figures {
    struct Disk {
        bool hasScanned = false;
        QString progress;
        // Of the measurement, when there is one.
        bool measured = false;
        qint64 total = 0;
        qint64 used = 0;
        // The biggest entry: its application's name when it is a container, else its own.
        std::optional<QString> biggestName;
        qint64 biggestSize = 0;
        bool operator==(const Disk &) const = default;
    } disk;
    struct Leftovers {
        bool hasScanned = false;
        qint64 junk = 0;
        std::optional<qint64> trash;
        qint64 browser = 0;
        qint64 developer = 0;
        bool operator==(const Leftovers &) const = default;
    } leftovers;
    struct Malware {
        bool hasScanned = false;
        QString progress;
        int serious = 0;
        int passed = 0;
        int checks = 0;
        // Checks whose state could not be read: neither passed nor failed.
        int unknown = 0;
        bool operator==(const Malware &) const = default;
    } malware;
    struct Speed {
        double usedFraction = 0;
        QString pressureText;
        int pressure = 1;
        // The process group using the most memory; none while the list is empty.
        std::optional<QString> topProcess;
        bool operator==(const Speed &) const = default;
    } speed;
    struct Updates {
        bool hasChecked = false;
        int apps = 0;
        int system = 0;
        bool systemCheckFailed = false;
        bool operator==(const Updates &) const = default;
    } updates;
    struct Duplicates {
        bool hasScanned = false;
        QString progress;
        int groups = 0;
        qint64 wasted = 0;
        bool operator==(const Duplicates &) const = default;
    } duplicates;
    bool operator==(const Figures &) const = default;
};

struct Result {
    QString text;
    bool ok = false;
    bool operator==(const Result &) const = default;
};

bool hasData(Step step, const Figures &figures);
// A stored time and at least one step with data.
bool hasResults(double lastScan, const Figures &figures);
// The phase a run set, else done for a step with data after a stored time, else waiting.
Phase shownPhase(Step step, const QHash<Step, Phase> &phases, double lastScan, const Figures &figures);

QString progressText(Step step, const Figures &figures);
Result result(Step step, const Figures &figures);
QString subtitle(bool running, double lastScan, const QDateTime &now);
QString headerTitle(double lastScan);
QString buttonText(double lastScan);

// A stored time as the card reads it: not finite or not above 0 means never.
double validScanTime(double stored);

} // namespace FullScanText
