#pragma once

#include <QHashFunctions>
#include <QObject>
#include <QString>

// Who signed a program: one of seven classes, a developer with its name. `Unexaminable` is a
// program that may be there but cannot be looked at (a folder on its way or the file itself that
// the user may not read): never taken for one that is gone.
struct Signer {
    Q_GADGET
    Q_PROPERTY(Kind kind MEMBER kind CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(bool isTrusted READ isTrusted CONSTANT)

public:
    enum class Kind { Apple, Developer, Adhoc, Unsigned, Invalid, Missing, Unexaminable };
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

// The class's position (0 for apple to 6 for unexaminable), then a developer's name.
size_t qHash(const Signer &signer, size_t seed = 0) noexcept;

namespace CodeCheck {

// Who signed the program or bundle at `path`, read from its code signature. A bundle counts only
// as a whole: code its seal does not cover makes it unsigned, sealed code changed or gone invalid
// (data resources are not read). Missing only when the kernel says nothing is there (every folder
// on the way could be searched); a path that is not absolute, a folder or file the user may not
// read, or any other failure to look is unexaminable. Synchronous, any thread, never fails.
Signer signer(const QString &path);

// A certificate's subject summary without its kind prefixes and its trailing team identifier.
QString cleanSignerName(const QString &summary);

} // namespace CodeCheck
