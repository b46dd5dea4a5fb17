#pragma once

#include "DiskAnalyzer.h"
#include "DiskEntry.h"
#include "DiskLevelModel.h"
#include "Observable.h"
#include "Operation.h"
#include "SharedInstance.h"
#include "TrashMoves.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// The disk measurement: runs DiskAnalyzer in the background, shows its progress, keeps the last
// result and what the pages derive from it. Main thread only.
//
// QML reads it as the singleton DiskService (module Clearnook.Disk); sizes are doubles, absent
// values undefined. The page's list is a DiskLevelModel that follows the result.
class DiskService : public QObject, public SharedInstance<DiskService>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(QString progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool hasScanned READ hasScanned NOTIFY resultChanged)
    Q_PROPERTY(double total READ totalValue NOTIFY resultChanged)
    Q_PROPERTY(double used READ usedValue NOTIFY resultChanged)
    Q_PROPERTY(double measured READ measuredValue NOTIFY resultChanged)
    Q_PROPERTY(double systemAndOther READ systemAndOtherValue NOTIFY resultChanged)
    Q_PROPERTY(QVariant biggest READ biggestValue NOTIFY resultChanged)
    // The note on the biggest item ({title, text}) and the caption of the top level.
    Q_PROPERTY(QVariant biggestNote READ biggestNote NOTIFY resultChanged)
    Q_PROPERTY(QString caption READ caption CONSTANT)

public:
    using Analyze =
        std::function<DiskAnalyzer::Result(const DiskAnalyzer::Progress &progress, const std::atomic<bool> *cancel)>;

    // No default argument: QML would build its own service with it instead of asking create().
    explicit DiskService(QObject *parent);

    bool isScanning() const { return m_isScanning; }
    QString progress() const { return m_progress; }
    // The last measurement without what the program took away since: its roots, their sum and the
    // used bytes follow every removal (the lists below them: listWithoutGone).
    const std::optional<DiskAnalyzer::Result> &result() const { return m_result; }
    bool hasScanned() const { return m_result.has_value(); }
    qint64 systemAndOther() const;
    std::optional<DiskEntry> biggest() const;

    // The display name of the application owning the container named in `path`, from the installed
    // applications read with the last measurement.
    static std::optional<QString> appName(const QString &path);
    Q_INVOKABLE QVariant appNameFor(const QString &path) const;

    QCoro::Task<> scan();
    // QML's entry: starts scan() without waiting for it.
    Q_INVOKABLE void startScan();
    Q_INVOKABLE void revealInFinder(const QString &path) const;
    // A folder's list and size without what the program took away since the measurement; none
    // while nothing was.
    std::optional<std::pair<QList<DiskEntry>, qint64>> listWithoutGone(const QString &folder) const;

    // Tests measure their own trees, with a Trash of their own.
    void setAnalyze(Analyze analyze) { m_analyze = std::move(analyze); }
    QString trashFolder;

signals:
    void isScanningChanged();
    void progressChanged();
    void resultChanged();

private:
    double totalValue() const { return m_result ? double(m_result->total) : 0.0; }
    double usedValue() const { return m_result ? double(m_result->used) : 0.0; }
    double measuredValue() const { return m_result ? double(m_result->measured) : 0.0; }
    double systemAndOtherValue() const { return double(systemAndOther()); }
    QVariant biggestValue() const;
    QVariant biggestNote() const;
    QString caption() const;
    void publish(DiskAnalyzer::Result result);
    // What the program took away since the measurement: dropped from the figures derived here.
    // What went into the Trash is counted there; what was removed for good, or went with the
    // Trash's emptying, no longer counts as used.
    void dropRemoved(const Removal &removal);
    bool isGone(const QString &path) const;
    // The measured size of `path`, less what went from below it, plus what went into the Trash
    // where `path` is the Trash or holds it.
    qint64 sizeNow(const QString &path, qint64 measured) const;
    // The result's list of `folder` without what is gone, sizes and order following.
    QList<DiskEntry> children(const QString &folder) const;
    // m_result from m_measured and what went since.
    void follow();
    void findBiggest();

    Observable<bool> m_isScanning{[this] { emit isScanningChanged(); }};
    Observable<QString> m_progress{[this] { emit progressChanged(); }};
    std::optional<DiskAnalyzer::Result> m_measured; // as measured
    std::optional<DiskAnalyzer::Result> m_result;   // as it is now (result())
    std::optional<DiskEntry> m_biggest;
    struct Gone {
        qint64 size = 0;      // as measured
        bool inTrash = false; // moved into the Trash, where it still takes its space
    };
    QHash<QString, Gone> m_gone; // items taken away since the measurement, none below another
    Analyze m_analyze;
    Operation m_measurement{QStringLiteral("disk measurement"), [this](bool busy) { m_isScanning.set(busy); }};
};

// The page's list: one level of the service's last result, following every new one.
class DiskServiceLevel : public DiskLevelModel
{
    Q_OBJECT
    QML_NAMED_ELEMENT(DiskLevelModel)

public:
    explicit DiskServiceLevel(QObject *parent = nullptr);
};
