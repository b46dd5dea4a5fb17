/*
 * Decides which bundle may stand for an application identifier. Claimants come from Workspace, one
 * identifier at a time or all in one pass, and both ways go through the same selection, which
 * takes the first claimant that passes the proof. The proof reads signatures only for identifiers
 * in Apple's namespace; others pass at once. Nothing is cached, so each look-up examines the
 * bundles again.
 */
#include "AppIdentity.h"

#include "CodeCheck.h"
#include "CodeSigning.h"
#include "Workspace.h"

#include <algorithm>

namespace AppIdentity {

bool isInAppleNamespace(const QString &identifier)
{
    // A team prefix: ten letters or digits and a dot.
    QStringView rest(identifier);
    // More than 11 characters means something must follow the dot. "243LU875E5.com.apple.x" is cut
    // to "com.apple.x", and only one prefix is cut.
    if (rest.size() > 11 && rest.at(10) == u'.'
        && std::all_of(rest.begin(), rest.begin() + 10, [](QChar c) { return c.isDigit() || c.isLetter(); })
        && std::all_of(rest.begin(), rest.begin() + 10, [](QChar c) { return c.unicode() < 128; }))
        rest = rest.mid(11);
    for (const char *apple : {"com.apple", "group.com.apple", "groups.com.apple", "is.workflow", "group.is.workflow"}) {
        const QLatin1String prefix(apple);
        // The name must end or go on with a dot after the prefix: "com.apple.mail" matches,
        // "com.applepie" does not.
        if (rest.compare(prefix, Qt::CaseInsensitive) == 0
            || (rest.startsWith(prefix, Qt::CaseInsensitive) && rest.size() > prefix.size()
                && rest.at(prefix.size()) == u'.'))
            return true;
    }
    return false;
}

bool proves(const QString &path, const QString &identifier)
{
    if (!isInAppleNamespace(identifier))
        return true;
    // Whole: code its seal does not cover would run under Apple's name.
    if (CodeCheck::signer(path).kind != Signer::Kind::Apple)
        return false;
    // Apple's signature of another of its programs does not make this one Mail: the identifier is
    // read from the very signature found Apple's.
    std::optional<CodeSigning::StaticCode> code;
    std::optional<CodeSigning::Requirement> apple;
    CodeSigning::SigningInformation information;
    // The order matters: `code` and `apple` are dereferenced only after the calls that fill them
    // succeeded. The final comparison is case-sensitive although the namespace test is not, so
    // "COM.APPLE.mail" needs a signature with that exact spelling.
    return CodeSigning::createHeldCode(path, code) == CodeSigning::errSecSuccess
           && CodeSigning::createRequirement(QStringLiteral("anchor apple"), apple) == CodeSigning::errSecSuccess
           && CodeSigning::checkValidity(*code, CodeSigning::kSecCSDoNotValidateResources, &*apple)
                  == CodeSigning::errSecSuccess
           && CodeSigning::copySigningInformation(*code, information) == CodeSigning::errSecSuccess
           && information.identifier == identifier;
}

std::optional<QString> chosen(const QString &identifier, const QStringList &claimants,
                              const std::function<bool(const QString &, const QString &)> &proof)
{
    for (const QString &claimant : claimants) {
        if (proof(claimant, identifier))
            return claimant;
    }
    return std::nullopt;
}

std::optional<QString> application(const QString &identifier)
{
    if (identifier.isEmpty())
        return std::nullopt;
    return chosen(identifier, Workspace::urlsForApplication(identifier));
}

QHash<QString, QString> installed()
{
    const QHash<QString, QStringList> claimants = Workspace::installedApplications();
    QHash<QString, QString> found;
    for (auto claim = claimants.cbegin(); claim != claimants.cend(); ++claim) {
        // An identifier without a proven claimant gets no entry, not an empty path.
        if (const auto application = chosen(claim.key(), claim.value()))
            found.insert(claim.key(), *application);
    }
    return found;
}

} // namespace AppIdentity
