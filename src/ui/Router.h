#pragma once

#include "Destination.h"
#include "Observable.h"
#include "SharedInstance.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>

// The selected page and the one-shot request for a full scan, shared by every view.
//
// QML reads it as the singleton Router. The application creates one router for the run and
// hands it to Router::setShared() before it loads any QML; every engine then gets that
// instance. Without one (tests, the load test) the first engine that asks creates a router
// that every later engine shares.
class Router : public QObject, public SharedInstance<Router>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(Destinations::Destination selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(bool requestFullScan READ requestFullScan WRITE setRequestFullScan NOTIFY requestFullScanChanged)

public:
    // No default argument: QML would build its own router with it instead of asking create().
    explicit Router(QObject *parent);

    Destination selection() const { return m_selection; }
    void setSelection(Destination destination) { m_selection.set(destination); }
    bool requestFullScan() const { return m_requestFullScan; }
    void setRequestFullScan(bool requested) { m_requestFullScan.set(requested); }

signals:
    void selectionChanged();
    void requestFullScanChanged();

private:
    Observable<Destination> m_selection{[this] { emit selectionChanged(); }, Destination::Overview};
    Observable<bool> m_requestFullScan{[this] { emit requestFullScanChanged(); }, false};
};
