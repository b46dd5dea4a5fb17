#include "TesterBadge.h"

#include "Bundle.h"
#include "Defaults.h"
#include "PropertyList.h"

#include <algorithm>

namespace TesterVersion {

namespace {

// Blanks and tabs, not line breaks.
bool isBlank(QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }

bool onlyBlanks(const QString &text) { return std::all_of(text.begin(), text.end(), isBlank); }

} // namespace

std::optional<QString> name(const QVariantMap &bundleInfo, Defaults &defaults)
{
    const QString k = QLatin1String(key);
    if (const auto fromBundle = PropertyList::string(bundleInfo, k); fromBundle && !onlyBlanks(*fromBundle)) {
        defaults.setValue(k, *fromBundle);
        return fromBundle;
    }
    const QVariant stored = defaults.value(k);
    if (stored.typeId() == QMetaType::QString && !stored.toString().isEmpty())
        return stored.toString();
    return std::nullopt;
}

std::optional<QString> name()
{
    const auto bundle = Bundle::main();
    return name(bundle ? bundle->info : QVariantMap(), *Defaults::shared());
}

} // namespace TesterVersion

TesterVersionInfo::TesterVersionInfo(QObject *parent)
    : QObject(parent)
{
    // A name found in the bundle is stored now, so that no later read changes the defaults
    // while a binding evaluates it.
    TesterVersion::name();
    connect(Defaults::shared(), &Defaults::changed, this, [this](const QString &changedKey) {
        if (changedKey == QLatin1String(TesterVersion::key))
            emit nameChanged();
    });
}
