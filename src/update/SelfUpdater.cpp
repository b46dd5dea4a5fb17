#include "SelfUpdater.h"

#include "Bundle.h"
#include "Defaults.h"
#include "Edition.h"
#include "Fd.h"
#include "FileManager.h"
#include "FileWalk.h"
#include "PropertyList.h"
#include "Shell.h"
#include "SystemConfiguration.h"
#include "TrashMoves.h"
#include "UpdateChecker.h"
#include "UpdateLog.h"
#include "Workspace.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QtConcurrent>

#include <QCoroFuture>
#include <QCoroTimer>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <linux/fs.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

extern char **environ;

namespace {

// GitHub's REST interface.
const QString apiBase = QStringLiteral("https://api.github.com");
constexpr std::chrono::milliseconds checkDeadline{20000};

const QString unreachable =
    QStringLiteral("GitHub war gerade nicht erreichbar, oder es gibt dort noch keine Version zum Herunterladen.");

const QString failedPrefix = QStringLiteral("Das Update hat nicht geklappt: ");
const QString failedSuffix = QStringLiteral("\n\nDu kannst die neue Version auch selbst auf GitHub herunterladen.");

QString composed(const QString &description) { return failedPrefix + description + failedSuffix; }

// Our own sentence for a failed transfer: never the network library's English text.
QString transferText(int error)
{
    switch (error) {
    case UrlSession::errorTimedOut:
        return QStringLiteral("Der Server hat zu lange nicht geantwortet.");
    case UrlSession::errorNotConnectedToInternet:
        return QStringLiteral("Der Mac ist offenbar nicht mit dem Internet verbunden.");
    case UrlSession::errorCannotFindHost:
    case UrlSession::errorCannotConnectToHost:
        return QStringLiteral("Der Server war nicht erreichbar.");
    case UrlSession::errorNetworkConnectionLost:
        return QStringLiteral("Die Verbindung zum Server ist abgerissen.");
    case UrlSession::errorSecureConnectionFailed:
    case UrlSession::errorServerCertificateUntrusted:
        return QStringLiteral("Das Zertifikat des Servers ist nicht vertrauenswürdig.");
    case UrlSession::errorAppTransportSecurityRequiresSecureConnection:
        return QStringLiteral("Der Server wollte auf eine unverschlüsselte Verbindung umleiten.");
    case UrlSession::errorHTTPTooManyRedirects:
        return QStringLiteral("Der Server hat zu oft weitergeleitet.");
    case UrlSession::errorDataLengthExceedsMaximum:
        return QStringLiteral("Die Datei ist größer, als ein Update sein kann.");
    case UrlSession::errorCannotCreateFile:
    case UrlSession::errorCannotWriteToFile:
        return QStringLiteral("Die Datei ließ sich nicht speichern.");
    default:
        return QStringLiteral("Der Download ist fehlgeschlagen.");
    }
}

// Our own sentence for a failed file operation.
QString fileText(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("Dafür fehlen die Schreibrechte.");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("Auf dem Volume ist nicht genug Platz.");
    case EROFS:
        return QStringLiteral("Das Volume ist schreibgeschützt.");
    case EXDEV:
        return QStringLiteral("Der temporäre Ordner liegt auf einem anderen Volume als Clearnook.");
    default:
        return QStringLiteral("Ein Fehler des Dateisystems ist aufgetreten (Fehler %1).")
            .arg(FileManager::macErrorNumber(error));
    }
}

// The first bundle of the program below `folder`, in walk order: a folder (never a link) named
// "Clearnook….app". Absent when the folder cannot be listed; empty when there is none.
std::optional<QString> findNewBundle(const QString &folder)
{
    if (!QFileInfo(folder).isDir() || QFileInfo(folder).isSymLink() || !QDir(folder).isReadable())
        return std::nullopt;
    QString found;
    std::atomic<bool> done{false};
    FileWalk::Options options;
    options.workers = 1;
    options.cancel = &done;
    FileWalk::walk(folder, options, [&](const FileWalk::Entry &entry) {
        const QString name = QString::fromUtf8(entry.name.data(), qsizetype(entry.name.size()));
        if (entry.kind == FileWalk::Kind::Folder && name.startsWith(QLatin1String("Clearnook"))
            && name.endsWith(QLatin1String(".app")) && name.size() > 4) {
            found = QString::fromUtf8(entry.path.data(), qsizetype(entry.path.size()));
            done = true;
        }
        return FileWalk::Step::Continue;
    });
    return found;
}

// Why this user cannot put another bundle in place of `own`; empty when nothing stands in the way.
QString replaceProblem(const QString &own)
{
    const QByteArray path = QFile::encodeName(own);
    const QByteArray parent = QFile::encodeName(QFileInfo(own).absolutePath());
    struct stat info {};
    if (own.isEmpty() || ::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return QStringLiteral("Clearnook wurde nicht als Programm-Bundle gestartet.");
    if (::access(path.constData(), W_OK) != 0 || ::access(parent.constData(), W_OK) != 0)
        return QStringLiteral("Für „%1“ fehlen die Schreibrechte, um es zu ersetzen.").arg(own);
    return {};
}

// A wait that ends neither early nor late by the coarse timer's 5 %.
QCoro::Task<> wait(std::chrono::milliseconds duration)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(duration);
    co_await qCoro(timer).waitForTimeout();
}

// The per-user temporary folder ("/var/folders/…/T/"), empty when there is none.
QString perUserTemporaryFolder()
{
    std::vector<char> buffer(4096);
    if (SystemConfiguration::confstr(SystemConfiguration::darwinUserTempDir, buffer.data(), buffer.size()) == 0)
        return {};
    return QFile::decodeName(buffer.data());
}

// Removes the folder with everything in it, also folders an archive left without write rights.
void removeFolder(const QString &folder)
{
    if (folder.isEmpty())
        return;
    FileWalk::Options options;
    options.workers = 1;
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    FileWalk::walk(folder, options, [](const FileWalk::Entry &entry) {
        if (entry.kind == FileWalk::Kind::Folder)
            ::chmod(std::string(entry.path).c_str(), 0700);
        return FileWalk::Step::Continue;
    });
    FileManager::removeItem(folder);
}

// Swaps the two in one step, so that some whole bundle is always in place; where the file system
// cannot, two renames, the first undone when the second fails. 0 or the error.
int exchange(const QString &newBundle, const QString &own, const QString &aside)
{
    const QByteArray from = QFile::encodeName(newBundle), to = QFile::encodeName(own);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    const QByteArray away = QFile::encodeName(aside);
    if (::rename(to.constData(), away.constData()) != 0)
        return errno;
    if (::rename(from.constData(), to.constData()) != 0) {
        const int error = errno;
        ::rename(away.constData(), to.constData());
        return error;
    }
    return 0;
}

QCoro::Task<UrlSession::Response> githubGet(QUrl url)
{
    const QList<std::pair<QByteArray, QByteArray>> headers{{"Accept", "application/vnd.github+json"},
                                                           {"User-Agent", "Clearnook-Updater"}};
    auto request = UrlSession::get(url, headers, checkDeadline);
    co_return co_await request;
}

} // namespace

const QString SelfUpdater::notarizedRequirement = QString::fromUtf8(
    "anchor apple generic and identifier \"" CLEARNOOK_BUNDLE_IDENTIFIER
    "\" and certificate 1[field.1.2.840.113635.100.6.2.6] exists and certificate "
    "leaf[field.1.2.840.113635.100.6.1.13] exists and certificate leaf[subject.OU] = \"" CLEARNOOK_TEAM "\"");

QString SelfUpdater::text(UpdateError error)
{
    switch (error) {
    case UpdateError::Download:
        return QStringLiteral("Die neue Version ließ sich nicht herunterladen. Versuche es später noch einmal.");
    case UpdateError::Unpack:
        return QStringLiteral("Die heruntergeladene Datei enthält kein Clearnook.");
    case UpdateError::Signature:
        return QStringLiteral("Die heruntergeladene Version ist nicht vom selben Entwickler signiert wie diese. Aus "
                              "Sicherheitsgründen wurde sie nicht installiert.");
    case UpdateError::Version:
        return QStringLiteral("Die heruntergeladene Version ist nicht neuer als diese.");
    }
    return {};
}

SelfUpdater::SelfUpdater(QObject *parent)
    : SelfUpdater(Bundle::main().value_or(BundleInfo{}).info, Edition::isAppStore, parent)
{
    // Taken now: once the bundle has been swapped, the executable's path lies in the old one.
    ownBundle = Bundle::main().value_or(BundleInfo{}).path;
    std::optional<CodeSigning::StaticCode> self;
    if (CodeSigning::copySelf(self) == CodeSigning::errSecSuccess)
        ownCode = self;
}

SelfUpdater::SelfUpdater(const QVariantMap &bundleInfo, bool appStore, QObject *parent)
    : QObject(parent),
      now([] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }),
      fetch(&githubGet),
      download([](QUrl url, QString destination, UrlSession::DownloadLimits limits) {
          return UrlSession::download(url, destination, {}, limits);
      }),
      m_repository(PropertyList::string(bundleInfo, QStringLiteral("ClearnookUpdateRepo"))),
      m_currentVersion(PropertyList::string(bundleInfo, QStringLiteral("CFBundleShortVersionString"))
                           .value_or(QStringLiteral("1.0"))),
      m_appStore(appStore)
{}

bool SelfUpdater::isConfigured() const
{
    return !m_appStore && m_repository && m_repository->contains(QLatin1Char('/'));
}

Defaults &SelfUpdater::settings() const { return defaults ? *defaults : *Defaults::shared(); }

QVariant SelfUpdater::availableValue() const { return m_available ? QVariant::fromValue(*m_available) : QVariant(); }

void SelfUpdater::setAvailable(ClearnookRelease release)
{
    if (m_available == release)
        return;
    m_available = std::move(release);
    emit availableChanged();
}

// The task is not kept: its outcome shows through the published state.
void SelfUpdater::checkFromMenu() { m_check.launch(check(true)); }

QCoro::Task<> SelfUpdater::checkOnLaunch()
{
    if (!isConfigured())
        co_return;
    double last = settings().value(lastCheckKey, 0.0).toDouble();
    const double current = now();
    // A time that cannot be right (not a number, endless, in the future) would stop the checks for
    // good; it counts as never.
    if (!std::isfinite(last) || last > current)
        last = 0;
    if (current - last > 86400)
        co_await check(false);
}

QCoro::Task<> SelfUpdater::check(bool manual)
{
    if (!isConfigured()) {
        if (manual)
            m_message.set(QStringLiteral("Für Clearnook ist noch kein GitHub-Projekt für Updates eingetragen."));
        co_return;
    }
    const Operation::Run run = m_check.start();
    // Before the request: a check that fails still starts the day's interval anew.
    const QVariant before = settings().value(lastCheckKey);
    const double checkedAt = now();
    settings().setValue(lastCheckKey, checkedAt);
    m_unshownCheck.reset(); // this check's time stands from now on
    const QUrl url(apiBase + QStringLiteral("/repos/") + *m_repository + QStringLiteral("/releases/latest"),
                   QUrl::StrictMode);
    if (!url.isValid())
        co_return;
    const UrlSession::Response response = co_await fetch(url);
    if (run.stopped())
        co_return;
    const std::optional<ClearnookRelease> release =
        response.ok() ? readRelease(response.status, response.body) : std::nullopt;
    if (!release) {
        qCWarning(lcUpdate) << "release check of" << *m_repository << "failed: error" << response.error << "status"
                            << response.status;
        if (manual)
            m_message.set(unreachable);
        co_return;
    }
    if (!UpdateChecker::isNewer(release->version, m_currentVersion)) {
        if (manual)
            m_message.set(QStringLiteral("Du hast die neueste Version (") + m_currentVersion + QStringLiteral(")."));
        co_return;
    }
    if (!manual && settings().value(skippedKey).toString() == release->version
        && settings().value(skippedKey).typeId() == QMetaType::QString)
        co_return;
    setAvailable(*release);
    // A release found counts as checked only once its sheet showed: one that never did (the
    // program ended under the welcome sheet) is found again at the next start.
    settings().setValue(lastCheckKey, before);
    m_unshownCheck = checkedAt;
    m_showPrompt.set(true);
}

void SelfUpdater::promptShown()
{
    if (const std::optional<double> checkedAt = std::exchange(m_unshownCheck, std::nullopt))
        settings().setValue(lastCheckKey, *checkedAt);
}

void SelfUpdater::skip()
{
    if (m_available)
        settings().setValue(skippedKey, m_available->version);
    m_showPrompt.set(false);
}

// -- installation ----------------------------------------------------------------------------------

bool SelfUpdater::isSignedLikeMe(const QString &bundle)
{
    std::optional<CodeSigning::StaticCode> self;
    CodeSigning::copySelf(self);
    return isSignedLikeMe(self, bundle);
}

bool SelfUpdater::isSignedLikeMe(const std::optional<CodeSigning::StaticCode> &self, const QString &bundle)
{
    using namespace CodeSigning;
    std::optional<Requirement> designated;
    if (!self || copyDesignatedRequirement(*self, designated) != errSecSuccess)
        return false;
    // A build whose requirement names no certificate (ad hoc) never accepts another.
    QString text;
    if (copyRequirementString(*designated, text) == errSecSuccess && !text.contains(QLatin1String("certificate")))
        return false;
    std::optional<StaticCode> code;
    if (createStaticCode(bundle, code) != errSecSuccess)
        return false;
    // The signature's identifier is not the bundle's: a release signed as this program may still
    // call itself another in its Info.plist. All three must be the same, letter for letter.
    SigningInformation own, release;
    if (copySigningInformation(*self, own) != errSecSuccess || copySigningInformation(*code, release) != errSecSuccess
        || !own.identifier || !release.identifier || *release.identifier != *own.identifier)
        return false;
    const PropertyList::Parsed info = Bundle::readInfo(bundle);
    if (!info.ok()
        || PropertyList::string(info.value, QStringLiteral("CFBundleIdentifier")) != std::optional(*own.identifier))
        return false;
    constexpr std::uint32_t flags = kSecCSCheckAllArchitectures | kSecCSStrictValidate;
    if (checkValidity(*code, flags, &*designated) == errSecSuccess)
        return true;
    std::optional<Requirement> notarized;
    if (createRequirement(notarizedRequirement, notarized) != errSecSuccess)
        return false;
    return checkValidity(*code, flags, &*notarized) == errSecSuccess;
}

std::optional<QString> SelfUpdater::bundleVersion(const QString &bundle)
{
    const PropertyList::Parsed parsed = Bundle::readInfo(bundle);
    if (!parsed.ok())
        return std::nullopt;
    return PropertyList::string(parsed.value, QStringLiteral("CFBundleShortVersionString"));
}

QString SelfUpdater::relaunchScript(qint64 pid)
{
    return QStringLiteral("for i in $(seq 1 100); do kill -0 ") + QString::number(pid)
           + QStringLiteral(" 2>/dev/null || break; sleep 0.1; done; /usr/bin/open \"$0\"");
}

void SelfUpdater::relaunch(const QString &bundle)
{
    // A child in this session, so that it outlives us and opens the bundle, but in a process group
    // of its own: when this process leads a session with a terminal (started from one), its end
    // hangs up that terminal's foreground group, which would take the script along with it.
    const QByteArray script = relaunchScript(QCoreApplication::applicationPid()).toUtf8();
    const QByteArray path = QFile::encodeName(bundle);
    const char *argv[] = {"/bin/sh", "-c", script.constData(), path.constData(), nullptr};
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    pid_t child = 0;
    if (::posix_spawn(&child, "/bin/sh", nullptr, &attributes, const_cast<char *const *>(argv), environ) != 0)
        qCWarning(lcUpdate) << "the relaunch script did not start";
    ::posix_spawnattr_destroy(&attributes);
    QCoreApplication::quit();
    QTimer::singleShot(2000, [] { ::exit(0); });
}

void SelfUpdater::startLaunchCheck() { m_check.launch(checkOnLaunch()); }

void SelfUpdater::openReleasePage() const
{
    if (m_available)
        Workspace::openUrl(m_available->pageURL);
}

void SelfUpdater::startInstall() { m_install.launch(install()); }

QCoro::Task<> SelfUpdater::install()
{
    if (!m_available)
        co_return;
    const ClearnookRelease release = *m_available;
    const Operation::Run run = m_install.start();
    m_oldBundleAside = false;

    QString base = temporaryFolder.isEmpty() ? perUserTemporaryFolder() : temporaryFolder;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QString folder = base.isEmpty() ? QString()
                                          : base + QStringLiteral("/ClearnookUpdate-")
                                                + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();

    // One installation at a time for this user, also across instances.
    Fd lock;
    QString failure;
    if (folder.isEmpty()) {
        failure = composed(QStringLiteral("Der temporäre Ordner fehlt."));
    } else {
        QDir().mkpath(base);
        lock.reset(::open(QFile::encodeName(base + QStringLiteral("/ClearnookUpdate.lock")).constData(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!lock.valid())
            failure = composed(fileText(errno));
        else if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
            failure = composed(QStringLiteral("Ein anderes Clearnook installiert gerade ein Update."));
    }
    if (failure.isEmpty()) {
        failure = co_await installSteps(release, folder);
        if (run.stopped())
            co_return;
    }
    if (!failure.isEmpty()) {
        qCWarning(lcUpdate) << "update to" << release.version << "failed:" << failure;
        m_showPrompt.set(false);
        co_await wait(alertDelay);
        if (run.stopped())
            co_return;
        m_message.set(failure);
    }
    if (!m_oldBundleAside)
        removeFolder(folder);
    else
        qCWarning(lcUpdate).noquote() << "the old version stays in" << folder;
}

// The steps from the folder's creation to the relaunch; the failure's sentence, or empty.
QCoro::Task<QString> SelfUpdater::installSteps(ClearnookRelease release, QString folder)
{
    QPointer<SelfUpdater> self(this);
    const QString own = ownBundle;

    // A bundle this user cannot replace would fail only after the download.
    if (const QString problem = replaceProblem(own); !problem.isEmpty())
        co_return composed(problem);

    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0)
        co_return composed(fileText(errno));

    m_progress.set(QStringLiteral("Version ") + release.version + QStringLiteral(" wird geladen …"));
    const QString archive = folder + QStringLiteral("/Clearnook.zip");
    const UrlSession::Download downloaded = co_await download(release.downloadURL, archive, downloadLimits);
    if (!self)
        co_return QString();
    if (downloaded.error != 0)
        co_return composed(transferText(downloaded.error));
    if (downloaded.status != 200)
        co_return text(UpdateError::Download);

    m_progress.set(QStringLiteral("Wird entpackt …"));
    const QString unpacked = folder + QStringLiteral("/neu");
    // Lists named first: g++ 12 cannot keep a braced list's array inside a co_await.
    const QStringList dittoArguments{QStringLiteral("-x"), QStringLiteral("-k"), archive, unpacked};
    const Shell::Result ditto = co_await Shell::run(QStringLiteral("/usr/bin/ditto"), dittoArguments, unpackTimeout);
    if (!self)
        co_return QString();
    if (ditto.status != 0)
        co_return text(UpdateError::Unpack);
    auto finding = QtConcurrent::run(&findNewBundle, unpacked);
    const std::optional<QString> found = co_await finding;
    if (!self)
        co_return QString();
    if (!found || found->isEmpty())
        co_return text(UpdateError::Unpack);
    const QString bundle = *found;

    m_progress.set(QStringLiteral("Signatur wird geprüft …"));
    auto checking = QtConcurrent::run(
        [](std::optional<CodeSigning::StaticCode> code, QString path) {
            return std::pair{isSignedLikeMe(code, path), bundleVersion(path)};
        },
        ownCode, bundle);
    const auto checked = co_await checking;
    if (!self)
        co_return QString();
    if (!checked.first)
        co_return text(UpdateError::Signature);
    if (!checked.second || !UpdateChecker::isNewer(*checked.second, m_currentVersion))
        co_return text(UpdateError::Version);

    m_progress.set(QStringLiteral("Clearnook wird ersetzt …"));
    const QStringList xattrArguments{QStringLiteral("-dr"), QStringLiteral("com.apple.quarantine"), bundle};
    co_await Shell::run(QStringLiteral("/usr/bin/xattr"), xattrArguments, 30);
    if (!self)
        co_return QString();
    if (const int error = exchange(bundle, own, folder + QStringLiteral("/alt.app")); error != 0)
        co_return composed(fileText(error));
    // The old bundle lies where the new one was (or aside): to the Trash, so there is a way back.
    const QString old = QFileInfo::exists(bundle) ? bundle : folder + QStringLiteral("/alt.app");
    // What fails stays aside, logged, and the folder with it.
    const FileManager::Result trashed = TrashMoves(lcUpdate).move(QStringLiteral("/"), old);
    m_oldBundleAside = !trashed && !TrashMoves::isGone(trashed);

    m_progress.set(QStringLiteral("Neustart …"));
    m_showPrompt.set(false);
    if (!m_oldBundleAside)
        removeFolder(folder);
    co_await wait(relaunchDelay);
    if (!self)
        co_return QString();
    relaunchAt(own);
    co_return QString();
}
