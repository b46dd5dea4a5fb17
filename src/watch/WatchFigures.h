#pragma once

#include "FullScanText.h"
#include "OverviewCards.h"
#include "OverviewText.h"
#include "SharedInstance.h"

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The figures of the services that the overview's cards, its storage bar and the full scan read:
// read in one place at one moment, and read again whenever one of the services announces a
// change. Readers hold no service; tests set the figures by hand.
class WatchFigures : public QObject, public SharedInstance<WatchFigures>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Per card name ("diskCard" …): value, detail, buttonText, isBusy.
    Q_PROPERTY(QVariantMap cards READ cards NOTIFY changed)

public:
    struct Values {
        FullScanText::Figures scan;
        OverviewText::Parts parts;
        OverviewCards::Figures cards;
        bool operator==(const Values &) const = default;
    };

    // Without services: holds what set() gives it. No default argument: QML would build its own.
    explicit WatchFigures(QObject *parent);
    // The application's instance, following the services.
    static WatchFigures *following(QObject *parent);
    static WatchFigures *makeShared() { return following(nullptr); }

    const Values &values() const { return m_values; }
    void set(const Values &values);
    QVariantMap cards() const { return m_cards; }

    // What the services hold now.
    static Values readServices();

signals:
    void changed();

private:
    Values m_values;
    QVariantMap m_cards;

    void followServices();
};
