/*
 * Finds the user's region by trying sources in order of preference, each step giving way to the
 * next when it yields no territory. The stored macOS identifier comes first and the LANG variable
 * last. Both parsers strip their own suffixes, then share one split at underscores and one check
 * of the territory's form; nothing is kept between calls.
 */
#include "Locale.h"

#include "PropertyList.h"

#include <QDir>

#include <algorithm>

namespace Locale {

namespace {

// Two letters (made upper case) or three digits; anything else is no territory.
std::optional<QString> territory(const QString &candidate)
{
    // isLetter also accepts letters beyond ASCII, so the bound of 128 leaves only A to Z in either
    // case.
    if (candidate.size() == 2 && candidate.at(0).isLetter() && candidate.at(1).isLetter()
        && candidate.at(0).unicode() < 128 && candidate.at(1).unicode() < 128)
        return candidate.toUpper();
    if (candidate.size() == 3 && std::all_of(candidate.begin(), candidate.end(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        }))
        return candidate;
    return std::nullopt;
}

// The last '_'-separated part after the language ("de_DE", "zh-Hans_CN", "zh_Hans_CN").
std::optional<QString> lastPart(const QString &base)
{
    const QStringList parts = base.split(QLatin1Char('_'));
    // A lone language ("de") or an empty one ("_DE") names no territory.
    if (parts.size() < 2 || parts.first().isEmpty())
        return std::nullopt;
    return territory(parts.last());
}

} // namespace

std::optional<QString> regionOfLocaleIdentifier(const QString &identifier)
{
    const QString trimmed = identifier.trimmed();
    const qsizetype at = trimmed.indexOf(QLatin1Char('@'));
    if (at >= 0) {
        // Keywords "key=value;…": rg names a region override as "<region>zzzz".
        for (const QString &keyword : trimmed.mid(at + 1).split(QLatin1Char(';'))) {
            const QString key = keyword.section(QLatin1Char('='), 0, 0).trimmed().toLower();
            const QString value = keyword.section(QLatin1Char('='), 1).trimmed().toLower();
            // With "rg=dezzzz" the first two of the six characters give "DE", which wins over the
            // territory before the "@"; an unusable value leaves the search going.
            if (key == QLatin1String("rg") && value.size() == 6 && value.endsWith(QLatin1String("zzzz")))
                if (const auto region = territory(value.left(2)))
                    return region;
        }
    }
    // Keywords are cut off first, else "en_US@rg=x" would end in the part "US@rg=x".
    return lastPart(at >= 0 ? trimmed.left(at) : trimmed);
}

std::optional<QString> regionOfPosixLocale(const QString &name)
{
    QString base = name.trimmed();
    base = base.section(QLatin1Char('@'), 0, 0).section(QLatin1Char('.'), 0, 0);
    return lastPart(base);
}

std::optional<QString> region()
{
    const auto preferences =
        PropertyList::readFile(QDir::homePath() + QStringLiteral("/Library/Preferences/.GlobalPreferences.plist"));
    if (preferences.ok()) {
        if (const auto identifier = PropertyList::string(preferences.value, QStringLiteral("AppleLocale")))
            if (const auto region = regionOfLocaleIdentifier(*identifier))
                return region;
    }
    return regionOfPosixLocale(qEnvironmentVariable("LANG"));
}

} // namespace Locale
