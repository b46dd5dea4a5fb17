// The update check of MacSystemService: macOS's updates and the installed applications'.

#include "MacSystemService.h"

#include "SystemLog.h"
#include "Workspace.h"

#include <QCollator>
#include <QCoroFuture>
#include <QLocale>
#include <QUrl>
#include <QtConcurrent>

#include <algorithm>
#include <vector>

// Like the checks, the memory figures and the processes, every assignment is announced: an equal
// list of updates is still a new answer of the check.
void MacSystemService::setSystemUpdates(QList<SystemUpdate> updates)
{
    m_systemUpdates.setItems(std::move(updates));
    emit systemUpdatesChanged();
}

void MacSystemService::setAppUpdates(QList<AppUpdate> updates)
{
    if (m_appUpdates.setItems(std::move(updates)))
        emit appUpdatesChanged();
}

QCoro::Task<> MacSystemService::checkUpdates()
{
    const Operation::Run systemRun = m_systemUpdateCheck.start();
    // Started before the applications are listed, awaited after their results are out.
    QCoro::Task<std::pair<QList<SystemUpdate>, bool>> macos = systemUpdateCheck();
    const bool published = co_await checkAppUpdates();
    if (published)
        m_hasCheckedUpdates.set(true);
    const auto [updates, ok] = co_await macos;
    if (systemRun.stopped())
        co_return;
    setSystemUpdates(updates);
    m_systemUpdateCheckFailed.set(!ok);
}

QCoro::Task<bool> MacSystemService::checkAppUpdates()
{
    const Operation::Run run = m_appUpdateCheck.start();
    setAppUpdates({});
    auto listing = QtConcurrent::run(installedApps);
    const QList<UpdateChecker::InstalledApp> apps = co_await listing;
    if (run.stopped())
        co_return false;

    // Every check is in flight at once; an App Store application is asked there only.
    std::vector<QCoro::Task<UpdateChecker::Answer>> checks;
    for (const UpdateChecker::InstalledApp &app : apps) {
        if (app.fromAppStore)
            checks.push_back(UpdateChecker::checkAppStore(app));
        else if (app.feedURL)
            checks.push_back(UpdateChecker::checkFeed(app));
    }
    QList<AppUpdate> found;
    int answered = 0;
    for (QCoro::Task<UpdateChecker::Answer> &check : checks) {
        const UpdateChecker::Answer answer = co_await check;
        answered += answer.answered ? 1 : 0;
        if (answer.update)
            found.append(*answer.update);
    }
    if (run.stopped())
        co_return false;

    QCollator collator{QLocale(QLocale::German)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(found.begin(), found.end(),
                     [&](const AppUpdate &a, const AppUpdate &b) { return collator.compare(a.name, b.name) < 0; });
    // Only the applications whose answer could be read count as checked: offline is not "up to date".
    m_checkedAppCount.set(answered);
    setAppUpdates(std::move(found));
    co_return true;
}

void MacSystemService::open(const AppUpdate &update)
{
    if (update.isAppStore() && update.source.trackID >= 1) {
        const QUrl url(QStringLiteral("macappstore://apps.apple.com/app/id%1").arg(update.source.trackID),
                       QUrl::StrictMode);
        if (url.isValid())
            Workspace::openUrl(url);
        return;
    }
    // Opening reads the bundle's Info.plist: never on the main thread.
    (void)QtConcurrent::run([bundle = update.appURL] { Workspace::openApplication(bundle); });
}

void MacSystemService::startUpdateCheck() { m_appUpdateCheck.launch(checkUpdates()); }

void MacSystemService::openUpdate(const QVariant &update)
{
    if (update.canConvert<AppUpdate>())
        open(update.value<AppUpdate>());
}

void MacSystemService::openAppStoreUpdates()
{
    const QUrl url(QStringLiteral("macappstore://showUpdatesPage"), QUrl::StrictMode);
    if (url.isValid())
        Workspace::openUrl(url);
}
