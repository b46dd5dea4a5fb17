#pragma once

#include "PropertyList.h"
#include "TestFiles.h"
#include "TestTime.h"

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// Application bundles in a tree that a test makes on the host and points MACSIM_ROOT at, signed
// by the signing tool as the case asks. The including target defines MACSIM_CODESIGN.
namespace SignedApps {

// Who signed a bundle of a case: Apple, another team under the trusted root claiming the same
// identifier, or nobody.
enum class Signed { Apple, OtherTeam, Not };

// Runs the signing tool; its error text when it fails, else empty.
inline QString codesign(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral(MACSIM_CODESIGN), arguments);
    if (!tool.waitForFinished(TestTime::scaled(60000)))
        return QStringLiteral("the signing tool did not end");
    return tool.exitCode() == 0 ? QString() : QString::fromUtf8(tool.readAllStandardError());
}

// Writes the trusted roots into the tree; its error text, else empty.
inline QString trustSampleRoot(const QString &tree)
{
    const QString keychains = tree + QStringLiteral("/System/Library/Keychains");
    if (!QDir().mkpath(keychains))
        return QStringLiteral("no folder ") + keychains;
    return codesign({QStringLiteral("root-certificate"), QStringLiteral("--output"),
                     keychains + QStringLiteral("/SystemRootCertificates.keychain")});
}

// A bundle at `bundle` claiming `identifier`, with a program and `extra` files of code (relative
// paths from Contents/), signed as asked; its error text, else empty.
inline QString app(const QString &bundle, const QString &identifier, Signed signer, const QStringList &extra = {})
{
    const QString contents = bundle + QStringLiteral("/Contents/");
    if (!QDir().mkpath(contents)
        || !PropertyList::writeFile(contents + QStringLiteral("Info.plist"),
                                    QVariantMap{{QStringLiteral("CFBundleExecutable"), QStringLiteral("App")},
                                                {QStringLiteral("CFBundleIdentifier"), identifier}},
                                    PropertyList::Format::Xml))
        return QStringLiteral("no Info.plist");
    QStringList programs = extra;
    programs.prepend(QStringLiteral("MacOS/App"));
    for (const QString &program : programs) {
        const QString path = contents + program;
        if (!TestFiles::writeFile(path, "#!/bin/sh\nexit 0\n")
            || !QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner))
            return QStringLiteral("no program ") + program;
    }
    switch (signer) {
    case Signed::Apple:
        return codesign({QStringLiteral("sign"), QStringLiteral("--apple"), bundle});
    case Signed::OtherTeam:
        return codesign({QStringLiteral("sign"), QStringLiteral("--developer"), QStringLiteral("Lookalike Tools"),
                         QStringLiteral("--team"), QStringLiteral("LK8T00LS42"), bundle});
    case Signed::Not:
        break;
    }
    return {};
}

} // namespace SignedApps
