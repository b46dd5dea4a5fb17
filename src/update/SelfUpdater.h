#pragma once

#include "Observable.h"
#include "SharedInstance.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// Updates of the program itself from its release repository. Until the update check exists it
// knows its repository and version, and a manual check without a repository says so.
class SelfUpdater : public QObject, public SharedInstance<SelfUpdater>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isConfigured READ isConfigured CONSTANT)
    Q_PROPERTY(bool isChecking READ isChecking NOTIFY isCheckingChanged)
    Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT)
    Q_PROPERTY(QString progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY messageChanged)

public:
    // No default argument: QML would build its own service with it instead of asking create().
    explicit SelfUpdater(QObject *parent);
    // The bundle information as read at creation: "ClearnookUpdateRepo", "CFBundleShortVersionString".
    SelfUpdater(const QVariantMap &bundleInfo, bool appStore, QObject *parent = nullptr);

    bool isConfigured() const;
    bool isChecking() const { return m_isChecking; }
    QString currentVersion() const { return m_currentVersion; }
    std::optional<QString> repository() const { return m_repository; }
    QString progress() const { return m_progress; }
    QString message() const { return m_message; }
    void setMessage(const QString &message) { m_message.set(message); }

    Q_INVOKABLE void checkFromMenu();
    QCoro::Task<> check(bool manual);

signals:
    void isCheckingChanged();
    void progressChanged();
    void messageChanged();

private:
    std::optional<QString> m_repository;
    QString m_currentVersion;
    bool m_appStore = false;
    Observable<bool> m_isChecking{[this] { emit isCheckingChanged(); }};
    Observable<QString> m_progress{[this] { emit progressChanged(); }};
    Observable<QString> m_message{[this] { emit messageChanged(); }};
};
