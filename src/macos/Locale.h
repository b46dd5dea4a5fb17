#pragma once

#include <QString>

#include <optional>

// The user's locale, as macOS keeps it.
namespace Locale {

// The user's region (ISO 3166 code such as "DE", or a UN M.49 area such as "419"): the territory
// of AppleLocale in ~/Library/Preferences/.GlobalPreferences.plist ("de_DE" → "DE"; a region
// override "en_US@rg=dezzzz" → "DE"). Without one there, the territory of LANG
// ("de_AT.UTF-8" → "AT"). None when neither names a territory ("C.UTF-8", "de").
std::optional<QString> region();

// The territory of a macOS locale identifier ("de_DE", "zh-Hans_CN", "en_US@rg=gbzzzz").
std::optional<QString> regionOfLocaleIdentifier(const QString &identifier);
// The territory of a POSIX locale name ("de_DE.UTF-8", "sr_RS@latin").
std::optional<QString> regionOfPosixLocale(const QString &name);

} // namespace Locale
