/*
 * Signs small sample bundles and files with an external tool, changes them on disk, and checks
 * which status the CodeSigning functions report. The signature is a text manifest of lines such as
 * "file", "nested", "certificate" and "signature", so tests edit single lines to break one
 * property at a time. Most tests share a path: make a bundle in the test's own folder, sign it,
 * change it, then ask for validity with different flags or a requirement. Root certificates lie in
 * a keychain shared by the whole suite, so a test that replaces them has to put them back.
 */
#include "CodeSigning.h"
#include "PropertyList.h"
#include "TestFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cctype>
#include <functional>
#include <memory>

#include <sys/stat.h>

using namespace CodeSigning;

namespace {

const QString tool = QStringLiteral(MACSIM_CODESIGN);

// Each identity is a piece of the tool's command line, placed between "sign" and the path by
// sign().
const QStringList apple{"--apple"};
const QStringList adhoc{"--adhoc"};
const QStringList skyline{"--developer", "Skyline Software GmbH", "--team", "AB12CD34EF"};
// Same team, another certificate: another key.
const QStringList impostor{"--developer", "Impostor", "--team", "AB12CD34EF"};
// Names exactly like Skyline's, under a root with the same name that nobody trusts.
const QStringList forged{"--developer", "Skyline Software GmbH", "--team", "AB12CD34EF", "--hierarchy", "forged"};
// A single certificate that signs itself. It has the common name and the marker field of a
// developer leaf but no issuer above it, so a requirement about certificate 1 fails on it.
const QStringList lookalike{"--self-signed", "Developer ID Application: Google LLC (EQHXZ8M8AV)", "--team",
                            "EQHXZ8M8AV"};

// The four parts work together: a forged chain carries the same fields and team but fails the
// anchor, while code signed by Apple passes the anchor but lacks the developer team.
const char notarized[] = "anchor apple generic and identifier \"com.example.Sample\" and "
                         "certificate 1[field.1.2.840.113635.100.6.2.6] exists and "
                         "certificate leaf[field.1.2.840.113635.100.6.1.13] exists and "
                         "certificate leaf[subject.OU] = \"AB12CD34EF\"";

// Uses EXPECT rather than ASSERT because a fatal check may not be used in a function that returns
// a value. A failed run is recorded and the test goes on with whatever output there was.
QByteArray runTool(const QStringList &arguments)
{
    QProcess process;
    process.start(tool, arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// Callers pass paths in folders they have not made, such as Contents/Resources/en.lproj, and rely
// on TestFiles::writeFile to create them.
void write(const QString &path, const QByteArray &content)
{
    ASSERT_TRUE(TestFiles::writeFile(path, content)) << path.toStdString();
}

QByteArray read(const QString &path)
{
    EXPECT_TRUE(QFileInfo(path).isReadable()) << path.toStdString();
    return TestFiles::readFile(path);
}

// Splitting "a\nb\n" gives "a", "b" and an empty last piece, which is dropped. In a text without a
// final newline, the unfinished last line would be dropped instead.
QByteArrayList lines(const QByteArray &text)
{
    QByteArrayList all = text.split('\n');
    all.removeLast();
    return all;
}

// The inverse of lines(): the newline after the last line is put back, so an edited manifest
// differs from the old one only where the test changed it.
QByteArray joined(const QByteArrayList &all) { return all.join('\n') + '\n'; }

// Keeps the order of the text, which callers rely on for certificates: index 0 is the leaf and the
// last one is the root. The prefixes end in a blank so that a longer word does not match.
QByteArrayList linesStarting(const QByteArray &text, const QByteArray &prefix)
{
    QByteArrayList found;
    for (const QByteArray &line : lines(text)) {
        if (line.startsWith(prefix))
            found << line;
    }
    return found;
}

QString signatureOf(const QString &bundle) { return bundle + "/Contents/_CodeSignature/CodeSignature"; }

// The manifest line that seals `path`.
QByteArray sealOf(const QByteArray &text, const QByteArray &path)
{
    // A seal reads "file <digest> <path>". The blank before the path is part of the match, so
    // "Contents/MacOS/Sample" does not match a longer path that merely ends the same way.
    for (const QByteArray &line : linesStarting(text, "file ")) {
        if (line.endsWith(' ' + path))
            return line;
    }
    ADD_FAILURE() << "no seal of " << path.toStdString();
    return {};
}

// Gives each test its own folder for bundles and one simulated system root per suite. Helpers make
// bundles, sign them and wrap the calls under test so that a check fits on one line.
class CodeSigningTest : public ::testing::Test
{
protected:
    // Runs once for each suite, and the derived fixtures count as suites of their own, so each of
    // them gets a new root folder and keychain, with MACSIM_ROOT pointing to it.
    static void SetUpTestSuite()
    {
        s_root = std::make_unique<QTemporaryDir>();
        if (!s_root->isValid())
            qFatal("no temporary folder");
        runTool({"root-certificate", "--output", keychain()});
        qputenv("MACSIM_ROOT", s_root->path().toUtf8());
    }
    static void TearDownTestSuite() { s_root.reset(); }
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    static QString keychain()
    {
        // The folder is made on each call, so callers can write the keychain at the returned path
        // without preparing anything.
        QDir().mkpath(s_root->path() + "/System/Library/Keychains");
        return s_root->path() + "/System/Library/Keychains/SystemRootCertificates.keychain";
    }

    // Sample.app: Info.plist, an executable, resources, a link inside the bundle.
    QString makeBundle(const QString &name = QStringLiteral("Sample"))
    {
        // Only the folder takes the given name; the executable and the identifier stay the same,
        // so bundles of different names have equal content. A second call with the same name
        // rewrites these files but removes nothing, so a signature or an added file from before
        // would remain.
        const QString bundle = m_dir.path() + '/' + name + ".app";
        QDir().mkpath(bundle + "/Contents/MacOS");
        PropertyList::writeFile(
            bundle + "/Contents/Info.plist",
            QVariantMap{{"CFBundleExecutable", "Sample"}, {"CFBundleIdentifier", "com.example.Sample"}},
            PropertyList::Format::Xml);
        // The literal is split because a hex escape takes as many hex digits as follow: in one
        // piece, the E of ELF would become part of the escape.
        write(bundle + "/Contents/MacOS/Sample", "\x7f"
                                                 "ELF sample program\n");
        write(bundle + "/Contents/Resources/en.lproj/Localizable.strings", "\"Open\" = \"Open\";\n");
        write(bundle + "/Contents/Resources/Icon.icns", QByteArray(3000, 'i'));
        // The target is relative to the folder of the link, so the link stays inside the bundle
        // wherever the bundle is put.
        QFile::link("en.lproj", bundle + "/Contents/Resources/Current");
        return bundle;
    }

    QString makeTool(const QString &name = QStringLiteral("synctool"))
    {
        const QString path = m_dir.path() + "/bin/" + name;
        write(path, "#!/bin/sh\necho sync\n");
        return path;
    }

    static void sign(const QString &path, const QStringList &identity)
    {
        runTool(QStringList{"sign"} + identity + QStringList{path});
    }

    // Goes through three steps and returns the first failure: finding the code, parsing the
    // requirement, checking. A null requirement text means no requirement, while an empty one is
    // parsed and refused.
    static Status validity(const QString &path, std::uint32_t flags, const QString &requirementText = {})
    {
        std::optional<StaticCode> code;
        if (const Status status = createStaticCode(path, code); status != errSecSuccess)
            return status;
        std::optional<Requirement> requirement;
        if (!requirementText.isNull()) {
            if (const Status status = createRequirement(requirementText, requirement); status != errSecSuccess)
                return status;
        }
        return checkValidity(*code, flags, requirement ? &*requirement : nullptr);
    }

    // The information is returned even when the status is an error, because a damaged signature
    // can still give some of its fields.
    static SigningInformation information(const QString &path, Status *status = nullptr)
    {
        std::optional<StaticCode> code;
        SigningInformation info;
        Status result = createStaticCode(path, code);
        if (result == errSecSuccess)
            result = copySigningInformation(*code, info);
        if (status)
            *status = result;
        return info;
    }

    // Held by pointer so that the folder is created and deleted with the suite rather than with
    // the program.
    static inline std::unique_ptr<QTemporaryDir> s_root;
    QTemporaryDir m_dir;
};

constexpr std::uint32_t skipResources = kSecCSDoNotValidateResources;
// The values are 1 | 16 = 17, the third column of ValidityCase.
constexpr std::uint32_t strict = kSecCSCheckAllArchitectures | kSecCSStrictValidate;

// One row of the table: how to sign the bundle, what to do to it afterwards, and the status
// expected for each of the three sets of flags. An empty change leaves the bundle as signed.
struct ValidityCase {
    const char *name;
    QStringList identity;
    // Changes the signed bundle (and may sign other copies in `scratch` to borrow from).
    std::function<void(const QString &bundle, const QString &scratch)> change;
    Status skippingResources; // flags 4
    Status byDefault;         // flags 0
    Status strictly;          // flags 17
};

// Lets GoogleTest print a row by its name instead of its raw bytes. It is found through the type,
// so it has to stay in the namespace of ValidityCase.
void PrintTo(const ValidityCase &c, std::ostream *os) { *os << c.name; }

// Signs a copy of the bundle in scratch with another identity and gives its signature's text.
QByteArray signatureOfCopy(const QString &bundle, const QString &scratch, const QStringList &identity)
{
    // The hash of the identity keeps copies for different signers apart in one scratch folder. cp
    // -a keeps the link inside the bundle a link and preserves permissions, so the copy seals the
    // same content as the original.
    const QString copy = scratch + "/copy-" + QString::number(qHash(identity.join(' '))) + ".app";
    QProcess::execute("cp", {"-a", bundle, copy});
    runTool(QStringList{"sign"} + identity + QStringList{copy});
    return read(copy + "/Contents/_CodeSignature/CodeSignature");
}

QByteArray sha256Hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// The columns follow one pattern. Damage to the executable, Info.plist or the signature shows with
// every set of flags, whereas a changed resource passes when resources are skipped and fails in
// the other two columns.
const ValidityCase validityCases[] = {
    {"apple", apple, {}, errSecSuccess, errSecSuccess, errSecSuccess},
    {"developer", skyline, {}, errSecSuccess, errSecSuccess, errSecSuccess},
    {"adhoc", adhoc, {}, errSecSuccess, errSecSuccess, errSecSuccess},
    {"self-signed", lookalike, {}, errSecSuccess, errSecSuccess, errSecSuccess},
    {"chain to an unknown root", forged, {}, errSecSuccess, errSecSuccess, errSecSuccess},
    {"added empty folder", skyline, [](const QString &b, const QString &) { QDir().mkpath(b + "/Contents/Empty"); },
     errSecSuccess, errSecSuccess, errSecSuccess},

    {"altered executable", skyline,
     [](const QString &b, const QString &) {
         write(b + "/Contents/MacOS/Sample", "\x7f"
                                             "ELF another program\n");
     },
     errSecCSSignatureFailed, errSecCSSignatureFailed, errSecCSSignatureFailed},
    {"altered executable, ad hoc", adhoc,
     [](const QString &b, const QString &) { write(b + "/Contents/MacOS/Sample", "patched"); }, errSecCSSignatureFailed,
     errSecCSSignatureFailed, errSecCSSignatureFailed},
    {"executable removed", skyline,
     [](const QString &b, const QString &) { QFile::remove(b + "/Contents/MacOS/Sample"); }, errSecCSSignatureFailed,
     errSecCSSignatureFailed, errSecCSSignatureFailed},
    {"altered Info.plist", skyline,
     [](const QString &b, const QString &) {
         // Info.plist has a status of its own and is checked even when resources are skipped,
         // unlike the files under Resources.
         PropertyList::writeFile(
             b + "/Contents/Info.plist",
             QVariantMap{{"CFBundleExecutable", "Sample"}, {"CFBundleIdentifier", "com.example.Other"}},
             PropertyList::Format::Xml);
     },
     errSecCSInfoPlistFailed, errSecCSInfoPlistFailed, errSecCSInfoPlistFailed},

    {"altered resource", skyline,
     [](const QString &b, const QString &) {
         write(b + "/Contents/Resources/en.lproj/Localizable.strings", "\"Open\" = \"Zu\";\n");
     },
     errSecSuccess, errSecCSBadResource, errSecCSBadResource},
    {"removed resource", skyline,
     [](const QString &b, const QString &) { QFile::remove(b + "/Contents/Resources/Icon.icns"); }, errSecSuccess,
     errSecCSBadResource, errSecCSBadResource},
    {"added file", skyline, [](const QString &b, const QString &) { write(b + "/Contents/Resources/extra.txt", "x"); },
     errSecSuccess, errSecCSBadResource, errSecCSBadResource},
    {"added file outside Contents", adhoc, [](const QString &b, const QString &) { write(b + "/Icon\r", ""); },
     errSecSuccess, errSecCSUnsealedAppRoot, errSecCSUnsealedAppRoot},
    // What the resource rules leave out or let go.
    {"omitted files added", skyline,
     [](const QString &b, const QString &) {
         // None of these four is sealed, so adding them must not count as a change: a type file, a
         // folder's display settings, a localization version and a store receipt.
         write(b + "/Contents/PkgInfo", "APPL????");
         write(b + "/Contents/Resources/.DS_Store", "x");
         write(b + "/Contents/Resources/en.lproj/locversion.plist", "<plist/>");
         write(b + "/Contents/_MASReceipt/receipt", "receipt");
     },
     errSecSuccess, errSecSuccess, errSecSuccess},
    {"optional localization removed", skyline,
     [](const QString &b, const QString &) { QFile::remove(b + "/Contents/Resources/en.lproj/Localizable.strings"); },
     errSecSuccess, errSecSuccess, errSecSuccess},
    {"localization added", skyline,
     [](const QString &b, const QString &) { write(b + "/Contents/Resources/de.lproj/Localizable.strings", "x"); },
     errSecSuccess, errSecCSBadResource, errSecCSBadResource},
    {"program added beside the main one", apple,
     [](const QString &b, const QString &) { write(b + "/Contents/MacOS/Other", "#!/bin/sh\n"); }, errSecSuccess,
     errSecCSBadResource, errSecCSBadResource},
    {"link pointed elsewhere", skyline,
     [](const QString &b, const QString &) {
         // The old link goes first, because QFile::link does not replace an existing name.
         QFile::remove(b + "/Contents/Resources/Current");
         QFile::link("..", b + "/Contents/Resources/Current");
     },
     errSecSuccess, errSecCSBadResource, errSecCSBadResource},
    {"file in place of a link", skyline,
     [](const QString &b, const QString &) {
         // Without the removal, the write would follow the link to the folder behind it. The new
         // file contains the old target's text, so what differs is the kind of entry.
         QFile::remove(b + "/Contents/Resources/Current");
         write(b + "/Contents/Resources/Current", "en.lproj");
     },
     errSecSuccess, errSecCSBadResource, errSecCSBadResource},

    {"signature removed", skyline, [](const QString &b, const QString &) { QFile::remove(signatureOf(b)); },
     errSecCSUnsigned, errSecCSUnsigned, errSecCSUnsigned},
    {"signature truncated", skyline,
     [](const QString &b, const QString &) {
         const QByteArray text = read(signatureOf(b));
         write(signatureOf(b), text.left(text.size() / 2));
     },
     errSecCSSignatureInvalid, errSecCSSignatureInvalid, errSecCSSignatureInvalid},
    {"signature cut after a whole line", skyline,
     [](const QString &b, const QString &) {
         // The remaining lines are all whole, so the missing "end" line is the one sign that the
         // text was cut. Without that marker a shortened manifest could pass for a complete one.
         QByteArrayList all = lines(read(signatureOf(b)));
         all.removeLast(); // "end"
         write(signatureOf(b), joined(all));
     },
     errSecCSSignatureInvalid, errSecCSSignatureInvalid, errSecCSSignatureInvalid},
    {"signature is garbage", skyline,
     [](const QString &b, const QString &) {
         // The length is given because the data starts with a NUL, at which a plain C string would
         // end. 13 bytes repeated 50 times make 650.
         write(signatureOf(b), QByteArray("\x00\xff garbage \x01\n", 13).repeated(50));
     },
     errSecCSSignatureInvalid, errSecCSSignatureInvalid, errSecCSSignatureInvalid},
    {"signature is empty", skyline, [](const QString &b, const QString &) { write(signatureOf(b), {}); },
     errSecCSSignatureInvalid, errSecCSSignatureInvalid, errSecCSSignatureInvalid},
    {"signature lines dropped, not ad hoc", skyline,
     [](const QString &b, const QString &) {
         QByteArrayList all = lines(read(signatureOf(b)));
         // What is left still has flags that do not say ad hoc, so a manifest without certificates
         // and signature must be refused rather than taken for ad hoc code.
         all.removeIf(
             [](const QByteArray &line) { return line.startsWith("certificate ") || line.startsWith("signature "); });
         write(signatureOf(b), joined(all));
     },
     errSecCSSignatureInvalid, errSecCSSignatureInvalid, errSecCSSignatureInvalid},

    {"digest rewritten to match an altered executable", skyline,
     [](const QString &b, const QString &) {
         const QByteArray program = "\x7f"
                                    "ELF another program\n";
         write(b + "/Contents/MacOS/Sample", program);
         QByteArray text = read(signatureOf(b));
         const QByteArray old = sealOf(text, "Contents/MacOS/Sample");
         // Now the digest matches the altered program, but the signer's signature covers the
         // manifest text, so changing this line breaks the signature instead.
         text.replace(old, "file " + sha256Hex(program) + " Contents/MacOS/Sample");
         write(signatureOf(b), text);
     },
     errSecCSSignatureFailed, errSecCSSignatureFailed, errSecCSSignatureFailed},
    {"signature by another key", skyline,
     [](const QString &b, const QString &scratch) {
         // The impostor's signature over the very same manifest, beside Skyline's certificates.
         const QByteArray theirs = signatureOfCopy(b, scratch, impostor);
         QByteArray text = read(signatureOf(b));
         // Both manifests seal the same content, so the borrowed signature is well formed and over
         // the right bytes. It fails because the leaf certificate holds another key.
         text.replace(linesStarting(text, "signature ").first(), linesStarting(theirs, "signature ").first());
         write(signatureOf(b), text);
     },
     errSecCSSignatureFailed, errSecCSSignatureFailed, errSecCSSignatureFailed},
    {"forged leaf under the trusted authority's certificates", forged,
     [](const QString &b, const QString &scratch) {
         // The leaf's signature holds, but the trusted Developer ID authority never signed the leaf.
         const QByteArrayList trusted = linesStarting(signatureOfCopy(b, scratch, skyline), "certificate ");
         QByteArray text = read(signatureOf(b));
         const QByteArrayList own = linesStarting(text, "certificate ");
         // Index 0, the forged leaf, stays; the authority at 1 and the root at 2 are exchanged for
         // the genuine ones. The issuer names match, so checking names alone would accept this
         // chain.
         text.replace(own[1], trusted[1]);
         text.replace(own[2], trusted[2]);
         write(signatureOf(b), text);
     },
     errSecCSSignatureFailed, errSecCSSignatureFailed, errSecCSSignatureFailed},
    {"self-signed certificate renamed after it was made", lookalike,
     [](const QString &b, const QString &) {
         // Same key, so the manifest's signature still holds; the certificate's own does not.
         QByteArray text = read(signatureOf(b));
         const QByteArray line = linesStarting(text, "certificate ").first();
         // "certificate " has 12 characters, so the Base64 text starts at index 12.
         QByteArray der = QByteArray::fromBase64(line.mid(12));
         ASSERT_TRUE(der.contains("Google LLC"));
         // Old and new name are both ten bytes long, so the length fields inside the DER data stay
         // right and the certificate still parses; the change shows up only in its own signature.
         der.replace("Google LLC", "Gaagle LLC");
         text.replace(line, "certificate " + der.toBase64());
         write(signatureOf(b), text);
     },
     errSecCSSignatureFailed, errSecCSSignatureFailed, errSecCSSignatureFailed},
    {"certificate is not one", skyline,
     [](const QString &b, const QString &) {
         QByteArray text = read(signatureOf(b));
         // The Base64 is valid but what it holds is no certificate, so the manifest counts as
         // malformed (invalid) and not as wrongly signed (failed).
         text.replace(linesStarting(text, "certificate ")[1],
                      "certificate " + QByteArray("not a certificate").toBase64());
         write(signatureOf(b), text);
     },
     errSecCSSignatureInvalid, errSecCSSignatureInvalid, errSecCSSignatureInvalid},
    {"sealed path leaving the bundle", adhoc,
     [](const QString &b, const QString &) {
         QByteArrayList all = lines(read(signatureOf(b)));
         // Placed before the first "file" line, where such a line may stand. The bundle is ad hoc,
         // with no signature over the manifest to fail, so the path itself has to be the reason
         // for the refusal.
         all.insert(all.indexOf(linesStarting(joined(all), "file ").first()), "file " + sha256Hex("x") + " ../outside");
         write(signatureOf(b), joined(all));
     },
     errSecCSSignatureInvalid, errSecCSSignatureInvalid, errSecCSSignatureInvalid},
    {"re-sealed ad hoc: nothing proves otherwise", adhoc,
     [](const QString &b, const QString &) {
         const QByteArray program = "patched";
         write(b + "/Contents/MacOS/Sample", program);
         QByteArray text = read(signatureOf(b));
         const QByteArray old = sealOf(text, "Contents/MacOS/Sample");
         // The same edit as for the developer's bundle above, but ad hoc code has no signature
         // over its manifest, so a consistent rewrite is valid again.
         text.replace(old, "file " + sha256Hex(program) + " Contents/MacOS/Sample");
         write(signatureOf(b), text);
     },
     errSecSuccess, errSecSuccess, errSecSuccess},
};

// Joins the shared fixture with one row of validityCases per test.
class Validity : public CodeSigningTest, public ::testing::WithParamInterface<ValidityCase>
{};

TEST_P(Validity, ofASignedBundleAfterAChange)
{
    const ValidityCase &c = GetParam();
    const QString bundle = makeBundle();
    sign(bundle, c.identity);
    // The bundle must pass the strictest check before the change; otherwise a failure afterwards
    // would say nothing about the change.
    ASSERT_EQ(validity(bundle, strict), errSecSuccess);
    if (c.change) {
        // Lives for the length of the change only, so copies signed there are gone before the
        // checks run.
        QTemporaryDir scratch;
        ASSERT_TRUE(scratch.isValid());
        c.change(bundle, scratch.path());
    }
    EXPECT_EQ(validity(bundle, skipResources), c.skippingResources);
    EXPECT_EQ(validity(bundle, kSecCSDefaultFlags), c.byDefault);
    EXPECT_EQ(validity(bundle, strict), c.strictly);
}

// GoogleTest accepts letters, digits and underscores in these names, so everything else is
// replaced: "altered executable, ad hoc" becomes "altered_executable__ad_hoc". Two rows whose
// names differ only in punctuation would collide.
INSTANTIATE_TEST_SUITE_P(Cases, Validity, ::testing::ValuesIn(validityCases), [](const auto &info) {
    std::string name = info.param.name;
    for (char &c : name) {
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // can have.
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
});

// Every sealed file counts, whatever its kind: an editor's, a shell's or a toolkit's code kept as
// data (.el, .elc, .vim, Script-Fu's .init and .scm, .qml, .jsx, Electron's package.json) runs as
// surely as a library, and a resource rewritten leaves the bundle no longer its signer's either.
TEST_F(CodeSigningTest, everySealedFileRewrittenIsAltered)
{
    // The identity is a reference to one of the lists at the top, which live as long as the
    // program, so no row copies it.
    const struct {
        const char *path;
        const char *content;
        const QStringList &identity;
    } cases[] = {
        {"Contents/Resources/site-lisp/default.el", "(setq inhibit-startup-screen t)\n", skyline},
        {"Contents/Resources/site-lisp/default.elc", ";ELC\x1b\x01\x02 (defalias 'x)\n", skyline},
        {"Contents/Resources/vim/plugin/sample.vim", "set nocompatible\n", skyline},
        {"Contents/Resources/scripts/script-fu.init", "(define (script-fu-x) 1)\n", skyline},
        {"Contents/Resources/scripts/Script-Fu/sample.scm", "(define (sample) 1)\n", skyline},
        {"Contents/Resources/qml/Main.qml", "import QtQuick\nItem {}\n", skyline},
        {"Contents/Resources/qml/Main.qml", "import QtQuick\nItem {}\n", apple},
        {"Contents/Resources/scripts/panel.jsx", "alert('panel');\n", skyline},
        {"Contents/Resources/app/package.json", "{\"main\": \"main.js\"}\n", skyline},
        {"Contents/Resources/en.lproj/Localizable.strings", "\"Open\" = \"Open\";\n", skyline},
        {"Contents/Resources/Icon.icns", "icon", skyline},
    };
    for (const auto &c : cases) {
        // A change of the same size can be found only by comparing digests, while a longer file
        // already differs in size; both have to end as altered.
        for (const bool sameSize : {true, false}) {
            const QString bundle = makeBundle();
            const QString file = bundle + '/' + c.path;
            write(file, c.content);
            sign(bundle, c.identity);
            ASSERT_EQ(validity(bundle, kSecCSDefaultFlags), errSecSuccess) << c.path;
            QByteArray changed = c.content;
            // Guarantees a different first byte: "(setq" becomes "xsetq", and a file that began
            // with x would get y.
            changed[0] = changed[0] == 'x' ? 'y' : 'x';
            write(file, sameSize ? changed : changed + "// more\n");
            std::optional<StaticCode> code;
            ASSERT_EQ(createStaticCode(bundle, code), errSecSuccess);
            SealDifferences differences;
            // Besides the status, this call sorts the differences into altered, added and missing.
            // The path has to appear once, relative to the bundle, and the other two lists must
            // stay empty.
            EXPECT_EQ(checkSealedCode(*code, differences), errSecCSBadResource) << c.path;
            EXPECT_EQ(differences.altered, std::vector<std::string>{c.path}) << c.path;
            EXPECT_TRUE(differences.added.empty() && differences.missing.empty()) << c.path;
            EXPECT_EQ(validity(bundle, kSecCSDefaultFlags), errSecCSBadResource) << c.path;
            // Skipping resources passes in each case, so the change is seen by the resource check
            // and not by the signature.
            EXPECT_EQ(validity(bundle, skipResources), errSecSuccess) << c.path;
            // The next round makes a bundle of the same name, and makeBundle would leave this
            // round's extra file and signature in it.
            QDir(bundle).removeRecursively();
        }
    }
}

// What this process has read so far, in bytes (rchar of /proc/self/io).
qint64 bytesRead()
{
    // rchar counts the bytes handed over by read calls, cached ones included, so a check that read
    // the file would show here even if the disk was not touched.
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        // The prefix "rchar: " has 7 characters, so the number starts at index 7. If the file or
        // the line is missing, the result is -1, which the test rejects before measuring.
        if (line.startsWith("rchar: "))
            return line.mid(7).trimmed().toLongLong();
    }
    return -1;
}

// A file added to a signed bundle, and a sealed file whose size is not the sealed one, are found
// without reading them: a sparse file of 16 GiB (it takes no disk) costs the check nothing.
TEST_F(CodeSigningTest, anAddedOrResizedFileIsFoundWithoutReadingIt)
{
    // 16 * 2^30 = 17179869184 bytes. The conversion comes before the shift because the result does
    // not fit a 32-bit int.
    constexpr qint64 sparse = qint64(16) << 30;
    const auto makeSparse = [](const QString &path) {
        QFile file(path);
        // ReadWrite creates a missing file but keeps an existing one: the icon retains its 3000
        // sealed bytes and grows, and the new length is a hole without disk blocks.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(sparse));
        // Executable: a program, which no check may skip.
        ASSERT_TRUE(file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup));
    };
    const struct {
        const char *what;
        const char *path;
        bool added;
    } cases[] = {
        {"a file added", "Contents/Resources/large.bin", true},
        {"a sealed file grown", "Contents/Resources/Icon.icns", false},
    };
    for (const auto &c : cases) {
        const QString bundle = makeBundle();
        sign(bundle, skyline);
        makeSparse(bundle + '/' + c.path);
        ASSERT_GE(bytesRead(), 0);
        // Taken right before the checks, so making and signing the bundle do not count.
        const qint64 before = bytesRead();
        std::optional<StaticCode> code;
        ASSERT_EQ(createStaticCode(bundle, code), errSecSuccess);
        SealDifferences differences;
        EXPECT_EQ(checkSealedCode(*code, differences), errSecCSBadResource) << c.what;
        EXPECT_EQ(c.added ? differences.added : differences.altered, std::vector<std::string>{c.path}) << c.what;
        EXPECT_EQ(validity(bundle, kSecCSDefaultFlags), errSecCSBadResource) << c.what;
        // The limit is 16 MiB, 1/1024 of the sparse file. It leaves room for what the two checks
        // above do read, such as the manifest and the small sample files.
        EXPECT_LT(bytesRead() - before, qint64(16) << 20) << c.what;
        QDir(bundle).removeRecursively();
    }
}

TEST_F(CodeSigningTest, aLinkLeavingTheBundleFailsOnlyTheStrictCheck)
{
    const QString bundle = makeBundle();
    // Four steps up from Contents/Resources: Contents, Sample.app, the test's folder, and the
    // folder above it. Made before signing, so the link is sealed as it stands and the default
    // check finds nothing changed.
    QFile::link("../../../../etc/hostname", bundle + "/Contents/Resources/hostname");
    sign(bundle, skyline);
    EXPECT_EQ(validity(bundle, skipResources), errSecSuccess);
    EXPECT_EQ(validity(bundle, kSecCSDefaultFlags), errSecSuccess);
    EXPECT_EQ(validity(bundle, strict), errSecCSInvalidSymlink);
}

// Covers code inside code: a helper application with its own signature, sealed by the bundle
// around it.
TEST_F(CodeSigningTest, aNestedBundleIsSealedByTheOuterOne)
{
    const QString outer = makeBundle();
    const QString inner = outer + "/Contents/Library/LoginItems/Helper.app";
    QDir().mkpath(inner + "/Contents/MacOS");
    PropertyList::writeFile(inner + "/Contents/Info.plist",
                            QVariantMap{{"CFBundleExecutable", "Helper"}, {"CFBundleIdentifier", "com.example.Helper"}},
                            PropertyList::Format::Binary);
    write(inner + "/Contents/MacOS/Helper", "helper");
    // The inner bundle is signed first, since the outer seal refers to its signature; signing in
    // the other order would change the helper after it was sealed.
    sign(inner, skyline);
    sign(outer, skyline);
    EXPECT_EQ(validity(inner, strict), errSecSuccess);
    EXPECT_EQ(validity(outer, strict), errSecSuccess);
    // Sealed as nested code, by its signature, not file by file.
    const QByteArray seal = read(signatureOf(outer));
    EXPECT_EQ(linesStarting(seal, "nested ").size(), 1);
    EXPECT_TRUE(linesStarting(seal, "nested ").value(0).endsWith(" Contents/Library/LoginItems/Helper.app"));
    EXPECT_FALSE(seal.contains("Helper.app/Contents/"));

    // The helper's program changed under its unchanged signature: the outer bundle fails with it.
    const QByteArray program = read(inner + "/Contents/MacOS/Helper");
    write(inner + "/Contents/MacOS/Helper", "patched");
    // Skipping resources also skips nested code, so the patched helper goes unnoticed here and is
    // found by the default check.
    EXPECT_EQ(validity(outer, skipResources), errSecSuccess);
    EXPECT_EQ(validity(outer, kSecCSDefaultFlags), errSecCSBadResource);
    write(inner + "/Contents/MacOS/Helper", program);
    // Putting the old program back makes the outer bundle valid again, so the failure came from
    // the content alone.
    EXPECT_EQ(validity(outer, kSecCSDefaultFlags), errSecSuccess);

    // Signing the helper again (ad hoc) changes a file the outer bundle sealed.
    sign(inner, adhoc);
    EXPECT_EQ(validity(inner, strict), errSecSuccess);
    EXPECT_EQ(validity(outer, skipResources), errSecSuccess);
    // The helper is valid in itself, but its signature is no longer the one that was sealed, and
    // that alone fails the outer bundle.
    EXPECT_EQ(validity(outer, strict), errSecCSBadResource);
}

TEST_F(CodeSigningTest, aSingleFileCarriesItsSignatureBesideItself)
{
    const QString program = makeTool();
    EXPECT_EQ(validity(program, skipResources), errSecCSUnsigned);
    sign(program, skyline);
    const QString signature = m_dir.path() + "/bin/.synctool.codesign";
    ASSERT_TRUE(QFile::exists(signature));
    EXPECT_EQ(validity(program, strict), errSecSuccess);
    EXPECT_EQ(information(program).identifier, QStringLiteral("synctool"));

    // Renamed with its signature: still the same code, as on a Mac.
    ASSERT_TRUE(QFile::rename(program, m_dir.path() + "/bin/sync"));
    // Both names have to change together, because the signature is looked up by the current name
    // of the file. The identifier inside remains the one given at signing.
    ASSERT_TRUE(QFile::rename(signature, m_dir.path() + "/bin/.sync.codesign"));
    EXPECT_EQ(validity(m_dir.path() + "/bin/sync", strict), errSecSuccess);

    write(m_dir.path() + "/bin/sync", "#!/bin/sh\nrm -rf ~\n");
    EXPECT_EQ(validity(m_dir.path() + "/bin/sync", skipResources), errSecCSSignatureFailed);

    // Another file's signature beside it.
    const QString other = makeTool(QStringLiteral("other"));
    sign(other, adhoc);
    // QFile::copy does not overwrite, so the old signature has to go before the other file's is
    // put in its place.
    QFile::remove(m_dir.path() + "/bin/.sync.codesign");
    QFile::copy(m_dir.path() + "/bin/.other.codesign", m_dir.path() + "/bin/.sync.codesign");
    EXPECT_EQ(validity(m_dir.path() + "/bin/sync", skipResources), errSecCSSignatureFailed);
}

TEST_F(CodeSigningTest, staticCodeNeedsSomethingUsable)
{
    // Both bundle rows use the same folder, since makeBundle returns the same path; they differ in
    // the trailing slash alone.
    struct {
        const char *name;
        QString path;
        Status status;
    } cases[] = {
        {"nothing there", m_dir.path() + "/None.app", errSecCSStaticCodeNotFound},
        {"empty path", QString(), errSecCSStaticCodeNotFound},
        {"a folder that is no bundle", m_dir.path(), errSecCSBadBundleFormat},
        {"a bundle", makeBundle(), errSecSuccess},
        {"a bundle, trailing slash", makeBundle() + '/', errSecSuccess},
        {"a file", makeTool(), errSecSuccess},
    };
    // A named pipe exists but is neither a regular file nor a folder, which has a status of its
    // own. It is made before the loop and checked after it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(m_dir.path() + "/fifo").constData(), 0600), 0);
    for (const auto &c : cases) {
        std::optional<StaticCode> code;
        EXPECT_EQ(createStaticCode(c.path, code), c.status) << c.name;
        // The code object has to be set exactly when the status is success, so callers may test
        // either one.
        EXPECT_EQ(code.has_value(), c.status == errSecSuccess) << c.name;
    }
    std::optional<StaticCode> code;
    EXPECT_EQ(createStaticCode(m_dir.path() + "/fifo", code), errSecCSBadObjectFormat);
    // An unsigned bundle has a code object, and no signature.
    EXPECT_EQ(validity(makeBundle(), skipResources), errSecCSUnsigned);
    // The bundle is unsigned as well, so this status shows that unsupported flags are refused
    // before the signature is looked for.
    EXPECT_EQ(validity(makeBundle(), 8), errSecCSInvalidFlags);
}

TEST_F(CodeSigningTest, signingInformationHoldsWhatTheSignatureHolds)
{
    auto summaries = [](const SigningInformation &info) {
        QStringList out;
        for (const Certificate &certificate : info.certificates)
            out << certificate.subjectSummary().value_or("(none)");
        return out;
    };
    const QString developer = makeBundle("Developer");
    sign(developer, skyline);
    // Starts at a value that is not success, so the check below cannot pass unless the call has
    // stored its result.
    Status status = -1;
    SigningInformation info = information(developer, &status);
    EXPECT_EQ(status, errSecSuccess);
    EXPECT_EQ(info.identifier, QStringLiteral("com.example.Sample"));
    // Zero is a value here: signed code without special flags has flags 0, while unsigned code has
    // none at all.
    EXPECT_EQ(info.flags, 0u);
    EXPECT_EQ(info.teamIdentifier, QStringLiteral("AB12CD34EF"));
    // Certificates are listed from the leaf to the root, and the summary of each is its common
    // name.
    EXPECT_EQ(summaries(info), (QStringList{"Developer ID Application: Skyline Software GmbH (AB12CD34EF)",
                                            "Developer ID Certification Authority", "Apple Root CA"}));

    const QString appleBundle = makeBundle("Apple");
    sign(appleBundle, apple);
    info = information(appleBundle);
    EXPECT_EQ(summaries(info),
              (QStringList{"Software Signing", "Apple Code Signing Certification Authority", "Apple Root CA"}));
    EXPECT_FALSE(info.teamIdentifier);

    const QString adhocBundle = makeBundle("Adhoc");
    sign(adhocBundle, adhoc);
    info = information(adhocBundle);
    EXPECT_EQ(info.identifier, QStringLiteral("com.example.Sample"));
    EXPECT_EQ(info.flags, kSecCodeSignatureAdhoc);
    EXPECT_TRUE(info.certificates.isEmpty());
    EXPECT_FALSE(info.teamIdentifier);

    // A leaf without a common name has no summary.
    const QString teamOnly = makeBundle("TeamOnly");
    // An empty developer name makes a leaf that has a team but no common name.
    sign(teamOnly, {"--developer", "", "--team", "AB12CD34EF"});
    info = information(teamOnly);
    // Fatal if it fails, because first() below needs a list that is not empty.
    ASSERT_EQ(info.certificates.size(), 3);
    EXPECT_EQ(info.certificates.first().subjectSummary(), std::nullopt);
    EXPECT_EQ(info.teamIdentifier, QStringLiteral("AB12CD34EF"));
    EXPECT_EQ(Certificate(QByteArray("junk")).subjectSummary(), std::nullopt);

    info = information(makeBundle("Unsigned"), &status);
    // For this call a missing signature is no error, unlike in a validity check: the status is
    // success and the fields stay empty.
    EXPECT_EQ(status, errSecSuccess);
    EXPECT_FALSE(info.identifier);
    EXPECT_FALSE(info.flags);

    // A truncated signature still names its code; garbage names nothing.
    const QByteArray text = read(signatureOf(developer));
    // Cuts 40 bytes into the first certificate line, that is 12 of prefix and 28 of Base64. The
    // lines before it, with identifier and flags, are whole, so they can still be reported along
    // with the error.
    write(signatureOf(developer), text.left(text.indexOf("certificate ") + 40));
    info = information(developer, &status);
    EXPECT_EQ(status, errSecCSSignatureInvalid);
    EXPECT_EQ(info.identifier, QStringLiteral("com.example.Sample"));
    EXPECT_EQ(info.flags, 0u);
    write(signatureOf(developer), "MZ\x90\x00 garbage");
    info = information(developer, &status);
    EXPECT_EQ(status, errSecCSSignatureInvalid);
    EXPECT_FALSE(info.identifier);
}

TEST_F(CodeSigningTest, requirementsParse)
{
    // Covers the accepted grammar, with blanks and the equals sign optional in places. Hash
    // constants take 40 hex digits, 20 bytes, in either case.
    const char *valid[] = {
        "anchor apple",
        "anchor apple generic",
        "identifier \"com.example.Sample\"",
        "identifier com.example.Sample",
        "identifier = \"com.example.Sample\"",
        "certificate leaf[subject.OU] = \"AB12CD34EF\"",
        "certificate leaf [subject.CN] = \"Developer ID Application: Skyline Software GmbH (AB12CD34EF)\"",
        "certificate root[subject.O] exists",
        "certificate 1[field.1.2.840.113635.100.6.2.6] exists",
        notarized,
        "anchor apple or (anchor apple generic and !identifier \"x\")",
        "identifier \"with \\\"quotes\\\"\"",
        "certificate root = H\"0123456789abcdef0123456789ABCDEF01234567\"",
        "identifier \"x\" and certificate leaf = H\"0123456789abcdef0123456789abcdef01234567\"",
        "cdhash H\"0123456789abcdef0123456789abcdef01234567\"",
    };
    for (const char *text : valid) {
        std::optional<Requirement> requirement;
        EXPECT_EQ(createRequirement(QString::fromUtf8(text), requirement), errSecSuccess) << text;
        EXPECT_TRUE(requirement.has_value()) << text;
    }
    // Mostly near misses: one token missing, doubled or left over. Among the hashes, one has 38
    // digits instead of 40, one contains a g, one lacks the H and one lacks the closing quote.
    const char *invalid[] = {
        "",
        "anchor",
        "anchor google",
        "anchor apple generous",
        "identifier",
        "identifier \"unterminated",
        "anchor apple and",
        "and anchor apple",
        "(anchor apple",
        "anchor apple)",
        "certificate leaf[subject.XYZ] = \"a\"",
        "certificate leaf[subject.OU] \"a\"",
        "certificate leaf[subject.OU = \"a\"",
        "certificate somewhere[subject.OU] = \"a\"",
        "certificate leaf[field.1.2..3] exists",
        "certificate leaf[field.1.2.x] exists",
        "certificate leaf[field.1.2.840.113635.100.6.1.13] = \"a\"",
        "info[CFBundleVersion] = \"1\"",
        "anchor trusted",
        "anchor apple; rm -rf /",
        "cdhash",
        "cdhash \"0123456789abcdef0123456789abcdef01234567\"",
        "cdhash H\"0123456789abcdef0123456789abcdef012345\"",
        "cdhash H\"0123456789abcdef0123456789abcdef0123456g\"",
        "cdhash H\"0123456789abcdef0123456789abcdef01234567",
        "certificate root = \"0123456789abcdef0123456789abcdef01234567\"",
        "certificate root = H\"\"",
        "certificate root H\"0123456789abcdef0123456789abcdef01234567\"",
    };
    for (const char *text : invalid) {
        std::optional<Requirement> requirement;
        EXPECT_EQ(createRequirement(QString::fromUtf8(text), requirement), errSecCSReqInvalid) << text;
        // A refused text must leave the requirement unset, so a caller cannot go on with half a
        // rule.
        EXPECT_FALSE(requirement.has_value()) << text;
    }
}

// Checks each requirement against bundles of equal content from five signers, so a difference in
// the result comes from the signer alone.
TEST_F(CodeSigningTest, requirementsTellSignersApart)
{
    struct Signed {
        const char *name;
        QStringList identity;
    } signers[] = {
        {"apple", apple}, {"developer", skyline}, {"forged", forged}, {"lookalike", lookalike}, {"adhoc", adhoc}};
    struct {
        const char *requirement;
        std::vector<bool> satisfiedBy; // in the order of `signers`
    } cases[] = {
        {"anchor apple", {true, false, false, false, false}},
        {"anchor apple generic", {true, true, false, false, false}},
        {"identifier \"com.example.Sample\"", {true, true, true, true, true}},
        {"identifier \"com.example.Other\"", {false, false, false, false, false}},
        // Names are no proof: a forged chain carries them as well.
        {"certificate leaf[subject.OU] = \"AB12CD34EF\"", {false, true, true, false, false}},
        {"certificate root[subject.CN] = \"Apple Root CA\"", {true, true, true, false, false}},
        {"certificate leaf[subject.CN] = \"Developer ID Application: Google LLC (EQHXZ8M8AV)\"",
         {false, false, false, true, false}},
        {"certificate leaf[field.1.2.840.113635.100.6.1.13] exists", {false, true, true, true, false}},
        {"certificate 1[field.1.2.840.113635.100.6.2.6] exists", {false, true, true, false, false}},
        {"certificate 3[subject.CN] exists", {false, false, false, false, false}},
        {notarized, {false, true, false, false, false}},
        {"anchor apple generic and !anchor apple", {false, true, false, false, false}},
        {"anchor apple or certificate leaf[subject.OU] = \"EQHXZ8M8AV\"", {true, false, false, true, false}},
    };
    QStringList bundles;
    for (const Signed &s : signers) {
        // Signed once and then reused for all requirements, because checking does not change a
        // bundle.
        bundles << makeBundle(s.name);
        sign(bundles.last(), s.identity);
    }
    for (const auto &c : cases) {
        for (qsizetype i = 0; i < bundles.size(); ++i) {
            // Resources are skipped because nothing on disk changes here; what is left is the
            // signature and the requirement.
            const Status status = validity(bundles[i], skipResources, QString::fromUtf8(c.requirement));
            EXPECT_EQ(status, c.satisfiedBy[size_t(i)] ? errSecSuccess : errSecCSReqFailed)
                << c.requirement << " / " << signers[i].name;
        }
    }

    // Trust comes from the tree: without its root certificates nothing is anchored.
    const QByteArray roots = read(keychain());
    // From here on the signatures stay untouched and only the keychain changes: without it,
    // neither the Apple nor the developer chain ends in a known root.
    QFile::remove(keychain());
    EXPECT_EQ(validity(bundles[0], skipResources, "anchor apple"), errSecCSReqFailed);
    EXPECT_EQ(validity(bundles[1], skipResources, "anchor apple generic"), errSecCSReqFailed);
    // A keychain holding the look-alike root instead.
    write(keychain(), runTool({"root-certificate", "--hierarchy", "forged"}));
    EXPECT_EQ(validity(bundles[1], skipResources, "anchor apple generic"), errSecCSReqFailed);
    // With the other root in the keychain the roles are reversed: the forged chain is anchored and
    // the developer's is not, although both roots carry the same name. The anchor is the
    // certificate itself, not its name.
    EXPECT_EQ(validity(bundles[2], skipResources, "anchor apple generic"), errSecSuccess);
    // Without this, the tests that run later in this suite would find the other root in the
    // keychain.
    write(keychain(), roots);
    EXPECT_EQ(validity(bundles[1], skipResources, "anchor apple generic"), errSecSuccess);
}

// The designated requirement is the rule by which code recognises its own signer. Each kind of
// signer gets a different form, and the loops below check each rule against all signers and their
// next releases.
TEST_F(CodeSigningTest, designatedRequirementsNameTheSigner)
{
    auto designated = [](const QString &path, Status *status = nullptr) {
        std::optional<StaticCode> code;
        std::optional<Requirement> requirement;
        Status result = createStaticCode(path, code);
        if (result == errSecSuccess)
            result = copyDesignatedRequirement(*code, requirement);
        QString text;
        if (requirement) {
            EXPECT_EQ(copyRequirementString(*requirement, text), errSecSuccess);
        }
        if (status)
            *status = result;
        return text;
    };
    // The last certificate line is the root; its hash is SHA-1 over the DER bytes, 20 bytes or 40
    // hex digits, the length that requirements accept.
    auto rootHash = [](const QString &bundle) {
        const QByteArray der =
            QByteArray::fromBase64(linesStarting(read(signatureOf(bundle)), "certificate ").last().mid(12));
        return QCryptographicHash::hash(der, QCryptographicHash::Sha1).toHex();
    };
    // Hashes the manifest text up to the first certificate line or, for ad hoc code without
    // certificates, up to the "end" line. Adding 1 keeps the newline before it. SHA-256 gives 32
    // bytes, of which the first 20 are used.
    auto cdhash = [](const QString &bundle) {
        const QByteArray text = read(signatureOf(bundle));
        return QCryptographicHash::hash(text.left(text.indexOf("\ncertificate ") >= 0
                                                      ? text.indexOf("\ncertificate ") + 1
                                                      : text.indexOf("\nend\n") + 1),
                                        QCryptographicHash::Sha256)
            .left(20)
            .toHex();
    };
    struct Signed {
        const char *name;
        QStringList identity;
    } signers[] = {
        {"apple", apple}, {"developer", skyline}, {"forged", forged}, {"lookalike", lookalike}, {"adhoc", adhoc}};
    QStringList bundles, again;
    for (const Signed &s : signers) {
        bundles << makeBundle(s.name);
        sign(bundles.last(), s.identity);
        // The same program signed once more by the same signer, as its next release would be.
        again << makeBundle(QString(s.name) + "-again");
        // One byte longer and filled with another letter, so the sealed content and with it the
        // code hash differ from the first build.
        write(again.last() + "/Contents/Resources/Icon.icns", QByteArray(3001, 'j'));
        sign(again.last(), s.identity);
    }
    // In the order of signers. The developer is tied to a team under Apple's anchor, the forged
    // and the self-signed one to the hash of their root, and ad hoc code, having no certificate,
    // to the hash of its own manifest.
    const QString expected[] = {
        "identifier \"com.example.Sample\" and anchor apple",
        "identifier \"com.example.Sample\" and anchor apple generic and "
        "certificate 1[field.1.2.840.113635.100.6.2.6] exists and "
        "certificate leaf[field.1.2.840.113635.100.6.1.13] exists and certificate leaf[subject.OU] = \"AB12CD34EF\"",
        "identifier \"com.example.Sample\" and certificate root = H\"" + rootHash(bundles[2]) + '"',
        "identifier \"com.example.Sample\" and certificate root = H\"" + rootHash(bundles[3]) + '"',
        "cdhash H\"" + cdhash(bundles[4]) + '"',
    };
    const QString developer = expected[1];
    for (qsizetype i = 0; i < bundles.size(); ++i) {
        const QString text = designated(bundles[i]);
        EXPECT_EQ(text, expected[i]) << signers[i].name;
        for (qsizetype j = 0; j < bundles.size(); ++j) {
            // Each satisfies its own; a new release of the same signer satisfies it too, but for ad
            // hoc code, whose requirement is that one build.
            EXPECT_EQ(validity(bundles[j], strict, text), i == j ? errSecSuccess : errSecCSReqFailed)
                << signers[i].name << " / " << signers[j].name;
            // Index 4 is the ad hoc signer: its next build has another manifest hash, so the rule
            // made for the first build fails on it.
            EXPECT_EQ(validity(again[j], strict, text), i == j && i != 4 ? errSecSuccess : errSecCSReqFailed)
                << signers[i].name << " / again " << signers[j].name;
        }
    }

    Status status = 0;
    EXPECT_EQ(designated(makeBundle("Unsigned"), &status), QString());
    EXPECT_EQ(status, errSecCSUnsigned);

    // Held code keeps the signature it had: a bundle replaced on disk does not change who it is.
    std::optional<StaticCode> held;
    // Taken while the developer's signature is still on disk. The steps below exchange that
    // signature for the forged one, and the held object must go on answering with the first.
    ASSERT_EQ(createHeldCode(bundles[1], held), errSecSuccess);
    QFile::remove(signatureOf(bundles[1]));
    QFile::copy(signatureOf(bundles[2]), signatureOf(bundles[1]));
    std::optional<Requirement> requirement;
    ASSERT_EQ(copyDesignatedRequirement(*held, requirement), errSecSuccess);
    QString text;
    copyRequirementString(*requirement, text);
    EXPECT_EQ(text, developer);
    // A code object made now reads the new signature, so the file really changed and the answer
    // above came from what was held.
    EXPECT_EQ(designated(bundles[1]),
              "identifier \"com.example.Sample\" and certificate root = H\"" + rootHash(bundles[2]) + '"');
}

// Certificates of the test's own making, for chains the signing tool does not make.
struct Made {
    // Shared pointers with OpenSSL's own release functions, so a Made can be copied into a chain
    // and the key and certificate are freed with the last copy.
    std::shared_ptr<EVP_PKEY> key;
    std::shared_ptr<X509> certificate;

    std::string der() const
    {
        unsigned char *bytes = nullptr;
        // Given a null pointer, i2d_X509 allocates the buffer itself. The bytes are copied out
        // before OPENSSL_free releases it.
        const int length = i2d_X509(certificate.get(), &bytes);
        std::string out(reinterpret_cast<const char *>(bytes), size_t(length));
        OPENSSL_free(bytes);
        return out;
    }
    QByteArray pem() const
    {
        BIO *bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(bio, certificate.get());
        char *data = nullptr;
        // The pointer refers to memory inside the BIO, so the bytes are copied before BIO_free.
        const long length = BIO_get_mem_data(bio, &data);
        QByteArray out(data, length);
        BIO_free(bio);
        return out;
    }
};

// Makes a key and a certificate for it, signed by the issuer, or by itself when issuer is null.
// The authority argument decides whether the certificate declares that it may issue others.
Made make(const char *commonName, const Made *issuer, bool authority, const char *unit = nullptr)
{
    EVP_PKEY *key = nullptr;
    EVP_PKEY_CTX *context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(context);
    EVP_PKEY_keygen(context, &key);
    EVP_PKEY_CTX_free(context);
    X509 *x = X509_new();
    // The field counts from zero, so 2 means version 3, which is the version that may carry
    // extensions.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    X509_gmtime_adj(X509_getm_notBefore(x), 0);
    // Valid from now for 3600 seconds, long enough for one test run.
    X509_gmtime_adj(X509_getm_notAfter(x), 3600);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(x), "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char *>(commonName), -1, -1, 0);
    if (unit)
        X509_NAME_add_entry_by_txt(X509_get_subject_name(x), "OU", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char *>(unit), -1, -1, 0);
    X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer->certificate.get()) : X509_get_subject_name(x));
    X509_set_pubkey(x, key);
    X509V3_CTX v3;
    X509V3_set_ctx(&v3, issuer ? issuer->certificate.get() : x, x, nullptr, nullptr, 0);
    // Marked critical, so a reader that does not understand the constraint has to reject the
    // certificate rather than overlook it.
    X509_EXTENSION *constraints =
        X509V3_EXT_conf_nid(nullptr, &v3, NID_basic_constraints, authority ? "critical,CA:TRUE" : "critical,CA:FALSE");
    X509_add_ext(x, constraints, -1);
    X509_EXTENSION_free(constraints);
    // Signed last, since the signature covers every field set above; a later change would break
    // it. Ed25519 does its own hashing, hence the null digest.
    X509_sign(x, issuer ? issuer->key.get() : key, nullptr);
    return {std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free), std::shared_ptr<X509>(x, X509_free)};
}

std::string signedWith(EVP_PKEY *key, const std::string &bytes)
{
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    // An Ed25519 signature has 64 bytes. The call takes the buffer size in length and stores the
    // size it used there.
    size_t length = 64;
    std::string signature(length, '\0');
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key);
    EVP_DigestSign(context, reinterpret_cast<unsigned char *>(signature.data()), &length,
                   reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
    EVP_MD_CTX_free(context);
    signature.resize(length);
    return signature;
}

// Builds signatures that the tool does not offer. It lets the tool write an ad hoc manifest, then
// replaces the signer's part of it with its own certificates.
class OwnChain : public CodeSigningTest
{
protected:
    // Signs the bundle with a chain of the test's own making, its root trusted for the test.
    void signWith(const QString &bundle, const std::vector<Made> &chain, std::optional<std::string> team)
    {
        // The chain runs from leaf to root, so back() is the root. It is added after the normal
        // ones, so the usual anchors keep working.
        write(keychain(), m_roots + chain.back().pem());
        sign(bundle, adhoc);
        Seal::Manifest manifest = Seal::parse(read(signatureOf(bundle)).toStdString()).manifest;
        // The manifest comes from an ad hoc signing, so its flags have to be reset, or the
        // certificates added below would contradict them.
        manifest.flags = 0;
        manifest.team = std::move(team);
        manifest.certificates.clear();
        for (const Made &made : chain)
            manifest.certificates.push_back(made.der());
        // Made with the leaf's key, at the front of the chain, and only after the other parts are
        // final, because the signature is over the manifest's body.
        manifest.signature = signedWith(chain.front().key.get(), Seal::body(manifest));
        write(signatureOf(bundle), QByteArray::fromStdString(Seal::render(manifest)));
    }
    void TearDown() override { write(keychain(), m_roots); }

    // Read when the fixture is built, before the test changes the keychain, and written back by
    // TearDown, so the tests of this suite start with the same roots.
    const QByteArray m_roots = read(keychain());
};

TEST_F(OwnChain, onlyAuthoritiesIssueCertificates)
{
    // A developer's own leaf certificate must not vouch for a name of its choosing.
    for (const bool middleIsAuthority : {true, false}) {
        const Made root = make("Test Root CA", nullptr, true);
        // The one thing that differs between the two rounds is the constraint in this certificate.
        // The round with an authority shows that the chain is otherwise in order, so the other
        // failure can come from nothing else.
        const Made middle = make("Developer ID Application: Someone (AB12CD34EF)", &root, middleIsAuthority);
        const Made leaf = make("Developer ID Application: Google LLC (EQHXZ8M8AV)", &middle, false);
        const QString bundle = makeBundle(middleIsAuthority ? "Control" : "LeafAsAuthority");
        signWith(bundle, {leaf, middle, root}, std::nullopt);
        EXPECT_EQ(validity(bundle, skipResources, "anchor apple generic"),
                  middleIsAuthority ? errSecSuccess : errSecCSSignatureFailed);
    }
}

// The team is written twice, in the manifest and in the unit field of the leaf certificate, and
// the two have to agree.
TEST_F(OwnChain, theTeamIsTheCertificates)
{
    const Made root = make("Test Root CA", nullptr, true);
    const Made leaf = make("Developer ID Application: Skyline Software GmbH (AB12CD34EF)", &root, false, "AB12CD34EF");
    const QString bundle = makeBundle();
    signWith(bundle, {leaf, root}, "AB12CD34EF");
    EXPECT_EQ(validity(bundle, skipResources), errSecSuccess);
    // The same chain signs again with another team in the manifest. The signature is right for
    // that text, so the refusal comes from comparing the two teams.
    signWith(bundle, {leaf, root}, "ZZ99ZZ99ZZ");
    EXPECT_EQ(validity(bundle, skipResources), errSecCSInvalidTeamIdentifier);
}

// The two bundles differ only in the name of their folder, so equal signatures show that neither
// the path nor the time of signing gets into the manifest. The root certificate, too, comes out
// the same on each run.
TEST_F(CodeSigningTest, theToolMakesTheSameBytesEveryTime)
{
    const QString first = makeBundle("First");
    const QString second = makeBundle("Second");
    sign(first, skyline);
    sign(second, skyline);
    EXPECT_EQ(read(signatureOf(first)), read(signatureOf(second)));
    EXPECT_EQ(runTool({"root-certificate"}), read(keychain()));
}

} // namespace
