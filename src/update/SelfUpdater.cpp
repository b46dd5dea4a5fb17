#include "SelfUpdater.h"

#include "Bundle.h"
#include "Edition.h"
#include "PropertyList.h"

SelfUpdater::SelfUpdater(QObject *parent)
    : SelfUpdater(Bundle::main().value_or(BundleInfo{}).info, Edition::isAppStore, parent)
{}

SelfUpdater::SelfUpdater(const QVariantMap &bundleInfo, bool appStore, QObject *parent)
    : QObject(parent),
      m_repository(PropertyList::string(bundleInfo, QStringLiteral("ClearnookUpdateRepo"))),
      m_currentVersion(PropertyList::string(bundleInfo, QStringLiteral("CFBundleShortVersionString"))
                           .value_or(QStringLiteral("1.0"))),
      m_appStore(appStore)
{}

bool SelfUpdater::isConfigured() const
{
    return !m_appStore && m_repository && m_repository->contains(QLatin1Char('/'));
}

void SelfUpdater::checkFromMenu() { check(true); }

QCoro::Task<> SelfUpdater::check(bool manual)
{
    if (!isConfigured()) {
        if (manual)
            m_message.set(QStringLiteral("Für Clearnook ist noch kein GitHub-Projekt für Updates eingetragen."));
        co_return;
    }
    // The release check itself comes with the update prompt; a configured build has nothing to ask yet.
    co_return;
}
