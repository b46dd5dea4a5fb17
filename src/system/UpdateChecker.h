#pragma once

#include "CodeCheck.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <utility>

// One installed application with a newer version. Its identity is `appURL`: equality compares
// that alone; SameAppUpdate compares every field, for the list model.
struct AppUpdate {
    Q_GADGET
    Q_PROPERTY(QString appURL MEMBER appURL)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString installed MEMBER installed)
    Q_PROPERTY(QString latest MEMBER latest)
    Q_PROPERTY(bool isAppStore READ isAppStore)
    Q_PROPERTY(double trackID READ trackIDValue)

public:
    // Where the newer version was found: the App Store (with its product number, 0 when the answer
    // gave none) or the developer's own feed.
    struct Source {
        enum class Kind { AppStore, Developer };
        Kind kind = Kind::Developer;
        qint64 trackID = 0;

        static Source appStore(qint64 trackID) { return {Kind::AppStore, trackID}; }
        static Source developer() { return {Kind::Developer, 0}; }
        bool operator==(const Source &) const = default;
    };

    QString appURL; // the application bundle
    QString name;
    QString installed;
    QString latest;
    Source source;

    bool isAppStore() const { return source.kind == Source::Kind::AppStore; }
    double trackIDValue() const { return double(source.trackID); }

    bool operator==(const AppUpdate &other) const { return appURL == other.appURL; }
};

struct SameAppUpdate {
    bool operator()(const AppUpdate &a, const AppUpdate &b) const
    {
        return a.appURL == b.appURL && a.name == b.name && a.installed == b.installed && a.latest == b.latest
               && a.source == b.source;
    }
};

// One pending macOS update; identified by its title.
struct SystemUpdate {
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(bool needsRestart MEMBER needsRestart)

public:
    QString title;
    bool needsRestart = false;

    bool operator==(const SystemUpdate &) const = default;
};

// Which installed applications have newer versions: App Store lookups, developers' appcast feeds,
// and macOS's own updates through softwareupdate.
namespace UpdateChecker {

struct InstalledApp {
    QString url; // the bundle
    QString name;
    QString bundleID;
    QString shortVersion;
    QString build;
    bool fromAppStore = false;
    std::optional<QUrl> feedURL; // https only

    bool operator==(const InstalledApp &) const = default;
};

// What one application's check came to: whether an answer arrived and could be read (the
// application counts as checked), and the update it found.
struct Answer {
    bool answered = false;
    std::optional<AppUpdate> update;
};

// The version facts of each bundle, in the order given; unreadable bundles are left out. From the
// App Store: a receipt in a bundle `signerOf` finds trusted (asked only of bundles with a receipt).
QList<InstalledApp> installedApps(const QStringList &bundles,
                                  const std::function<Signer(const QString &)> &signerOf = CodeCheck::signer);
// One bundle; absent when its Info.plist cannot be read or has no identifier.
std::optional<InstalledApp> installedApp(const QString &bundle,
                                         const std::function<Signer(const QString &)> &signerOf = CodeCheck::signer);

// True when `candidate` is the higher version than `current`: numbers compared position by
// position, a missing position counting as 0.
bool isNewer(const QString &candidate, const QString &current);
// The numbers isNewer compares.
QList<qint64> versionNumbers(const QString &version);

// The App Store lookup address of an application, for a region code ("DE", none).
QUrl lookupUrl(const QString &bundleID, const std::optional<QString> &region);
// Reads a lookup answer's body.
Answer readLookup(const QByteArray &body, const InstalledApp &app);

// One release of an appcast.
struct AppcastItem {
    std::optional<QString> shortVersion;
    std::optional<QString> build;
    std::optional<QString> channel;
    bool operator==(const AppcastItem &) const = default;
};
struct Appcast {
    bool rootRead = false; // the document's root element was read
    QList<AppcastItem> items;
};
// The items finished before the end or the first error; an element nested deeper than
// maxAppcastDepth is one.
inline constexpr qsizetype maxAppcastDepth = 256;
Appcast parseAppcast(const QByteArray &body);
// Reads an appcast's body.
Answer readFeed(const QByteArray &body, const InstalledApp &app);

// Each asks the network once; no update also for every failure.
QCoro::Task<Answer> checkAppStore(InstalledApp app);
QCoro::Task<Answer> checkFeed(InstalledApp app);

// softwareupdate --list read from its status and joined output: the updates, and whether the
// query worked.
std::pair<QList<SystemUpdate>, bool> readSoftwareUpdate(int status, const QString &output);
QCoro::Task<std::pair<QList<SystemUpdate>, bool>> systemUpdates();

// Seam: softwareupdate's time limit, seconds.
inline double softwareUpdateTimeLimit = 180;

} // namespace UpdateChecker

Q_DECLARE_METATYPE(AppUpdate)
Q_DECLARE_METATYPE(SystemUpdate)
