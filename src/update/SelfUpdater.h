#pragma once

#include "CodeSigning.h"
#include "Observable.h"
#include "Operation.h"
#include "SharedInstance.h"
#include "UrlSession.h"

#include <QCoroTask>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <chrono>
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
// launch (at most once a day) and from the menu, skipping a version, and the installation of the
// offered release with the relaunch. Main thread only.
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
    // The failures the installation itself raises, each with its sentence (text()).
    enum class UpdateError { Download, Unpack, Signature, Version };
    Q_ENUM(UpdateError)
    static QString text(UpdateError error);

    // What a release signed with the maker's Developer ID satisfies, when the own designated
    // requirement does not hold.
    static const QString notarizedRequirement;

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

    // Downloads, unpacks and checks the offered release, puts it in place of the own bundle and
    // relaunches; every failure ends in `message`.
    QCoro::Task<> install();
    Q_INVOKABLE void startInstall();
    // The launch check, from the window's content each time it is shown.
    Q_INVOKABLE void startLaunchCheck();
    // The sheet showed the offered release: the check that found it counts as the day's from now.
    Q_INVOKABLE void promptShown();
    // The offered release's page in the user's browser.
    Q_INVOKABLE void openReleasePage() const;

    // Whether the bundle is signed so that it may replace the running program (`self`).
    static bool isSignedLikeMe(const QString &bundle);
    static bool isSignedLikeMe(const std::optional<CodeSigning::StaticCode> &self, const QString &bundle);
    // Opens `bundle` once this process has ended, and ends it.
    static void relaunch(const QString &bundle);
    static QString relaunchScript(qint64 pid);
    // The bundle's CFBundleShortVersionString; absent when its Info.plist is no plain, readable
    // property list of a sensible size or lacks the text.
    static std::optional<QString> bundleVersion(const QString &bundle);

    // The release an answer of GitHub's "latest release" offers; absent when the answer fails any
    // condition (status, JSON, fields, a zip asset, addresses on https as written).
    static std::optional<ClearnookRelease> readRelease(int status, const QByteArray &body);
    // The version of a tag: "v", "V" and blanks taken off both ends.
    static QString versionOfTag(const QString &tag);

    // Seams for tests: the clock (seconds since 1970), the defaults, the request.
    std::function<double()> now;
    Defaults *defaults = nullptr;
    std::function<QCoro::Task<UrlSession::Response>(QUrl)> fetch;
    // Seams of the installation: the own bundle and code as taken at start, the per-user
    // temporary folder, the waits, the download's limits, ditto's time limit, the relaunch, the
    // download itself.
    QString ownBundle;
    std::optional<CodeSigning::StaticCode> ownCode;
    QString temporaryFolder;
    std::chrono::milliseconds alertDelay{400};
    std::chrono::milliseconds relaunchDelay{500};
    UrlSession::DownloadLimits downloadLimits;
    double unpackTimeout = 120;
    std::function<void(QString)> relaunchAt = &SelfUpdater::relaunch;
    std::function<QCoro::Task<UrlSession::Download>(QUrl, QString, UrlSession::DownloadLimits)> download;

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
    QCoro::Task<QString> installSteps(ClearnookRelease release, QString folder);
    // The old bundle could not go to the Trash and stays aside in the installation's folder,
    // which is then kept: it is the only way back.
    bool m_oldBundleAside = false;

    std::optional<QString> m_repository;
    QString m_currentVersion;
    bool m_appStore = false;
    std::optional<ClearnookRelease> m_available;
    // When the check that found the release not shown yet ran.
    std::optional<double> m_unshownCheck;
    Observable<bool> m_isChecking{[this] { emit isCheckingChanged(); }};
    Observable<bool> m_isInstalling{[this] { emit isInstallingChanged(); }};
    Observable<bool> m_showPrompt{[this] { emit showPromptChanged(); }};
    Observable<QString> m_progress{[this] { emit progressChanged(); }};
    Observable<QString> m_message{[this] { emit messageChanged(); }};
    Operation m_check{QStringLiteral("update check"), [this](bool busy) { m_isChecking.set(busy); }};
    Operation m_install{QStringLiteral("update installation"), [this](bool busy) { m_isInstalling.set(busy); }};
};

Q_DECLARE_METATYPE(ClearnookRelease)
