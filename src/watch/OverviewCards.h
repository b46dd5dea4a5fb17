#pragma once

#include "FullScanText.h"

#include <QList>
#include <QString>

#include <optional>

// The overview's cards worked out from plain figures: each card's value, its caption, its
// button's text and whether it shows work going on.
namespace OverviewCards {

// In the page's order.
enum class Card { Disk, Caches, LargeFiles, Trash, Photos, Contacts, Security, Memory, Updates };

const QList<Card> &allCards();
// The card's name on the page ("diskCard" …).
QString name(Card card);

// What the cards read beyond the full scan's figures.
struct Figures {
    bool diskScanning = false;
    bool cachesScanning = false;
    struct LargeFiles {
        bool hasScanned = false;
        bool scanning = false;
        qint64 bytes = 0;
        int count = 0;
        int minimumMB = 0;
        bool operator==(const LargeFiles &) const = default;
    } largeFiles;
    // No count while the Trash was never counted.
    std::optional<int> trashCount;
    bool trashScanning = false;
    struct Photos {
        bool authorized = false;
        bool hasScanned = false;
        bool scanning = false;
        int groups = 0; // duplicate and similar groups
        int photoCount = 0;
        bool operator==(const Photos &) const = default;
    } photos;
    struct Contacts {
        bool hasScanned = false;
        bool scanning = false;
        int groups = 0;
        qint64 total = 0;
        bool operator==(const Contacts &) const = default;
    } contacts;
    bool securityScanning = false;
    bool updatesChecking = false;
    bool operator==(const Figures &) const = default;
};

struct Shown {
    QString value;
    QString detail;
    QString buttonText;
    bool isBusy = false;
    bool operator==(const Shown &) const = default;
};

Shown shown(Card card, const FullScanText::Figures &scan, const Figures &figures);

} // namespace OverviewCards
