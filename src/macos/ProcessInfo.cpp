/*
 * Builds the system version text from two keys of the version property list found under the
 * simulation root.
 */
#include "ProcessInfo.h"

#include "PropertyList.h"
#include "Simulation.h"

namespace ProcessInfo {

QString operatingSystemVersionString()
{
    const PropertyList::Parsed parsed =
        PropertyList::readFile(Simulation::root() + QStringLiteral("/System/Library/CoreServices/SystemVersion.plist"));
    const auto version = PropertyList::string(parsed.value, QStringLiteral("ProductVersion"));
    if (!version)
        return {};
    const auto build = PropertyList::string(parsed.value, QStringLiteral("ProductBuildVersion"));
    // A missing build number is no failure: the text then ends after the version, as in "Version
    // 14.4.1".
    return QStringLiteral("Version ") + *version + (build ? QStringLiteral(" (Build %1)").arg(*build) : QString());
}

} // namespace ProcessInfo
