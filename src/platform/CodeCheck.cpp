#include "CodeCheck.h"

#include "CodeSigning.h"

#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString Signer::text() const
{
    switch (kind) {
    case Kind::Apple:
        return QStringLiteral("Apple");
    case Kind::Developer:
        return name;
    case Kind::Adhoc:
        return QStringLiteral("Ohne Entwickler-Zertifikat");
    case Kind::Unsigned:
        return QStringLiteral("Nicht signiert");
    case Kind::Invalid:
        return QStringLiteral("Signatur beschädigt");
    case Kind::Missing:
        return QStringLiteral("Programm fehlt");
    case Kind::Unexaminable:
        return QStringLiteral("Nicht prüfbar");
    }
    return {};
}

bool Signer::isTrusted() const { return kind == Kind::Apple || kind == Kind::Developer; }

size_t qHash(const Signer &signer, size_t seed) noexcept
{
    if (signer.kind == Signer::Kind::Developer)
        return qHashMulti(seed, int(signer.kind), signer.name);
    return qHashMulti(seed, int(signer.kind));
}

namespace CodeCheck {

namespace {

// Satisfies the requirement, checked without the sealed resources.
bool satisfies(const CodeSigning::StaticCode &code, const char *requirementText)
{
    std::optional<CodeSigning::Requirement> requirement;
    return CodeSigning::createRequirement(QLatin1String(requirementText), requirement) == CodeSigning::errSecSuccess
           && CodeSigning::checkValidity(code, CodeSigning::kSecCSDoNotValidateResources, &*requirement)
                  == CodeSigning::errSecSuccess;
}

// Whether anything is at the path, as the kernel answers: gone only on its word that a name on the
// way does not exist, which it gives only after searching every folder before it. Anything it
// cannot look at (a folder it may not search, a file it may not read) may well be there.
std::optional<Signer::Kind> lookedAt(const QString &path)
{
    using Kind = Signer::Kind;
    if (!path.startsWith(QLatin1Char('/')))
        return Kind::Unexaminable;
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info {};
    if (::stat(encoded.constData(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Kind::Missing : Kind::Unexaminable;
    // What is there must be readable for its signature to say anything about it.
    if ((S_ISREG(info.st_mode) || S_ISDIR(info.st_mode))
        && ::faccessat(AT_FDCWD, encoded.constData(), R_OK, AT_EACCESS) != 0)
        return Kind::Unexaminable;
    return std::nullopt;
}

} // namespace

Signer signer(const QString &path)
{
    using Kind = Signer::Kind;
    if (path.isEmpty())
        return Kind::Missing;
    if (const std::optional<Kind> absent = lookedAt(path))
        return *absent;

    std::optional<CodeSigning::StaticCode> code;
    if (CodeSigning::createStaticCode(path, code) != CodeSigning::errSecSuccess || !code)
        return Kind::Unsigned;

    // Its status does not matter: whatever the signature holds is looked at.
    CodeSigning::SigningInformation information;
    CodeSigning::copySigningInformation(*code, information);
    if (!information.identifier)
        return Kind::Unsigned;

    const CodeSigning::Status status = CodeSigning::checkValidity(*code, CodeSigning::kSecCSDoNotValidateResources);
    if (status == CodeSigning::errSecCSUnsigned)
        return Kind::Unsigned;
    if (status != CodeSigning::errSecSuccess)
        return Kind::Invalid;

    // A bundle is its signer's only as a whole: code its seal does not cover runs under the
    // bundle's name all the same. Data resources are not read.
    if (code->isBundle()) {
        CodeSigning::SealDifferences differences;
        if (CodeSigning::checkSealedCode(*code, differences) != CodeSigning::errSecSuccess) {
            if (!differences.empty() && differences.added.empty())
                return Kind::Invalid;
            return Kind::Unsigned;
        }
    }

    if (information.flags && (*information.flags & CodeSigning::kSecCodeSignatureAdhoc))
        return Kind::Adhoc;

    if (satisfies(*code, "anchor apple"))
        return Kind::Apple;

    // A valid signature proves only that its certificate signed it: anyone can make a certificate
    // with a vendor's name. A name counts only when the chain ends at a trusted root.
    if (!satisfies(*code, "anchor apple generic"))
        return Kind::Adhoc;

    if (!information.certificates.isEmpty()) {
        if (const auto summary = information.certificates.first().subjectSummary())
            return Signer(Kind::Developer, cleanSignerName(*summary));
    }
    if (information.teamIdentifier)
        return Signer(Kind::Developer, QStringLiteral("Team ") + *information.teamIdentifier);
    return Kind::Adhoc;
}

QString cleanSignerName(const QString &summary)
{
    static const QLatin1String prefixes[] = {QLatin1String("Developer ID Application: "),
                                             QLatin1String("Apple Development: "),
                                             QLatin1String("Apple Distribution: "), QLatin1String("Mac Developer: "),
                                             QLatin1String("3rd Party Mac Developer Application: ")};
    QString name = summary;
    for (const QLatin1String &prefix : prefixes) {
        if (name.startsWith(prefix))
            name.remove(0, prefix.size());
    }
    static thread_local const QRegularExpression teamSuffix(QStringLiteral(" \\([A-Z0-9]{10}\\)$"));
    const QRegularExpressionMatch match = teamSuffix.match(name);
    if (match.hasMatch())
        name.remove(match.capturedStart(), match.capturedLength());
    return name;
}

} // namespace CodeCheck
