#pragma once

#include "DiskAnalyzer.h"
#include "DiskEntry.h"

#include <QAbstractListModel>
#include <QCache>

#include <functional>
#include <optional>

// One level of the disk page as a list model: the top level (the roots and "System & Sonstiges")
// or the list of one folder. Rows are made when a view asks for them, so a level of tens of
// thousands of entries costs only the rows on screen.
class DiskLevelModel : public QAbstractListModel
{
    Q_OBJECT
    // The folder shown; empty for the top level.
    Q_PROPERTY(QString folder READ folder WRITE setFolder NOTIFY folderChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        EntryRole = Qt::UserRole,
        PathRole,
        NameRole,
        SizeRole,
        KindRole,
        IsPackageRole,
        OpensRole,       // a folder, no package, whose own list has entries
        FractionRole,    // size against the reference: the volume's used bytes, or the folder's size
        AppBadgeRole,    // the application owning the container, or ""
        PackageBadgeRole // "Programm", "Mediathek", "Paket", or "" for no package
    };
    Q_ENUM(Role)

    using AppName = std::function<std::optional<QString>(const QString &path)>;

    explicit DiskLevelModel(QObject *parent = nullptr);

    QString folder() const { return m_folder; }
    void setFolder(const QString &folder);
    int count() const { return rowCount(); }

    // What the model shows from; none before the first measurement.
    void setResult(const std::optional<DiskAnalyzer::Result> &result, qint64 systemAndOther);
    void setAppName(AppName appName);
    // A folder's list to show in place of the result's own, with its size (what was taken away
    // since the measurement left out); none: the result's list.
    using Override = std::function<std::optional<std::pair<QList<DiskEntry>, qint64>>(const QString &folder)>;
    void setOverride(Override override);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE DiskEntry entry(int row) const;

    // The badge of a package by its extension, in any letter case.
    static QString packageBadge(const QString &path);

signals:
    void folderChanged();
    void countChanged();

private:
    struct Row {
        DiskEntry entry;
        bool opens = false;
        QString appBadge;
    };
    const Row &row(int index) const;
    void rebuild();

    std::optional<DiskAnalyzer::Result> m_result;
    qint64 m_systemAndOther = 0;
    QString m_folder;
    AppName m_appName;

    QList<DiskEntry> m_top; // the top level, made whole: a few entries
    DiskAnalyzer::Level m_level;
    Override m_override;
    std::optional<QList<DiskEntry>> m_overridden;
    qint64 m_reference = 1;
    mutable QCache<int, Row> m_rows{2000};
};
