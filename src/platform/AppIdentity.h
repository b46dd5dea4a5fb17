#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Which installed application an identifier stands for. Anyone may write an identifier into a
// bundle's Info.plist: an application found by it counts as that application only when its
// signature proves the maker the identifier names. Each look-up reads signatures and may be slow:
// never on the main thread.
namespace AppIdentity {

// Apple's namespace, in any case: com.apple(.…), group.com.apple.…, groups.com.apple.…, Shortcuts'
// is.workflow.… and group.is.workflow.…, each also behind a ten-character team prefix
// ("243LU875E5.groups.com.apple.podcasts").
bool isInAppleNamespace(const QString &identifier);

// Whether the bundle at `path` is the application `identifier` names. In Apple's namespace: a
// bundle that is Apple's as a whole (CodeCheck::signer), its signature made for that very
// identifier; whatever is sealed in it (its executable, its tools) is then Apple's. Outside it
// the identifier names no maker a signature could prove: every bundle claiming it passes.
bool proves(const QString &path, const QString &identifier);

// Of the bundles claiming `identifier`, in the system's order of preference, the first that
// proves it; none when no claimant does, as when the application is not installed.
std::optional<QString> chosen(const QString &identifier, const QStringList &claimants,
                              const std::function<bool(const QString &, const QString &)> &proof = proves);

// The application the identifier names, as installed now.
std::optional<QString> application(const QString &identifier);

// Every installed application by bundle identifier, read in one pass: what application()
// answers for each identifier.
QHash<QString, QString> installed();

} // namespace AppIdentity
