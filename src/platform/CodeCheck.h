#pragma once

#include <QHashFunctions>
#include <QObject>
#include <QString>

// Who signed a program: one of six classes, a developer with its name.
struct Signer {
    Q_GADGET
    Q_PROPERTY(Kind kind MEMBER kind CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(bool isTrusted READ isTrusted CONSTANT)

public:
    enum class Kind { Apple, Developer, Adhoc, Unsigned, Invalid, Missing };
    Q_ENUM(Kind)

    Kind kind = Kind::Unsigned;
    QString name; // the developer's; empty for the other classes

    Signer() = default;
    Signer(Kind kind, QString name = {})
        : kind(kind),
          name(kind == Kind::Developer ? std::move(name) : QString())
    {}

    // The German label: the developer's name itself, or the class's text.
    QString text() const;
    // Apple and developers.
    bool isTrusted() const;

    friend bool operator==(const Signer &a, const Signer &b)
    {
        return a.kind == b.kind && (a.kind != Kind::Developer || a.name == b.name);
    }
};

// The class's position (0 for apple to 5 for missing), then a developer's name.
size_t qHash(const Signer &signer, size_t seed = 0) noexcept;

namespace CodeCheck {

// Who signed the program or bundle at `path`, read from its code signature. A bundle counts only
// as a whole: code its seal does not cover makes it unsigned, sealed code changed or gone invalid
// (data resources are not read). Synchronous, any thread, never fails.
Signer signer(const QString &path);

// A certificate's subject summary without its kind prefixes and its trailing team identifier.
QString cleanSignerName(const QString &summary);

} // namespace CodeCheck
