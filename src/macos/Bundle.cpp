/*
 * Finds application bundles by path and answers questions about them from their Info.plist. at()
 * checks the folder and loads the dictionary once into a BundleInfo, and the accessors then read
 * that copy. containing() goes the other way, from an executable up to its bundle, and main()
 * joins the two for the running program.
 */
#include "Bundle.h"

#include <QFileInfo>

std::optional<QString> BundleInfo::identifier() const { return string(QStringLiteral("CFBundleIdentifier")); }

std::optional<QString> BundleInfo::string(const QString &key) const { return PropertyList::string(info, key); }

QString BundleInfo::executablePath() const
{
    const auto name = string(QStringLiteral("CFBundleExecutable"));
    // A name with a slash could point outside Contents/MacOS, so it gives an empty path, as a
    // missing name does.
    if (!name || name->isEmpty() || name->contains(QLatin1Char('/')))
        return {};
    return path + QStringLiteral("/Contents/MacOS/") + *name;
}

QString BundleInfo::displayName() const
{
    for (const char *key : {"CFBundleDisplayName", "CFBundleName"}) {
        if (const auto name = string(QLatin1String(key)); name && !name->isEmpty())
            return *name;
    }
    QString name = QFileInfo(path).fileName();
    if (name.endsWith(QLatin1String(".app")))
        name.chop(4);
    return name;
}

namespace Bundle {

PropertyList::Parsed readInfo(const QString &bundlePath)
{
    return PropertyList::readFile(bundlePath + QStringLiteral("/Contents/Info.plist"), infoPlistLimit,
                                  UntrustedFile::Links::Refuse);
}

std::optional<BundleInfo> at(const QString &path)
{
    QString clean = path;
    while (clean.size() > 1 && clean.endsWith(QLatin1Char('/')))
        clean.chop(1);
    if (!clean.endsWith(QLatin1String(".app")) || !QFileInfo(clean).isDir())
        return std::nullopt;
    BundleInfo bundle{clean, {}};
    const auto parsed = readInfo(clean);
    // A property list that does not read or is not a dictionary leaves `info` empty; the bundle is
    // still returned.
    if (parsed.ok() && parsed.value.typeId() == QMetaType::QVariantMap)
        bundle.info = parsed.value.toMap();
    return bundle;
}

QString containing(const QString &executablePath)
{
    // From /A/X.app/Contents/MacOS/X the steps up give MacOS, then Contents, then /A/X.app.
    const QFileInfo executable(executablePath);
    const QFileInfo macos(executable.path());
    const QFileInfo contents(macos.path());
    if (macos.fileName() != QLatin1String("MacOS") || contents.fileName() != QLatin1String("Contents"))
        return {};
    const QString bundle = contents.path();
    return bundle.endsWith(QLatin1String(".app")) ? bundle : QString();
}

std::optional<BundleInfo> main()
{
    const QString bundle = containing(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
    if (bundle.isEmpty())
        return std::nullopt;
    return at(bundle);
}

} // namespace Bundle
