#pragma once

#include "FileManager.h"

#include "BackgroundRecords.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// One protection check of macOS. Its identity is `title`; it has no equality of its own, so a list
// of them is announced at every assignment.
struct SecurityCheck {
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString id MEMBER title)
    Q_PROPERTY(QString detail MEMBER detail)
    Q_PROPERTY(bool isOK MEMBER isOK)
    Q_PROPERTY(bool isKnown MEMBER isKnown)
    Q_PROPERTY(QString symbol MEMBER symbol)

public:
    QString title;
    QString detail;
    bool isOK = false;
    QString symbol;
    // False when the state could not be read (the tool did not start, hung or crashed): such a
    // check is neither on nor off, and the score leaves it out.
    bool isKnown = true;
};

// How many of the protection checks pass, of how many could be read, and how many could not.
struct SecurityScore {
    Q_GADGET
    Q_PROPERTY(int ok MEMBER ok)
    Q_PROPERTY(int total MEMBER total)
    Q_PROPERTY(int unknown MEMBER unknown)

public:
    int ok = 0;
    int total = 0;
    int unknown = 0;
    bool operator==(const SecurityScore &) const = default;
};

// One finding of the security review: a launch item's property list or an application bundle.
// Its identity and equality are `url` alone; SameFinding compares every field.
struct Finding {
    Q_GADGET
    Q_PROPERTY(QString url MEMBER url)
    Q_PROPERTY(QString id MEMBER url)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QStringList reasons MEMBER reasons)
    Q_PROPERTY(Level level MEMBER level)
    Q_PROPERTY(int levelValue READ levelValue)
    Q_PROPERTY(bool isApp READ isApp)
    Q_PROPERTY(bool canTrash READ canTrash)

public:
    enum class Level { Info = 0, Warning = 1, Danger = 2 };
    Q_ENUM(Level)

    // What the finding points to: a launch item of a scope with its label, or an application.
    struct Kind {
        bool isApp = false;
        LaunchItem::Scope scope = LaunchItem::Scope::User;
        QString label;

        static Kind app() { return {true, LaunchItem::Scope::User, {}}; }
        static Kind launchItem(LaunchItem::Scope scope, QString label) { return {false, scope, std::move(label)}; }
        bool operator==(const Kind &) const = default;
    };

    QString url; // absolute path
    QString name;
    QStringList reasons;
    Level level = Level::Info;
    Kind kind;
    // What the review saw of the item, checked again when it is moved; no part of equality.
    FileManager::Identity seen{};

    int levelValue() const { return int(level); }
    bool isApp() const { return kind.isApp; }
    // A launch item of the user's own; an application that the user may move out of its folder.
    bool canTrash() const;

    // The level of raw value 0, 1 or 2; none for any other number.
    static std::optional<Level> levelFromRawValue(int value);

    bool operator==(const Finding &other) const { return url == other.url; }
};

// Whether two findings show the same thing: every field.
struct SameFinding {
    bool operator()(const Finding &a, const Finding &b) const
    {
        return a.url == b.url && a.name == b.name && a.reasons == b.reasons && a.level == b.level && a.kind == b.kind;
    }
};

Q_DECLARE_METATYPE(SecurityCheck)
Q_DECLARE_METATYPE(SecurityScore)
Q_DECLARE_METATYPE(Finding)
