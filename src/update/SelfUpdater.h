#pragma once

#include "Observable.h"
#include "SharedInstance.h"
#include "UrlSession.h"

#include <QCoroTask>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class Defaults;

// One release of the program on GitHub.
struct ClearnookRelease {
    Q_GADGET
    Q_PROPERTY(QString version MEMBER version)
    Q_PROPERTY(QString notes MEMBER notes)
    Q_PROPERTY(QUrl downloadURL MEMBER downloadURL)
    Q_PROPERTY(QUrl pageURL MEMBER pageURL)

public:
    QString version;
    QString notes;
    QUrl downloadURL;
    QUrl pageURL;

    bool operator==(const ClearnookRelease &) const = default;
};

// Updates of the program itself from the latest release of its GitHub repository: the check at
// launch (at most once a day) and from the menu, and skipping a version. Main thread only.
class SelfUpdater : public QObject, public SharedInstance<SelfUpdater>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isConfigured READ isConfigured CONSTANT)
    Q_PROPERTY(bool isChecking READ isChecking NOTIFY isCheckingChanged)
    Q_PROPERTY(bool isInstalling READ isInstalling NOTIFY isInstallingChanged)
    Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT)
    Q_PROPERTY(QVariant available READ availableValue NOTIFY availableChanged)
    Q_PROPERTY(bool showPrompt READ showPrompt WRITE setShowPrompt NOTIFY showPromptChanged)
    Q_PROPERTY(QString progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY messageChanged)

public:
    // No default argument: QML would build its own service with it instead of asking create().
    explicit SelfUpdater(QObject *parent);
    // The bundle information as read at creation: "ClearnookUpdateRepo", "CFBundleShortVersionString".
    SelfUpdater(const QVariantMap &bundleInfo, bool appStore, QObject *parent = nullptr);

    bool isConfigured() const;
    bool isChecking() const { return m_isChecking; }
    bool isInstalling() const { return m_isInstalling; }
    QString currentVersion() const { return m_currentVersion; }
    std::optional<QString> repository() const { return m_repository; }
    const std::optional<ClearnookRelease> &available() const { return m_available; }
    bool showPrompt() const { return m_showPrompt; }
    void setShowPrompt(bool value) { m_showPrompt.set(value); }
    QString progress() const { return m_progress; }
    QString message() const { return m_message; }
    void setMessage(const QString &message) { m_message.set(message); }

    // Checks when the last check is more than a day ago.
    QCoro::Task<> checkOnLaunch();
    QCoro::Task<> check(bool manual);
    // Automatic checks stay silent for the offered version from now on.
    Q_INVOKABLE void skip();
    Q_INVOKABLE void checkFromMenu();

    // The release an answer of GitHub's "latest release" offers; absent when the answer fails any
    // condition (status, JSON, fields, a zip asset, addresses on https as written).
    static std::optional<ClearnookRelease> readRelease(int status, const QByteArray &body);
    // The version of a tag: "v", "V" and blanks taken off both ends.
    static QString versionOfTag(const QString &tag);

    // Seams for tests: the clock (seconds since 1970), the defaults, the request.
    std::function<double()> now;
    Defaults *defaults = nullptr;
    std::function<QCoro::Task<UrlSession::Response>(QUrl)> fetch;

    static inline const QString lastCheckKey = QStringLiteral("UpdateZuletztGeprueft");
    static inline const QString skippedKey = QStringLiteral("UpdateUebersprungen");

    QVariant availableValue() const;

signals:
    void isCheckingChanged();
    void isInstallingChanged();
    void availableChanged();
    void showPromptChanged();
    void progressChanged();
    void messageChanged();

private:
    Defaults &settings() const;
    void setAvailable(ClearnookRelease release);

    std::optional<QString> m_repository;
    QString m_currentVersion;
    bool m_appStore = false;
    std::optional<ClearnookRelease> m_available;
    Observable<bool> m_isChecking{[this] { emit isCheckingChanged(); }};
    Observable<bool> m_isInstalling{[this] { emit isInstallingChanged(); }};
    Observable<bool> m_showPrompt{[this] { emit showPromptChanged(); }};
    Observable<QString> m_progress{[this] { emit progressChanged(); }};
    Observable<QString> m_message{[this] { emit messageChanged(); }};
};

Q_DECLARE_METATYPE(ClearnookRelease)
