#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Asks the library for a video's player item (network allowed, so that an iCloud-only video is
// fetched) once its asset is set: `source` is then the file to play, or `failed` is true. Setting
// another asset, or the same one again through load(), asks anew.
class VideoLoader : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString assetId READ assetId WRITE setAssetId NOTIFY assetIdChanged)
    Q_PROPERTY(QString source READ source NOTIFY stateChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY stateChanged)

public:
    explicit VideoLoader(QObject *parent = nullptr);

    QString assetId() const { return m_assetId; }
    void setAssetId(const QString &id);
    // A file URL ("file:///…") for the player; empty until loaded.
    QString source() const { return m_source; }
    bool loading() const { return m_loading; }
    bool failed() const { return m_failed; }

    Q_INVOKABLE void load();

signals:
    void assetIdChanged();
    void stateChanged();

private:
    QString m_assetId;
    QString m_source;
    bool m_loading = false;
    bool m_failed = false;
    // Answers to earlier requests are ignored.
    int m_generation = 0;
};
