#pragma once

#include "CodeCheck.h"
#include "FileManager.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// One launchd property list of a launch-agent or launch-daemon folder. Its identity is `plist`;
// equality compares every field but `seen`.
struct LaunchItem {
    Q_GADGET
    Q_PROPERTY(QString plist MEMBER plist)
    Q_PROPERTY(QString id MEMBER plist)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(Scope scope MEMBER scope)
    Q_PROPERTY(QString scopeText READ scopeText)
    Q_PROPERTY(QVariant program READ programValue)
    Q_PROPERTY(bool isScript MEMBER isScript)
    Q_PROPERTY(bool runsAtLogin MEMBER runsAtLogin)
    Q_PROPERTY(bool keepAlive MEMBER keepAlive)
    Q_PROPERTY(bool disabled MEMBER disabled)
    Q_PROPERTY(Signer signer MEMBER signer)
    Q_PROPERTY(int signerKind READ signerKind)
    Q_PROPERTY(QString signerText READ signerText)
    Q_PROPERTY(QString ownerName MEMBER ownerName)
    Q_PROPERTY(bool isRemovable READ isRemovable)
    Q_PROPERTY(bool isReadable MEMBER isReadable)

public:
    // Which folder the property list lies in; the German label is its raw value.
    enum class Scope { User, AllUsers, Daemon };
    Q_ENUM(Scope)

    QString plist; // absolute path
    QString label;
    Scope scope = Scope::User;
    std::optional<QString> program; // the program's path, or the script's when an interpreter runs one
    bool isScript = false;
    bool runsAtLogin = false;
    bool keepAlive = false;
    bool disabled = false;
    Signer signer{Signer::Kind::Missing};
    QString ownerName;
    // False when the file could not be read as a property list (a FIFO, a device, too large,
    // malformed): launchd may still run what it holds, so it is listed with its file name as the
    // label.
    bool isReadable = true;
    // Not read because it is far larger than any job's list.
    bool isTooLarge = false;
    // Not read because the reading's budget (bytes or files) was spent before it.
    bool isPastBudget = false;
    // The job's whole command, when what runs is told by its arguments or input rather than by a
    // file the review can name (inline code, a system program told what to run); else empty.
    QString command;
    // The names of the job's environment variables that make a program load code from elsewhere.
    QStringList codeVariables;
    // What the scan saw of the property list; the removal moves nothing else. No part of equality.
    FileManager::Identity seen;

    bool isRemovable() const { return scope == Scope::User; }
    QString scopeText() const { return rawValue(scope); }
    QVariant programValue() const { return program ? QVariant(*program) : QVariant(); }
    // The signature's class (Signer::Kind as a number) and its German label, for QML.
    int signerKind() const { return int(signer.kind); }
    QString signerText() const { return isReadable ? signer.text() : QStringLiteral("Datei nicht lesbar"); }

    // "Nur für dich", "Für alle Benutzer", "Systemdienst".
    static QString rawValue(Scope scope);
    // The scope whose raw value is `text` exactly.
    static std::optional<Scope> scopeFromRawValue(const QString &text);

    bool operator==(const LaunchItem &other) const
    {
        return plist == other.plist && label == other.label && scope == other.scope && program == other.program
               && isScript == other.isScript && runsAtLogin == other.runsAtLogin && keepAlive == other.keepAlive
               && disabled == other.disabled && signer == other.signer && ownerName == other.ownerName
               && isReadable == other.isReadable && isTooLarge == other.isTooLarge && isPastBudget == other.isPastBudget
               && command == other.command && codeVariables == other.codeVariables;
    }
};

// One running application without a Dock icon. Its identity is `pid`; equality compares every
// field. `startTicks` tells the process apart from a later one that gets the same pid.
struct HiddenApp {
    Q_GADGET
    Q_PROPERTY(int pid MEMBER pid)
    Q_PROPERTY(int id MEMBER pid)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QVariant bundleURL READ bundleValue)
    Q_PROPERTY(bool isMenuBar MEMBER isMenuBar)
    Q_PROPERTY(QVariant parentApp READ parentValue)
    Q_PROPERTY(double startTicks READ startTicksValue)

public:
    qint32 pid = 0;
    QString name;
    std::optional<QString> bundleURL; // absolute path of the bundle
    bool isMenuBar = false;
    std::optional<QString> parentApp;
    quint64 startTicks = 0;

    QVariant bundleValue() const { return bundleURL ? QVariant(*bundleURL) : QVariant(); }
    QVariant parentValue() const { return parentApp ? QVariant(*parentApp) : QVariant(); }
    double startTicksValue() const { return double(startTicks); }

    bool operator==(const HiddenApp &) const = default;
};

Q_DECLARE_METATYPE(LaunchItem)
Q_DECLARE_METATYPE(HiddenApp)
