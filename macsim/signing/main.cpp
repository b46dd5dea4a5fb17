// macsim-codesign: signs bundles and single files for the simulated Mac, on the host, for the
// sample-Mac generator and the tests. The signature's form is CodeSigning::Seal (src/macos).

#include "CodeSigning.h"
#include "Hierarchy.h"
#include "PropertyList.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Printed by fail when the status is 2.
const char usage[] =
    "usage: macsim-codesign sign IDENTITY [--identifier ID] [--entitlements PLIST] PATH\n"
    "         IDENTITY: --apple | --developer NAME --team TEAM [--hierarchy NAME]\n"
    "                 | --self-signed NAME [--team TEAM] | --adhoc\n"
    "       macsim-codesign root-certificate [--hierarchy NAME] [--output FILE]\n"
    "       macsim-codesign web-certificate [--hierarchy NAME] [--output FILE] (--authority | DNSNAME)\n"
    "       macsim-codesign verify [--flags N] [--requirement TEXT] PATH\n"
    "       macsim-codesign display PATH\n"
    "       macsim-codesign batch < COMMANDS   (one command a line, arguments separated by tabs)\n";

// Status 2 means the command line was wrong and adds the usage text; 1 means the work itself
// failed. It ends the whole process, also in the middle of a batch.
[[noreturn]] void fail(const std::string &message, int status = 1)
{
    std::fprintf(stderr, "macsim-codesign: %s\n", message.c_str());
    if (status == 2)
        std::fputs(usage, stderr);
    std::exit(status);
}

// Both checks follow symbolic links. A directory without a Contents directory is no bundle, and
// signCommand then refuses it because it is not a regular file either.
bool isBundle(const std::string &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && ::stat((path + "/Contents").c_str(), &info) == 0
           && S_ISDIR(info.st_mode);
}

bool isSingleLine(const std::string &text)
{
    return text.find('\n') == std::string::npos && text.find('\r') == std::string::npos;
}

// Writes a neighbour file and renames it over the target, so a reader sees the old content or the
// complete new one. The neighbour is in the same directory because rename cannot cross file
// systems. After a failure the .partial file stays behind, and the next run truncates it.
void writeAtomically(const std::string &path, const std::string &content)
{
    const std::string temporary = path + ".partial";
    // O_NOFOLLOW makes the open fail if the temporary name is a symbolic link, instead of writing
    // to wherever it points.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        fail("cannot write " + temporary + ": " + std::strerror(errno));
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t wrote = ::write(fd, content.data() + done, content.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            fail("cannot write " + temporary + ": " + std::strerror(errno));
        // A write may take just part of the data, so the loop goes on from the first byte not yet
        // written.
        done += size_t(wrote);
    }
    ::fchmod(fd, 0644);
    // close comes first because it can still report a failed write; the target is replaced only
    // when it succeeds. The mode was set explicitly before, since the umask can narrow the one
    // given to open and a leftover file keeps its old one.
    if (::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0)
        fail("cannot write " + path + ": " + std::strerror(errno));
}

// Signs the whole body in one call, as Ed25519 requires: it has no separate digest, hence the null
// digest type, and no incremental update.
std::string sign(const std::string &body, EVP_PKEY *key)
{
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    size_t length = 0;
    std::string signature;
    // The first EVP_DigestSign has no output buffer and only asks for the signature's length; the
    // second one, below, fills the buffer.
    bool ok =
        context && EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key) == 1
        && EVP_DigestSign(context, nullptr, &length, reinterpret_cast<const unsigned char *>(body.data()), body.size())
               == 1;
    if (ok) {
        signature.resize(length);
        ok = EVP_DigestSign(context, reinterpret_cast<unsigned char *>(signature.data()), &length,
                            reinterpret_cast<const unsigned char *>(body.data()), body.size())
             == 1;
        // The second call sets the length actually used, which may be smaller than the one
        // announced.
        signature.resize(length);
    }
    EVP_MD_CTX_free(context);
    if (!ok)
        fail("signing failed");
    return signature;
}

using Arguments = std::vector<std::string>;

// Reads the options, builds a manifest of digests for a bundle or a single file, adds the identity
// and writes the result to the signature path. The checks on the command line come before anything
// on disk is touched.
int signCommand(const Arguments &args)
{
    const int argc = int(args.size());
    enum class Kind { None, Apple, Developer, SelfSigned, Adhoc } kind = Kind::None;
    std::string name, team, identifier, path, entitlements, hierarchyName = hierarchy::trusted;
    bool hasTeam = false, hasIdentifier = false;
    // Refuses a second identity option, even the same one given twice.
    auto setKind = [&](Kind k) {
        if (kind != Kind::None)
            fail("give one identity", 2);
        kind = k;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string argument = args[size_t(i)];
        // Takes the next argument and moves i past it, so the loop does not see it again. A value
        // may therefore begin with a dash.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                fail(argument + " needs a value", 2);
            return args[size_t(++i)];
        };
        if (argument == "--apple") {
            setKind(Kind::Apple);
        } else if (argument == "--adhoc") {
            setKind(Kind::Adhoc);
        } else if (argument == "--developer") {
            setKind(Kind::Developer);
            name = value();
        } else if (argument == "--self-signed") {
            setKind(Kind::SelfSigned);
            name = value();
        } else if (argument == "--team") {
            team = value();
            hasTeam = true;
        } else if (argument == "--identifier") {
            identifier = value();
            hasIdentifier = true;
        } else if (argument == "--entitlements") {
            entitlements = value();
        } else if (argument == "--hierarchy") {
            hierarchyName = value();
        } else if (!argument.empty() && argument[0] == '-') {
            fail("unknown option " + argument, 2);
        } else if (path.empty()) {
            path = argument;
        } else {
            fail("one path at a time", 2);
        }
    }
    if (kind == Kind::None || path.empty())
        fail("an identity and a path are needed", 2);
    // hasTeam tells a missing --team from an empty one. A developer needs a team that is not
    // empty; a self-signed identity may have an empty one.
    if (kind == Kind::Developer && (!hasTeam || team.empty()))
        fail("--developer needs --team", 2);
    if (hasTeam && kind != Kind::Developer && kind != Kind::SelfSigned)
        fail("--team goes with --developer or --self-signed", 2);
    // Compares the value, not the presence of the option: naming the default hierarchy is accepted
    // with every identity.
    if (hierarchyName != hierarchy::trusted && kind != Kind::Developer)
        fail("--hierarchy goes with --developer", 2);
    // Line feeds separate the parts of the key labels. If they were allowed here, name "a\nb" with
    // team "c" and name "a" with team "b\nc" would get the same key.
    if (!isSingleLine(name) || !isSingleLine(team) || !isSingleLine(identifier)
        || (hasIdentifier && identifier.empty()))
        fail("names, teams and identifiers are single non-empty lines", 2);
    // With "dir/tool/" the file name taken after the last slash would be empty. A lone "/" is
    // kept.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();

    using namespace CodeSigning;
    Seal::Manifest manifest;
    const bool bundle = isBundle(path);
    // Where the signature goes depends on the kind of target, so bundle has to be known first.
    const std::string signaturePath = Seal::signaturePath(path, bundle);
    if (bundle) {
        const auto parsed =
            PropertyList::readFile(QFile::decodeName(path.c_str()) + QStringLiteral("/Contents/Info.plist"));
        const auto executable = PropertyList::string(parsed.value, QStringLiteral("CFBundleExecutable"));
        // A slash is refused because the name is appended to Contents/MacOS/ below and has to
        // stand for an entry directly in that folder.
        if (!parsed.ok() || !executable || executable->isEmpty() || executable->contains(QLatin1Char('/')))
            fail(path + ": Contents/Info.plist names no CFBundleExecutable");
        // An identifier from the command line wins; only without one must Info.plist supply it.
        if (!hasIdentifier) {
            const auto bundleIdentifier = PropertyList::string(parsed.value, QStringLiteral("CFBundleIdentifier"));
            if (!bundleIdentifier || bundleIdentifier->isEmpty())
                fail(path + ": no CFBundleIdentifier; give --identifier");
            identifier = bundleIdentifier->toStdString();
        }
        // A signature made before is replaced, never sealed.
        ::unlink(signaturePath.c_str());
        std::string problem;
        const auto sealed = Seal::sealBundle(path, &problem);
        if (!sealed)
            fail(path + ": " + problem);
        manifest.sealed = *sealed;
        manifest.executable = "Contents/MacOS/" + executable->toStdString();
        manifest.info = "Contents/Info.plist";
        // The program and Info.plist must both be among the sealed entries, and as files: a
        // symbolic link in their place is refused.
        for (const std::string &needed : {manifest.executable, *manifest.info}) {
            const auto entry = manifest.sealed.find(needed);
            if (entry == manifest.sealed.end() || entry->second.link)
                fail(path + ": " + needed + " is not a file");
        }
    } else {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            fail(path + ": neither a bundle nor a file");
        // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the
        // name.
        const std::string fileName = path.substr(path.rfind('/') + 1);
        const auto digest = Seal::fileDigest(path);
        if (!digest || !Seal::isSafeRelativePath(fileName))
            fail(path + ": cannot be read");
        manifest.executable = fileName;
        // A single file becomes a manifest with one entry, its own name, so the steps after this
        // branch serve both kinds.
        manifest.sealed[fileName] = Seal::Entry{false, *digest, false, std::uint64_t(info.st_size)};
        if (!hasIdentifier)
            identifier = fileName;
    }
    manifest.identifier = identifier;
    if (!entitlements.empty()) {
        // Carried as written, once it reads as a dictionary.
        QFile file(QFile::decodeName(entitlements.c_str()));
        if (!file.open(QIODevice::ReadOnly))
            fail(entitlements + ": cannot be read");
        const QByteArray bytes = file.readAll();
        const PropertyList::Parsed parsed = PropertyList::parse(bytes);
        // The type check is needed besides ok(): a property list can also be well formed with an
        // array or a string at the top.
        if (!parsed.ok() || parsed.value.typeId() != QMetaType::QVariantMap)
            fail(entitlements + ": not a property list dictionary");
        manifest.entitlements = bytes.toStdString();
    }

    // Starts without a key. The ad hoc case leaves it so, and the test after the switch then skips
    // certificates and signature.
    hierarchy::Signer signer;
    switch (kind) {
    case Kind::Apple:
        signer = hierarchy::apple();
        break;
    case Kind::Developer:
        signer = hierarchy::developer(name, team, hierarchyName);
        manifest.team = team;
        break;
    case Kind::SelfSigned:
        signer = hierarchy::selfSigned(name, team);
        // An empty team is left unset rather than recorded as an empty string.
        if (hasTeam && !team.empty())
            manifest.team = team;
        break;
    case Kind::Adhoc:
    case Kind::None:
        // Ad hoc: digests only, no identity.
        manifest.flags = kSecCodeSignatureAdhoc;
        break;
    }
    if (signer.key) {
        manifest.certificates = signer.chain;
        // Comes last: every other field of the manifest is filled by now, and a field changed
        // after this would no longer agree with the body that was signed.
        manifest.signature = sign(Seal::body(manifest), signer.key.get());
    }
    // The result is not checked, as the folder may exist from an earlier signature.
    if (bundle)
        ::mkdir((path + '/' + Seal::bundleSignatureFolder).c_str(), 0755);
    writeAtomically(signaturePath, Seal::render(manifest));
    return 0;
}

// Prints the status as a number and returns 0 for success, 1 otherwise. The steps run in order and
// the first status that is not success skips the rest, so it is the one printed.
int verifyCommand(const Arguments &args)
{
    const int argc = int(args.size());
    std::string path, requirementText;
    bool hasRequirement = false;
    std::uint32_t flags = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = args[size_t(i)];
        // An option given last, without its value, does not match here and ends as "not
        // understood" below.
        if ((argument == "--flags" || argument == "--requirement") && i + 1 < argc) {
            const std::string value = args[size_t(++i)];
            if (argument == "--flags") {
                char *end = nullptr;
                // Base 0 takes the notation from the prefix: "16", "0x10" and "020" all give 16.
                flags = std::uint32_t(std::strtoul(value.c_str(), &end, 0));
                // end points at the first character not read, so "12x" is refused. An empty value
                // needs its own test because nothing is left over there either.
                if (value.empty() || *end)
                    fail("--flags takes a number", 2);
            } else {
                requirementText = value;
                hasRequirement = true;
            }
        } else if (path.empty() && !argument.empty() && argument[0] != '-') {
            path = argument;
        } else {
            fail("not understood: " + argument, 2);
        }
    }
    if (path.empty())
        fail("a path is needed", 2);
    std::optional<CodeSigning::Requirement> requirement;
    CodeSigning::Status status = CodeSigning::errSecSuccess;
    if (hasRequirement)
        status = CodeSigning::createRequirement(QString::fromStdString(requirementText), requirement);
    std::optional<CodeSigning::StaticCode> code;
    if (status == CodeSigning::errSecSuccess)
        status = CodeSigning::createStaticCode(QFile::decodeName(path.c_str()), code);
    // code is dereferenced only after createStaticCode reported success. Without --requirement a
    // null pointer is passed.
    if (status == CodeSigning::errSecSuccess)
        status = CodeSigning::checkValidity(*code, flags, requirement ? &*requirement : nullptr);
    std::printf("%d\n", int(status));
    return status == CodeSigning::errSecSuccess ? 0 : 1;
}

int displayCommand(const Arguments &args)
{
    // args[0] is the command itself, so two entries mean exactly one path.
    if (args.size() != 2)
        fail("display takes one path", 2);
    std::optional<CodeSigning::StaticCode> code;
    CodeSigning::Status status = CodeSigning::createStaticCode(QFile::decodeName(args[1].c_str()), code);
    CodeSigning::SigningInformation information;
    if (status == CodeSigning::errSecSuccess)
        status = CodeSigning::copySigningInformation(*code, information);
    // The status is printed even on failure. The lines after it appear only for the fields that
    // were filled in.
    std::printf("status %d\n", int(status));
    if (information.identifier)
        std::printf("identifier %s\n", qPrintable(*information.identifier));
    if (information.flags)
        std::printf("flags 0x%08x\n", *information.flags);
    if (information.teamIdentifier)
        std::printf("team %s\n", qPrintable(*information.teamIdentifier));
    for (const auto &certificate : information.certificates)
        std::printf("certificate %s\n",
                    qPrintable(certificate.subjectSummary().value_or(QStringLiteral("(no summary)"))));
    return status == CodeSigning::errSecSuccess ? 0 : 1;
}

// Writes to standard output unless --output is given. An option without its value falls through to
// the usage error.
int rootCertificateCommand(const Arguments &args)
{
    std::string hierarchyName = hierarchy::trusted, output;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--hierarchy" && i + 1 < args.size())
            hierarchyName = args[++i];
        else if (args[i] == "--output" && i + 1 < args.size())
            output = args[++i];
        else
            fail("root-certificate takes --hierarchy NAME and --output FILE", 2);
    }
    const std::string pem = hierarchy::rootPem(hierarchyName);
    if (output.empty())
        std::fputs(pem.c_str(), stdout);
    else
        writeAtomically(output, pem);
    return 0;
}

// The sample web's authority, or a server's certificate chain and key, as PEM.
int webCertificateCommand(const Arguments &args)
{
    std::string hierarchyName = hierarchy::trusted, output, name;
    bool authority = false;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--hierarchy" && i + 1 < args.size())
            hierarchyName = args[++i];
        else if (args[i] == "--output" && i + 1 < args.size())
            output = args[++i];
        else if (args[i] == "--authority")
            authority = true;
        else if (name.empty() && !args[i].empty() && args[i][0] != '-' && isSingleLine(args[i]))
            name = args[i];
        else
            fail("web-certificate takes --hierarchy NAME, --output FILE and --authority or one DNS name", 2);
    }
    // True when both or neither are given: with --authority and a name it compares true with true,
    // with neither false with false. Exactly one passes.
    if (authority == !name.empty())
        fail("web-certificate takes --authority or one DNS name", 2);
    const std::string pem =
        authority ? hierarchy::webAuthorityPem(hierarchyName) : hierarchy::webServerPem(name, hierarchyName);
    if (output.empty())
        std::fputs(pem.c_str(), stdout);
    else
        writeAtomically(output, pem);
    return 0;
}

// Declared ahead because batchCommand and run call each other.
int run(const Arguments &args);

// One command per line of standard input, its arguments separated by tabs: one process signs a
// whole sample Mac. Stops at the first failure.
int batchCommand(const Arguments &args)
{
    if (args.size() != 1)
        fail("batch reads its commands from standard input", 2);
    std::string line;
    int number = 0;
    // c is an int so that EOF stays distinct from a byte of 0xff.
    for (int c; (c = std::getchar()) != EOF;) {
        if (c != '\n') {
            line += char(c);
            continue;
        }
        ++number;
        Arguments command;
        size_t start = 0;
        // "sign\t--adhoc\tx" gives three arguments. Using <= keeps an empty last argument after a
        // trailing tab and gives an empty line one empty argument, which run refuses as no
        // command. So front() below is always valid.
        while (start <= line.size()) {
            const size_t end = std::min(line.find('\t', start), line.size());
            command.push_back(line.substr(start, end - start));
            start = end + 1;
        }
        line.clear();
        // An inner batch would read the rest of the same standard input.
        if (command.front() == "batch")
            fail("line " + std::to_string(number) + ": no batch inside a batch", 2);
        // Only a status returned by the command arrives here, as from verify or display. A command
        // that calls fail ends the process itself, without the line number.
        if (const int status = run(command); status != 0) {
            std::fprintf(stderr, "macsim-codesign: batch line %d failed\n", number);
            return status;
        }
    }
    // Input that stops in the middle of a line is refused rather than run as a shortened command.
    // The lines before it have already been carried out.
    if (!line.empty())
        fail("batch: the last line has no line end", 2);
    return 0;
}

// The command name stays in args[0], which is why the commands read their own arguments from index
// 1.
int run(const Arguments &args)
{
    const std::string command = args.empty() ? "" : args.front();
    if (command == "sign")
        return signCommand(args);
    if (command == "verify")
        return verifyCommand(args);
    if (command == "display")
        return displayCommand(args);
    if (command == "root-certificate")
        return rootCertificateCommand(args);
    if (command == "web-certificate")
        return webCertificateCommand(args);
    if (command == "batch")
        return batchCommand(args);
    // fail does not return, so no value is needed after it.
    fail(command.empty() ? "no command" : "unknown command " + command, 2);
}

} // namespace

// Drops the program name, so the first argument is the command, just as in a batch line.
int main(int argc, char **argv) { return run(Arguments(argv + 1, argv + argc)); }
