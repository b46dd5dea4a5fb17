#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The static-code side of macOS's code signing: who signed a program on disk, and whether the
// signature still holds. Status codes and flag values are macOS's own.
//
// In the simulated Mac a signature is a manifest of SHA-256 digests (see CodeSigning::Seal at the
// end and macsim/README.md), signed with Ed25519 under a sample root certificate that stands in
// for Apple's; the trusted roots lie in /System/Library/Keychains/SystemRootCertificates.keychain
// of the tree (Simulation::root()).
namespace CodeSigning {

using Status = std::int32_t;

inline constexpr Status errSecSuccess = 0;
inline constexpr Status errSecCSInvalidFlags = -67070;
inline constexpr Status errSecCSStaticCodeNotFound = -67068;
inline constexpr Status errSecCSUnsigned = -67062;
inline constexpr Status errSecCSSignatureFailed = -67061;
inline constexpr Status errSecCSBadResource = -67054;
inline constexpr Status errSecCSReqInvalid = -67052;
inline constexpr Status errSecCSReqFailed = -67050;
inline constexpr Status errSecCSBadObjectFormat = -67049;
inline constexpr Status errSecCSSignatureInvalid = -67045;
inline constexpr Status errSecCSInfoPlistFailed = -67030;
inline constexpr Status errSecCSBadBundleFormat = -67028;
inline constexpr Status errSecCSUnsealedAppRoot = -67014;
inline constexpr Status errSecCSInvalidSymlink = -67003;
inline constexpr Status errSecCSInvalidTeamIdentifier = -66998;
// A file that cannot be read reports its errno above this base, as macOS does.
inline constexpr Status kPOSIXErrorBase = 100000;

// Validity flags. Others are refused with errSecCSInvalidFlags, so a caller relying on a check
// this stand-in does not make learns it at once.
inline constexpr std::uint32_t kSecCSDefaultFlags = 0;
inline constexpr std::uint32_t kSecCSCheckAllArchitectures = 1; // one architecture here: no effect
inline constexpr std::uint32_t kSecCSDoNotValidateExecutable = 2;
inline constexpr std::uint32_t kSecCSDoNotValidateResources = 4;
inline constexpr std::uint32_t kSecCSStrictValidate = 16;

// Bit of SigningInformation::flags.
inline constexpr std::uint32_t kSecCodeSignatureAdhoc = 0x2;

class Certificate
{
public:
    Certificate() = default;
    explicit Certificate(QByteArray der)
        : m_der(std::move(der))
    {}

    QByteArray der() const { return m_der; }
    // SecCertificateCopySubjectSummary: the subject's common name; absent when it has none or the
    // certificate cannot be read.
    std::optional<QString> subjectSummary() const;

    bool operator==(const Certificate &) const = default;

private:
    QByteArray m_der;
};

// What SecCodeCopySigningInformation gives: only what the signature holds, read without checking
// it (as macOS does). Empty for unsigned code.
struct SigningInformation {
    std::optional<QString> identifier;
    std::optional<std::uint32_t> flags;
    QList<Certificate> certificates; // leaf first
    std::optional<QString> teamIdentifier;
    // kSecCodeInfoEntitlementsDict: the entitlements the signature carries.
    std::optional<QVariantMap> entitlements;
};

// What a bundle holds against its seal, by relative path, as macOS's validation errors name it
// (kSecCSErrorResourceAdded, kSecCSErrorResourceAltered, kSecCSErrorResourceMissing).
struct SealDifferences {
    std::vector<std::string> added;   // present but not sealed (also beside Contents/)
    std::vector<std::string> altered; // code whose content, kind or nested signature changed
    std::vector<std::string> missing; // sealed and gone
    bool empty() const { return added.empty() && altered.empty() && missing.empty(); }
};

class Requirement;

// A program on disk: an application bundle (a folder holding Contents/) or a single file. Like
// the framework's object it remembers what it verified: checkValidity() with the same flags reads
// and hashes the files once, however many requirements are then checked. Copies share that memory;
// a fresh object reads the files afresh.
class StaticCode
{
public:
    QString path() const { return m_path; }
    bool isBundle() const { return m_bundle; }
    // The signature's text as it was when the code was held (createHeldCode); else null.
    std::shared_ptr<const std::string> heldSignature() const { return m_held; }

    struct Verified;

private:
    friend Status createStaticCode(const QString &, std::optional<StaticCode> &);
    friend Status checkValidity(const StaticCode &, std::uint32_t, const Requirement *);
    QString m_path;
    bool m_bundle = false;
    std::shared_ptr<Verified> m_verified;
    // The signature's text as read when the code was held; absent: read from disk when needed.
    std::shared_ptr<const std::string> m_held;
    friend Status createHeldCode(const QString &, std::optional<StaticCode> &);
};

// A parsed requirement of Apple's requirement language. Understood: "anchor apple",
// "anchor apple generic", "identifier \"…\"", "certificate <leaf|root|N>[subject.<CN|OU|O|C|L|ST|UID>]
// = \"…\" | exists", "certificate <slot>[field.<OID>] exists", "certificate <slot> = H\"<SHA-1 of
// its DER, 40 hex>\"", "cdhash H\"<40 hex>\"", joined with and / or / ! and parentheses.
class Requirement
{
public:
    struct Node;

private:
    friend Status createRequirement(const QString &, std::optional<Requirement> &);
    friend Status checkValidity(const StaticCode &, std::uint32_t, const Requirement *);
    friend Status copyRequirementString(const Requirement &, QString &);
    std::shared_ptr<const Node> m_root;
    QString m_text;
};

// SecStaticCodeCreateWithPath: fails only when nothing usable is at the path.
Status createStaticCode(const QString &path, std::optional<StaticCode> &code);

// SecCodeCopySigningInformation. On failure `information` is left empty.
Status copySigningInformation(const StaticCode &code, SigningInformation &information);

// SecStaticCodeCheckValidity: the signature, its certificate chain and team, the digests of the main
// executable and Info.plist, and, unless kSecCSDoNotValidateResources, every sealed file (and no
// file added); then the requirement, when one is given.
Status checkValidity(const StaticCode &code, std::uint32_t flags, const Requirement *requirement = nullptr);

// Whether the bundle is whole, as its seal names what is where: the validity check without
// kSecCSDoNotValidateResources, telling what differs. The signature must hold (as with
// kSecCSDoNotValidateResources); then every entry is compared with the seal: anything not sealed
// or omitted by the resource rules is added, found so without reading it; a sealed entry gone
// (unless optional) is missing; a sealed file whose size differs (found so without reading it) or
// whose digest changed, data as well as code, an entry of another kind, or nested code whose
// signature is no longer the sealed one or is itself not whole is altered; an Info.plist naming
// another main executable than the signature's adds that one. errSecCSBadResource when anything
// differs. A file unchanged since it was last hashed is not read again.
Status checkSealedCode(const StaticCode &code, SealDifferences &differences);

// SecRequirementCreateWithString: errSecCSReqInvalid for text outside the understood forms.
Status createRequirement(const QString &text, std::optional<Requirement> &requirement);

// SecRequirementCopyString: the requirement's text.
Status copyRequirementString(const Requirement &requirement, QString &text);

// The code at `path` with its signature read now and kept, as the kernel keeps a running
// program's: a later change of the signature on disk does not change who this code is.
Status createHeldCode(const QString &path, std::optional<StaticCode> &code);

// SecCodeCopySelf with SecCodeCopyStaticCode: the running program's own code, held at the first
// call (the program makes it at start, before anything can replace its bundle).
Status copySelf(std::optional<StaticCode> &code);

// SecCodeCopyDesignatedRequirement: what any code must satisfy to count as this one, from its
// signature: Apple's programs `identifier "ID" and anchor apple`; a Developer ID
// `identifier "ID" and anchor apple generic and certificate 1[field.1.2.840.113635.100.6.2.6] exists
// and certificate leaf[field.1.2.840.113635.100.6.1.13] exists and certificate leaf[subject.OU] =
// "TEAM"`; any other chain `identifier "ID" and certificate root = H"<SHA-1>"`; ad hoc
// `cdhash H"<cdhash>"`. errSecCSUnsigned for unsigned code.
Status copyDesignatedRequirement(const StaticCode &code, std::optional<Requirement> &requirement);

// The on-disk form, shared with the signing tool macsim-codesign. The program does not use it.
//
// A text of lines ending in "\n":
//   clearnook-code-signature 1
//   identifier <text>
//   flags 0x<8 hex digits>
//   team <text>                      optional
//   executable <relative path>       the main executable, one of the sealed files
//   info <relative path>             bundles: Contents/Info.plist, one of the sealed files
//   entitlements <base64 XML property list>   optional
//   file <sha-256 hex>[:<size>] <relative path>   a regular file (with its size in bytes), in byte
//                                                  order of the paths
//   link <sha-256 hex> <relative path>   a symbolic link: the digest of its target text
//   nested <sha-256 hex> <relative path> nested code (a bundle): the digest of its signed part
// What a bundle seals follows the resource rules (Seal::ruleFor).
//   certificate <base64 DER>         none for ad hoc; leaf first
//   signature <base64 Ed25519>       none for ad hoc
//   end
// The signature covers the lines before the first certificate, signature or end line.
namespace Seal {

inline constexpr const char *header = "clearnook-code-signature 1";
inline constexpr const char *bundleSignature = "Contents/_CodeSignature/CodeSignature";
inline constexpr const char *bundleSignatureFolder = "Contents/_CodeSignature";
inline constexpr std::size_t maximumSize = 16 * 1024 * 1024;

struct Entry {
    bool link = false;
    std::string digest; // 32 bytes
    bool nested = false;
    // A file's size: as sealed (absent in a signature that does not give it) or as found. Not
    // compared: the digest covers it.
    std::optional<std::uint64_t> size;
    bool operator==(const Entry &other) const
    {
        return link == other.link && digest == other.digest && nested == other.nested;
    }
};

// How the resource rules seal a path below a bundle folder, as macOS's default rules do (paths
// from Contents/): Info.plist and the main executable are bound by the signature itself (and
// listed); PkgInfo, .DS_Store anywhere, Resources/*.lproj/locversion.plist and _MASReceipt/ are
// omitted; files in Resources/*.lproj/ (but Base.lproj) are optional: may be missing, sealed when
// there; a bundle in a code location (MacOS/, Frameworks/, SharedFrameworks/, PlugIns/, Plug-ins/,
// XPCServices/, Helpers/, Library/Automator|Spotlight|LoginItems/) is nested code, sealed by its
// own signature; everything else in Contents/ is sealed; nothing may lie beside Contents/.
enum class Rule { Seal, Omit, Optional, NestedLocation, Root };
Rule ruleFor(const std::string &relativePath);

struct Manifest {
    std::string identifier;
    std::uint32_t flags = 0;
    std::optional<std::string> team;
    std::string executable;
    std::optional<std::string> info;
    std::optional<std::string> entitlements; // XML property list
    std::map<std::string, Entry> sealed;     // byte order of the paths
    std::vector<std::string> certificates;   // DER, leaf first
    std::optional<std::string> signature;
};

// A manifest read from its text. `complete` is false when the text is damaged or truncated;
// the fields hold what was read before that point.
struct Parsed {
    Manifest manifest;
    bool complete = false;
    bool hasIdentifier = false;
    bool hasFlags = false;
};

// The path of the signature of a bundle folder or of a single file (".<name>.codesign" beside it).
std::string signaturePath(const std::string &codePath, bool bundle);

// The signed part of the text, and the whole text.
std::string body(const Manifest &manifest);
// The code directory hash: the first 20 bytes of SHA-256 over the signed part.
std::string cdhash(const Manifest &manifest);
// SHA-256 over the signed part: what an outer bundle seals nested code by.
std::string codeDigest(const Manifest &manifest);
std::string render(const Manifest &manifest);
Parsed parse(const std::string &text);

// SHA-256 of a file's bytes, of a link's target text; absent when it cannot be read.
std::optional<std::string> fileDigest(const std::string &path);
std::optional<std::string> linkDigest(const std::string &path);

// What a bundle folder seals under the resource rules, by relative path: its files and links, and
// nested bundles by the digest of their signature. Absent when a folder cannot be listed, something
// else than a file, a link or a folder is found, something lies beside Contents/ or nested code is
// not signed (`problem` names it).
std::optional<std::map<std::string, Entry>> sealBundle(const std::string &bundle, std::string *problem = nullptr);

// What a bundle folder holds as the resource rules see it. Against a `seal`, a file it does not
// hold as a file, and one whose size is not the sealed one, is not read (its digest is empty, or
// is no digest); every other file is hashed, each by its identity at most once while it stays
// unchanged (device, inode, size and change time).
struct Scan {
    std::map<std::string, Entry> entries;
    std::vector<std::string> unsealable;     // beside Contents/, neither file, link nor folder, unreadable
    std::vector<std::string> unsignedNested; // nested code without a signature
};
Scan scanBundle(const std::string &bundle, const std::map<std::string, Entry> *seal = nullptr);
bool isExecutable(const std::string &path);

// The state of everything below a bundle folder as its entries' metadata tells it (name, kind,
// device, inode, size, modification and change time), read without opening a file: any change
// anywhere in the bundle, a file rewritten in place included, gives another state. Empty when it
// cannot be computed.
std::string treeState(const std::string &bundle);

// A relative path that stays inside its folder: no empty, "." or ".." parts, no newline.
bool isSafeRelativePath(const std::string &path);

} // namespace Seal

} // namespace CodeSigning
