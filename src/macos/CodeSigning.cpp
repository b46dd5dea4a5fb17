/*
 * Checks code signatures kept as a text manifest of sealed files, certificates and an Ed25519
 * signature. load() reads and parses the text, validateLoaded() checks chain, signature and files
 * in that order, and checkValidity() remembers the outcome per set of flags and evaluates a
 * Requirement against it. Requirement text goes through tokenize(), Parser and evaluate(). The
 * Seal namespace owns the on-disk form: parse() and render() for the text, scanBundle() for what
 * the folder holds now. File digests are remembered for the whole process in one locked map.
 */
#include "CodeSigning.h"

#include "Bundle.h"
#include "Fd.h"
#include "PropertyList.h"
#include "Simulation.h"
#include "UntrustedFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CodeSigning {

namespace {

// Lets a unique_ptr own a certificate, so an early return in the middle of building a chain frees
// what was read so far.
struct X509Free {
    void operator()(X509 *certificate) const { X509_free(certificate); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

X509Ptr readDer(const std::string &der)
{
    // d2i_X509() moves `bytes` past what it consumed, which is how the check below sees leftovers.
    // A failed parse leaves entries in OpenSSL's error queue; the callers clear them when they get
    // null.
    const auto *bytes = reinterpret_cast<const unsigned char *>(der.data());
    X509Ptr certificate(d2i_X509(nullptr, &bytes, long(der.size())));
    // Trailing bytes after the certificate mean the entry is not one certificate.
    if (certificate && bytes != reinterpret_cast<const unsigned char *>(der.data()) + der.size())
        return nullptr;
    return certificate;
}

std::optional<std::string> utf8(const ASN1_STRING *value)
{
    // OpenSSL allocates the converted text, so it is copied into a string and released here. A
    // negative length means the value has no UTF-8 form.
    unsigned char *out = nullptr;
    const int length = ASN1_STRING_to_UTF8(&out, value);
    if (length < 0)
        return std::nullopt;
    std::string text(reinterpret_cast<const char *>(out), size_t(length));
    OPENSSL_free(out);
    return text;
}

// Values of one attribute of a certificate's subject, in order.
std::vector<std::string> subjectValues(X509 *certificate, int nid)
{
    std::vector<std::string> values;
    const X509_NAME *name = X509_get_subject_name(certificate);
    // The search starts after index -1, and each call continues after the entry found last; a
    // negative index ends it. A value that does not convert is left out, so the result can be
    // shorter than the number of attributes.
    for (int i = X509_NAME_get_index_by_NID(name, nid, -1); i >= 0; i = X509_NAME_get_index_by_NID(name, nid, i)) {
        if (auto value = utf8(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, i))))
            values.push_back(std::move(*value));
    }
    return values;
}

std::string sha256(const void *data, size_t size)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The result is the 32 raw bytes. Digests are compared in this form everywhere and become text
    // only through hex().
    EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<const char *>(digest), length);
}

std::string hex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // For the byte 0x3f, c >> 4 is 3 and c & 15 is 15, which gives "3f". Taking each byte as
    // unsigned keeps values from 0x80 up from becoming negative indexes into the table.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::optional<std::string> unhex(std::string_view text)
{
    // Only lower-case digits count, so a digest has a single spelling in a signature file;
    // tokenize() lowers its digits before calling. For "3f" the pair gives 3 * 16 + 15 = 63. An
    // odd length or any other character makes the whole text absent.
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    if (text.size() % 2)
        return std::nullopt;
    std::string out;
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = value(text[i]), low = value(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out += char(high * 16 + low);
    }
    return out;
}

std::string base64(const std::string &bytes)
{
    // fromRawData() only wraps the bytes without copying them, which holds because the encoding is
    // finished within this expression.
    return QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size())).toBase64().toStdString();
}

std::optional<std::string> unbase64(std::string_view text)
{
    // Decoding stops at the first bad character instead of skipping it. An empty result counts as
    // a failure too, so each base64 field that parse() accepts holds at least one byte.
    auto decoded = QByteArray::fromBase64Encoding(QByteArray(text.data(), qsizetype(text.size())),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    return decoded.decoded.toStdString();
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// What a signature file gave: absent with a status when it could not be read.
struct Loaded {
    Status status = errSecSuccess;
    // The text as read from disk, for createHeldCode() to keep. A load from held text leaves it
    // empty.
    std::string text;
    // May be incomplete even when `status` is errSecSuccess: the status tells only about reading,
    // so callers must look at `complete` as well.
    Seal::Parsed parsed;
};

Loaded load(const StaticCode &code)
{
    // Without a held text the file is read again on each call. With one the disk is not touched,
    // so a signature replaced later does not change the answer. Text that was read but does not
    // parse still gives errSecSuccess, with `parsed.complete` false.
    Loaded loaded;
    // A held code without a signature held an empty text.
    if (const auto held = code.heldSignature()) {
        if (held->empty())
            loaded.status = errSecCSUnsigned;
        else
            loaded.parsed = Seal::parse(*held);
        return loaded;
    }
    const std::string path = Seal::signaturePath(QFile::encodeName(code.path()).toStdString(), code.isBundle());
    // Whoever can write the bundle can put a FIFO or a device in the signature's place.
    const UntrustedFile::Result file =
        UntrustedFile::read(QFile::decodeName(path.c_str()), Seal::maximumSize, UntrustedFile::Links::Refuse);
    switch (file.problem) {
    case UntrustedFile::Problem::None:
        break;
    case UntrustedFile::Problem::Missing:
        loaded.status = errSecCSUnsigned;
        return loaded;
    case UntrustedFile::Problem::Unreadable:
        // The system's error number is kept by adding it to the base: error 13 becomes
        // kPOSIXErrorBase + 13. EIO stands in when the reader gave no number, so that the status
        // still tells of a failure.
        loaded.status = kPOSIXErrorBase + (file.errorNumber ? file.errorNumber : EIO);
        return loaded;
    case UntrustedFile::Problem::NotRegular:
    case UntrustedFile::Problem::TooLarge:
        loaded.status = errSecCSSignatureInvalid;
        return loaded;
    }
    std::string text = file.bytes.toStdString();
    loaded.parsed = Seal::parse(text);
    loaded.text = std::move(text);
    return loaded;
}

// The trusted roots of the tree, as DER.
std::vector<std::string> trustedRoots()
{
    std::vector<std::string> roots;
    // The path lies under the simulation's root, and a link is followed here, unlike for signature
    // files. When the file cannot be read the list stays empty, and then no anchor requirement
    // holds.
    const UntrustedFile::Result file = UntrustedFile::read(
        QDir::cleanPath(Simulation::root()
                        + QStringLiteral("/System/Library/Keychains/SystemRootCertificates.keychain")),
        1024 * 1024, UntrustedFile::Links::Follow);
    if (!file.ok())
        return roots;
    const QByteArray &pem = file.bytes;
    BIO *bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    while (X509 *certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        // With a null pointer i2d_X509() allocates the buffer itself, so it needs OPENSSL_free().
        // Each root is encoded again as DER because anchoredAtTrustedRoot() compares whole
        // certificates byte for byte.
        unsigned char *der = nullptr;
        const int length = i2d_X509(certificate, &der);
        if (length > 0)
            roots.emplace_back(reinterpret_cast<const char *>(der), size_t(length));
        OPENSSL_free(der);
        X509_free(certificate);
    }
    BIO_free(bio);
    ERR_clear_error(); // the end of the file reads as an error
    return roots;
}

// Each certificate is signed by the next, which is a certificate authority of that name; the last
// one signs itself. Whether the last one is trusted is a question for a requirement.
bool chainHolds(const std::vector<X509Ptr> &chain)
{
    // Besides refusing the chain, this protects chain.back() below, which needs at least one
    // element.
    if (chain.empty())
        return false;
    // In a chain of three, certificate 0 is checked against 1 and 1 against 2, and 2 is left to
    // the self-signed check below. A chain of one goes straight to that check.
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
        X509 *subject = chain[i].get();
        X509 *issuer = chain[i + 1].get();
        // X509_verify() answers 1 for a good signature, 0 for a bad one and a negative number for
        // an error, so anything but 1 is refused. The names and keys are borrowed from the
        // certificates and must not be freed.
        if (X509_NAME_cmp(X509_get_issuer_name(subject), X509_get_subject_name(issuer)) != 0
            || X509_check_ca(issuer) <= 0 || X509_verify(subject, X509_get0_pubkey(issuer)) != 1)
            return false;
    }
    X509 *top = chain.back().get();
    return X509_NAME_cmp(X509_get_issuer_name(top), X509_get_subject_name(top)) == 0
           && X509_verify(top, X509_get0_pubkey(top)) == 1;
}

bool signatureHolds(X509 *leaf, const std::string &signature, const std::string &body)
{
    EVP_PKEY *key = X509_get0_pubkey(leaf);
    // Only Ed25519 keys are accepted; a leaf certificate with another kind of key fails whatever
    // its signature holds.
    if (!key || EVP_PKEY_get_id(key) != EVP_PKEY_ED25519)
        return false;
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    // Ed25519 does its own hashing, so no digest is named at the start and the whole body goes in
    // with one call. Only a result of 1 is a match; errors give other values and end up as false
    // too.
    const bool ok =
        context && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key) == 1
        && EVP_DigestVerify(context, reinterpret_cast<const unsigned char *>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char *>(body.data()), body.size())
               == 1;
    EVP_MD_CTX_free(context);
    return ok;
}

// A sealed entry still as signed.
bool matches(const std::string &path, const Seal::Entry &entry)
{
    // Another size is another file: not read.
    struct stat info {};
    // An entry sealed without a size goes straight to the digest, and so does a link. When lstat()
    // fails nothing is decided here; the digest below settles it.
    if (!entry.link && entry.size && ::lstat(path.c_str(), &info) == 0 && std::uint64_t(info.st_size) != *entry.size)
        return false;
    const auto digest = entry.link ? Seal::linkDigest(path) : Seal::fileDigest(path);
    // A file or link that cannot be read has no digest and counts as changed.
    return digest && *digest == entry.digest;
}

// A link whose target, taken from its folder, leaves the bundle.
bool leavesBundle(const std::string &relativePath, const std::string &target)
{
    // An absolute target starts from the root of the file system, so it is outside wherever it
    // points. A link without a target is treated the same way.
    if (target.empty() || target.front() == '/')
        return true;
    std::vector<std::string> parts;
    size_t start = 0;
    const std::string folder =
        relativePath.substr(0, relativePath.rfind('/') == std::string::npos ? 0 : relativePath.rfind('/'));
    // Folder and target are walked as one path, with `parts` kept between the two. For a link in
    // Contents/Resources, "../MacOS/x" pops Resources and ends as Contents/MacOS/x, inside.
    // "../../../x" pops both folders and finds `parts` empty at the third "..", so it leaves.
    for (const std::string &text : {folder, target}) {
        start = 0;
        while (start <= text.size()) {
            const size_t end = std::min(text.find('/', start), text.size());
            const std::string part = text.substr(start, end - start);
            if (part == "..") {
                if (parts.empty())
                    return true;
                parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            start = end + 1;
        }
    }
    return false;
}

} // namespace

// -- requirements --------------------------------------------------------------------------------

struct Requirement::Node {
    // And and Or use both children and Not only the left one. The other kinds are leaves of the
    // tree and use `value`, `slot`, `nid` or `oid` as each needs.
    enum class Kind {
        And,
        Or,
        Not,
        AnchorApple,
        AnchorAppleGeneric,
        Identifier,
        SubjectEquals,
        SubjectExists,
        FieldExists,
        CertificateHash,
        CodeDirectoryHash
    };
    Kind kind = Kind::And;
    std::shared_ptr<const Node> left, right;
    std::string value;   // identifier, subject value, or a hash's 20 bytes
    int slot = 0;        // certificate index; -1 the root
    int nid = NID_undef; // subject attribute
    std::string oid;     // extension
};

namespace {

using NodePtr = std::shared_ptr<const Requirement::Node>;
using Kind = Requirement::Node::Kind;

// For a String, `text` is the content with quotes and escapes already removed, and for a Hash the
// 20 raw bytes, not their digits. A token made without arguments is the End token.
struct Token {
    enum class Type { Word, String, Hash, Punct, End } type = Type::End;
    std::string text;
};

bool isWordCharacter(char c)
{
    // Dots, digits and hyphens belong to words, so subject.OU, a dotted object identifier and
    // com.example.app are each one token. Brackets and the equals sign are not included and end a
    // word.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_'
           || c == '-';
}

std::optional<std::vector<Token>> tokenize(const std::string &text)
{
    // Text such as certificate leaf[subject.OU] = "X" becomes Word, Word, Punct, Word, Punct,
    // Punct, String and End. An unknown character, an unclosed quote or a hash of the wrong length
    // makes the whole text invalid; there is no partial result.
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++i;
        } else if (c == '(' || c == ')' || c == '[' || c == ']' || c == '=' || c == '!') {
            tokens.push_back({Token::Type::Punct, std::string(1, c)});
            ++i;
        } else if (c == 'H' && i + 1 < text.size() && text[i + 1] == '"') {
            // H"<hex>": the bytes of a hash.
            const size_t end = text.find('"', i + 2);
            // H is a word character as well, so this branch has to be tried before the one for
            // words. Without a quote right after it, the H starts an ordinary word.
            if (end == std::string::npos)
                return std::nullopt;
            std::string digits = text.substr(i + 2, end - i - 2);
            std::transform(digits.begin(), digits.end(), digits.begin(),
                           [](char d) { return d >= 'A' && d <= 'F' ? char(d - 'A' + 'a') : d; });
            const auto bytes = unhex(digits);
            // Exactly 40 digits are needed, for 20 bytes: the length of both certificateHash() and
            // Seal::cdhash(), which evaluate() compares with this value.
            if (!bytes || bytes->size() != 20)
                return std::nullopt;
            tokens.push_back({Token::Type::Hash, *bytes});
            i = end + 1;
        } else if (c == '"') {
            std::string value;
            ++i;
            for (;;) {
                if (i >= text.size())
                    return std::nullopt;
                if (text[i] == '"')
                    break;
                // A backslash makes the next character literal, so \" adds a quote without ending
                // the text. quoted() writes this form. A backslash at the very end has nothing to
                // escape and is an error.
                if (text[i] == '\\') {
                    if (++i >= text.size())
                        return std::nullopt;
                }
                value += text[i++];
            }
            ++i;
            tokens.push_back({Token::Type::String, value});
        } else if (isWordCharacter(c)) {
            const size_t start = i;
            while (i < text.size() && isWordCharacter(text[i]))
                ++i;
            tokens.push_back({Token::Type::Word, text.substr(start, i - start)});
        } else {
            return std::nullopt;
        }
    }
    // The closing End token. Parser::peek() does not check its index and relies on this one being
    // there; no parser rule steps over it.
    tokens.push_back({});
    return tokens;
}

// Recursive descent with one method for each level of binding: "or" binds loosest, then "and",
// then "!" and parentheses. So A or B and C becomes Or(A, And(B, C)). Null stands for a syntax
// error and is passed up by each level. One object parses one text, since `m_next` only moves
// forward.
class Parser
{
public:
    explicit Parser(std::vector<Token> tokens)
        : m_tokens(std::move(tokens))
    {}

    NodePtr requirement()
    {
        NodePtr node = orExpression();
        // Tokens left after a full expression make the text invalid, so a stray closing
        // parenthesis is not silently dropped.
        return node && peek().type == Token::Type::End ? node : nullptr;
    }

private:
    const Token &peek() const { return m_tokens[m_next]; }
    // Steps forward only on a match. That lets the rules try one alternative after another without
    // ever having to go back.
    bool word(const char *text)
    {
        if (peek().type == Token::Type::Word && peek().text == text) {
            ++m_next;
            return true;
        }
        return false;
    }
    bool punct(const char *text)
    {
        if (peek().type == Token::Type::Punct && peek().text == text) {
            ++m_next;
            return true;
        }
        return false;
    }
    // A quoted text, or a bare word as Apple's language allows for identifiers.
    std::optional<std::string> value()
    {
        if (peek().type == Token::Type::String || peek().type == Token::Type::Word)
            return m_tokens[m_next++].text;
        return std::nullopt;
    }

    static NodePtr join(Kind kind, NodePtr left, NodePtr right)
    {
        auto node = std::make_shared<Requirement::Node>();
        node->kind = kind;
        node->left = std::move(left);
        node->right = std::move(right);
        return node;
    }

    NodePtr orExpression()
    {
        // Chains grow to the left: A or B or C becomes Or(Or(A, B), C). When the right side does
        // not parse, joinOrNull() makes `left` null, which both ends the loop and reports the
        // error.
        NodePtr left = andExpression();
        while (left && word("or"))
            left = joinOrNull(Kind::Or, left, andExpression());
        return left;
    }

    NodePtr andExpression()
    {
        NodePtr left = unary();
        while (left && word("and"))
            left = joinOrNull(Kind::And, left, unary());
        return left;
    }

    static NodePtr joinOrNull(Kind kind, NodePtr left, NodePtr right)
    {
        return right ? join(kind, std::move(left), std::move(right)) : nullptr;
    }

    NodePtr unary()
    {
        // The negation takes only the next unary expression, so ! A and B means And(Not(A), B).
        // Parentheses are needed to negate the whole.
        if (punct("!")) {
            NodePtr inner = unary();
            return inner ? join(Kind::Not, inner, nullptr) : nullptr;
        }
        if (punct("(")) {
            NodePtr inner = orExpression();
            return inner && punct(")") ? inner : nullptr;
        }
        return primary();
    }

    NodePtr primary()
    {
        auto node = std::make_shared<Requirement::Node>();
        if (word("anchor")) {
            if (!word("apple"))
                return nullptr;
            // The one optional word separates two different questions: with "generic" a trusted
            // root is enough, without it the certificate below the root must be Apple's own
            // authority as well.
            node->kind = word("generic") ? Kind::AnchorAppleGeneric : Kind::AnchorApple;
            return node;
        }
        if (word("identifier")) {
            // The result is ignored because the equals sign is optional here: identifier "x" and
            // identifier = "x" mean the same.
            punct("=");
            auto text = value();
            if (!text)
                return nullptr;
            node->kind = Kind::Identifier;
            node->value = *text;
            return node;
        }
        if (word("cdhash")) {
            if (peek().type != Token::Type::Hash)
                return nullptr;
            node->kind = Kind::CodeDirectoryHash;
            node->value = m_tokens[m_next++].text;
            return node;
        }
        if (word("certificate") || word("cert")) {
            if (!slot(*node))
                return nullptr;
            // An equals sign right after the slot compares the hash of the certificate itself. A
            // bracket instead asks about something inside the certificate.
            if (punct("=")) {
                if (peek().type != Token::Type::Hash)
                    return nullptr;
                node->kind = Kind::CertificateHash;
                node->value = m_tokens[m_next++].text;
                return node;
            }
            if (!punct("["))
                return nullptr;
            if (peek().type != Token::Type::Word)
                return nullptr;
            const std::string field = m_tokens[m_next++].text;
            if (!punct("]"))
                return nullptr;
            if (startsWith(field, "subject.")) {
                // Drops the 8 characters of "subject.", so subject.OU leaves OU. An attribute
                // missing from the table in subjectNid() makes the requirement invalid instead of
                // making it false later.
                node->nid = subjectNid(field.substr(8));
                if (node->nid == NID_undef)
                    return nullptr;
                if (word("exists")) {
                    node->kind = Kind::SubjectExists;
                    return node;
                }
                if (!punct("="))
                    return nullptr;
                auto text = value();
                if (!text)
                    return nullptr;
                node->kind = Kind::SubjectEquals;
                node->value = *text;
                return node;
            }
            if (startsWith(field, "field.")) {
                // Drops the 6 characters of "field.". Only the presence of an extension can be
                // asked for, so "exists" has to follow; its content cannot be compared.
                node->oid = field.substr(6);
                if (!isOid(node->oid) || !word("exists"))
                    return nullptr;
                node->kind = Kind::FieldExists;
                return node;
            }
            return nullptr;
        }
        return nullptr;
    }

    bool slot(Requirement::Node &node)
    {
        if (word("leaf")) {
            node.slot = 0;
            return true;
        }
        if (word("root")) {
            node.slot = -1;
            return true;
        }
        // At most three digits keep std::stoi() within the range of an int. An index past the end
        // of the chain is still valid text; at() finds no certificate for it when the requirement
        // is evaluated.
        if (peek().type == Token::Type::Word && !peek().text.empty() && peek().text.size() <= 3
            && std::all_of(peek().text.begin(), peek().text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            node.slot = std::stoi(m_tokens[m_next++].text);
            return true;
        }
        return false;
    }

    static int subjectNid(const std::string &name)
    {
        static const std::pair<const char *, int> names[] = {
            {"CN", NID_commonName},      {"OU", NID_organizationalUnitName},
            {"O", NID_organizationName}, {"C", NID_countryName},
            {"L", NID_localityName},     {"ST", NID_stateOrProvinceName},
            {"UID", NID_userId},         {"E", NID_pkcs9_emailAddress}};
        for (const auto &[text, nid] : names) {
            if (name == text)
                return nid;
        }
        return NID_undef;
    }

    static bool isOid(const std::string &text)
    {
        // These tests on the text come first; OBJ_txt2obj() then decides whether the numbers form
        // an object identifier. Its argument 1 makes it take only the numeric form, not names that
        // OpenSSL knows.
        if (text.empty() || text.front() == '.' || text.back() == '.' || text.find("..") != std::string::npos)
            return false;
        if (!std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; }))
            return false;
        ASN1_OBJECT *object = OBJ_txt2obj(text.c_str(), 1);
        ASN1_OBJECT_free(object);
        return object != nullptr;
    }

    std::vector<Token> m_tokens;
    size_t m_next = 0;
};

// What a requirement is evaluated against. `chain` is borrowed: it must be set, and the vector
// must outlive this object. The roots are read at the first question about an anchor and then kept
// for this one subject, so a requirement without an anchor never reads them.
struct Subject {
    std::string identifier;
    std::string cdhash;
    const std::vector<X509Ptr> *chain = nullptr; // empty for ad-hoc code
    std::vector<std::string> roots;
    bool rootsRead = false;
};

X509 *at(const Subject &subject, int slot)
{
    const auto &chain = *subject.chain;
    if (chain.empty())
        return nullptr;
    // Slot 0 is the leaf and a negative slot the last certificate. With three certificates, -1
    // gives index 2, while 3 is past the end and gives null. The pointer still belongs to the
    // chain.
    const size_t index = slot < 0 ? chain.size() - 1 : size_t(slot);
    return index < chain.size() ? chain[index].get() : nullptr;
}

std::string derOf(X509 *certificate)
{
    unsigned char *der = nullptr;
    const int length = i2d_X509(certificate, &der);
    std::string bytes = length > 0 ? std::string(reinterpret_cast<const char *>(der), size_t(length)) : std::string();
    OPENSSL_free(der);
    return bytes;
}

// SHA-1 of the certificate's DER, as requirements name a certificate by hash.
std::string certificateHash(X509 *certificate)
{
    const std::string der = derOf(certificate);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(der.data(), der.size(), digest, &length, EVP_sha1(), nullptr);
    return std::string(reinterpret_cast<const char *>(digest), length);
}

bool anchoredAtTrustedRoot(Subject &subject)
{
    // Tells only whether the last certificate is one of the trusted roots, by its exact bytes.
    // That the certificates sign each other is not looked at here: checkValidity() asks only after
    // chainHolds() has passed, and copyDesignatedRequirement() uses the answer just to choose a
    // text.
    if (subject.chain->empty())
        return false;
    if (!subject.rootsRead) {
        subject.roots = trustedRoots();
        subject.rootsRead = true;
    }
    unsigned char *der = nullptr;
    const int length = i2d_X509(subject.chain->back().get(), &der);
    const std::string top =
        length > 0 ? std::string(reinterpret_cast<const char *>(der), size_t(length)) : std::string();
    OPENSSL_free(der);
    return !top.empty() && std::find(subject.roots.begin(), subject.roots.end(), top) != subject.roots.end();
}

bool evaluate(const Requirement::Node &node, Subject &subject)
{
    // The children are used without a null test, because Parser makes And and Or with both and Not
    // with the left one. `subject` cannot be const, since a question about an anchor fills in its
    // roots.
    switch (node.kind) {
    case Kind::And:
        return evaluate(*node.left, subject) && evaluate(*node.right, subject);
    case Kind::Or:
        return evaluate(*node.left, subject) || evaluate(*node.right, subject);
    case Kind::Not:
        return !evaluate(*node.left, subject);
    case Kind::AnchorAppleGeneric:
        return anchoredAtTrustedRoot(subject);
    case Kind::AnchorApple: {
        // Apple's own code: the root signed Apple's code-signing authority, which signed the rest.
        const auto &chain = *subject.chain;
        // Three is the least that gives a leaf, an authority and a root. The authority is the one
        // next to the end: index 1 in a chain of three.
        if (chain.size() < 3 || !anchoredAtTrustedRoot(subject))
            return false;
        const auto names = subjectValues(chain[chain.size() - 2].get(), NID_commonName);
        // Comparing whole lists means the authority must have exactly one common name, not just
        // this one among others.
        return names == std::vector<std::string>{"Apple Code Signing Certification Authority"};
    }
    case Kind::Identifier:
        return subject.identifier == node.value;
    case Kind::SubjectEquals:
    case Kind::SubjectExists: {
        X509 *certificate = at(subject, node.slot);
        if (!certificate)
            return false;
        const auto values = subjectValues(certificate, node.nid);
        // A subject may hold an attribute several times. Any one of its values is enough, so a
        // certificate with two organizational units satisfies a requirement for either.
        return node.kind == Kind::SubjectExists ? !values.empty()
                                                : std::find(values.begin(), values.end(), node.value) != values.end();
    }
    case Kind::CodeDirectoryHash:
        return !subject.cdhash.empty() && subject.cdhash == node.value;
    case Kind::CertificateHash: {
        X509 *certificate = at(subject, node.slot);
        return certificate && certificateHash(certificate) == node.value;
    }
    case Kind::FieldExists: {
        X509 *certificate = at(subject, node.slot);
        if (!certificate)
            return false;
        // The text passed isOid() during parsing. The search starts before the first extension
        // with -1, and an index of 0 or more means the extension is there, whatever its value.
        ASN1_OBJECT *object = OBJ_txt2obj(node.oid.c_str(), 1);
        const bool found = object && X509_get_ext_by_OBJ(certificate, object, -1) >= 0;
        ASN1_OBJECT_free(object);
        return found;
    }
    }
    return false;
}

} // namespace

Status createRequirement(const QString &text, std::optional<Requirement> &requirement)
{
    // Emptied first, so that a caller who overlooks the status finds no requirement instead of an
    // earlier one. The text is kept exactly as given, and copyRequirementString() hands it back
    // without rebuilding it from the tree.
    requirement.reset();
    auto tokens = tokenize(text.toStdString());
    if (!tokens)
        return errSecCSReqInvalid;
    NodePtr root = Parser(std::move(*tokens)).requirement();
    if (!root)
        return errSecCSReqInvalid;
    requirement.emplace();
    requirement->m_root = std::move(root);
    requirement->m_text = text;
    return errSecSuccess;
}

Status copyRequirementString(const Requirement &requirement, QString &text)
{
    if (!requirement.m_root)
        return errSecCSReqInvalid;
    text = requirement.m_text;
    return errSecSuccess;
}

// -- certificates and code ---------------------------------------------------------------------

std::optional<QString> Certificate::subjectSummary() const
{
    X509Ptr certificate = readDer(m_der.toStdString());
    if (!certificate) {
        ERR_clear_error();
        return std::nullopt;
    }
    const auto names = subjectValues(certificate.get(), NID_commonName);
    if (names.empty())
        return std::nullopt;
    // When the subject has several common names, the last one is the summary.
    return QString::fromStdString(names.back());
}

// Looks only at the kind of thing at `path`, not at its signature: a folder must hold a Contents
// folder, and anything else must be a regular file. stat() follows links, so a link to a bundle is
// accepted and keeps its own path.
Status createStaticCode(const QString &path, std::optional<StaticCode> &code)
{
    code.reset();
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    if (path.isEmpty() || ::stat(native.constData(), &info) != 0)
        return errSecCSStaticCodeNotFound;
    StaticCode found;
    found.m_path = path;
    // "/A/X.app//" becomes "/A/X.app", so paths built by adding "/Contents" or a signature's name
    // stay regular. The size test keeps "/" itself from becoming empty.
    while (found.m_path.size() > 1 && found.m_path.endsWith(QLatin1Char('/')))
        found.m_path.chop(1);
    if (S_ISDIR(info.st_mode)) {
        struct stat contents {};
        if (::stat((native + "/Contents").constData(), &contents) != 0 || !S_ISDIR(contents.st_mode))
            return errSecCSBadBundleFormat;
        found.m_bundle = true;
    } else if (!S_ISREG(info.st_mode)) {
        return errSecCSBadObjectFormat;
    }
    // Shared by pointer, so copies of this object also share what checkValidity() has found out. A
    // new object for the same path starts with nothing remembered.
    found.m_verified = std::make_shared<StaticCode::Verified>();
    code = found;
    return errSecSuccess;
}

Status createHeldCode(const QString &path, std::optional<StaticCode> &code)
{
    const Status status = createStaticCode(path, code);
    if (status != errSecSuccess)
        return status;
    const Loaded loaded = load(*code);
    // Any failure to read, not just a missing signature, is held as an empty text, which load()
    // later reports as unsigned. The call itself still succeeds. From here on the code is judged
    // by this text even if the file on disk is replaced.
    code->m_held = std::make_shared<const std::string>(loaded.status == errSecSuccess ? loaded.text : std::string());
    return errSecSuccess;
}

Status copySelf(std::optional<StaticCode> &code)
{
    // A local static is initialised once, even with several threads calling. So the program's
    // signature is the one found at the first call, and a failure is kept as well. The copies
    // handed out share one memory of outcomes.
    static const std::pair<Status, std::optional<StaticCode>> self = [] {
        std::optional<StaticCode> own;
        const auto bundle = Bundle::main();
        // Outside a bundle the executable file itself is the code.
        const QString path = bundle ? bundle->path : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
        const Status status = createHeldCode(path, own);
        return std::pair{status, own};
    }();
    code = self.second;
    return self.first;
}

namespace {

std::string quoted(const std::string &text)
{
    // The reverse of what tokenize() does with a quoted text: a"b becomes "a\"b". Without the
    // escapes, a quote inside an identifier would end the text early and change the meaning of the
    // requirement.
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

bool satisfies(const std::string &text, Subject &subject)
{
    auto tokens = tokenize(text);
    NodePtr root = tokens ? Parser(std::move(*tokens)).requirement() : nullptr;
    // Text that does not parse and a requirement that does not hold both give false; the caller
    // cannot tell them apart.
    return root && evaluate(*root, subject);
}

} // namespace

Status copyDesignatedRequirement(const StaticCode &code, std::optional<Requirement> &requirement)
{
    // Works from what the signature says, without verifying it or the files; that is the task of
    // checkValidity(). Ad-hoc code has no certificates to name, so it is tied to its own hash, and
    // any change to the manifest's body gives another requirement.
    requirement.reset();
    const Loaded loaded = load(code);
    if (loaded.status != errSecSuccess)
        return loaded.status;
    // A text that fails before its identifier counts as no signature at all; one that breaks after
    // it counts as a damaged signature.
    if (!loaded.parsed.complete)
        return loaded.parsed.hasIdentifier ? errSecCSSignatureInvalid : errSecCSUnsigned;
    const Seal::Manifest &manifest = loaded.parsed.manifest;
    const std::string cdhash = Seal::cdhash(manifest);
    std::string text;
    if (manifest.flags & kSecCodeSignatureAdhoc) {
        text = "cdhash H\"" + hex(cdhash) + '"';
    } else {
        std::vector<X509Ptr> chain;
        for (const std::string &der : manifest.certificates) {
            chain.push_back(readDer(der));
            if (!chain.back()) {
                ERR_clear_error();
                return errSecCSSignatureInvalid;
            }
        }
        if (chain.empty())
            return errSecCSSignatureInvalid;
        Subject subject{manifest.identifier, cdhash, &chain, {}, false};
        const std::string identifier = "identifier " + quoted(manifest.identifier);
        const auto units = subjectValues(chain.front().get(), NID_organizationalUnitName);
        // For a certificate without an organizational unit this text is still built, but the test
        // of `units` below keeps it from being used.
        const std::string developerId =
            identifier
            + " and anchor apple generic and certificate 1[field.1.2.840.113635.100.6.2.6] exists and certificate "
              "leaf[field.1.2.840.113635.100.6.1.13] exists and certificate leaf[subject.OU] = "
            + (units.empty() ? std::string("\"\"") : quoted(units.front()));
        // The candidates are tried in order and the first that this very code satisfies is taken.
        // The last one needs no trusted root: it names the chain's own root by hash, so it also
        // works for a certificate made by the user.
        if (satisfies("anchor apple", subject))
            text = identifier + " and anchor apple";
        else if (!units.empty() && satisfies(developerId, subject))
            text = developerId;
        else
            text = identifier + " and certificate root = H\"" + hex(certificateHash(chain.back().get())) + '"';
    }
    // The text goes through the ordinary parser, so the result has both its tree and its text,
    // like a requirement written by hand.
    return createRequirement(QString::fromStdString(text), requirement);
}

Status copySigningInformation(const StaticCode &code, SigningInformation &information)
{
    information = {};
    const Loaded loaded = load(code);
    // Unsigned code is not an error here: the call succeeds and the information stays empty.
    // parse() accepts no empty identifier, so an empty one in the result means there was no
    // signature.
    if (loaded.status != errSecSuccess)
        return loaded.status == errSecCSUnsigned ? errSecSuccess : loaded.status;
    const Seal::Parsed &parsed = loaded.parsed;
    if (!parsed.hasIdentifier)
        return errSecCSSignatureInvalid;
    const Seal::Manifest &manifest = parsed.manifest;
    information.identifier = QString::fromStdString(manifest.identifier);
    // A signature can break off after any field. What was read before that is still handed out,
    // together with errSecCSSignatureInvalid at the end, so a caller must not take filled fields
    // for a valid signature.
    if (parsed.hasFlags)
        information.flags = manifest.flags;
    if (manifest.team)
        information.teamIdentifier = QString::fromStdString(*manifest.team);
    for (const std::string &der : manifest.certificates)
        information.certificates.append(Certificate(QByteArray::fromStdString(der)));
    if (manifest.entitlements) {
        const PropertyList::Parsed entitlements =
            PropertyList::parse(QByteArray::fromStdString(*manifest.entitlements));
        // Entitlements that do not parse, or are not a dictionary, are left out without changing
        // the status.
        if (entitlements.ok() && entitlements.value.typeId() == QMetaType::QVariantMap)
            information.entitlements = entitlements.value.toMap();
    }
    return parsed.complete ? errSecSuccess : errSecCSSignatureInvalid;
}

// What one object verified, by validity flags: the outcome, and for a valid signature what the
// requirements are checked against.
struct StaticCode::Verified {
    // Failures are stored as well, possibly with some fields already filled. The identifier, hash
    // and chain are used only when `status` is errSecSuccess.
    struct Outcome {
        Status status = errSecSuccess;
        std::string identifier;
        std::string cdhash;
        std::vector<X509Ptr> chain;
    };
    // Held for the whole of checkValidity(), the validation included, so a second thread asking
    // about the same object waits for the answer instead of reading every file again.
    std::mutex lock;
    std::map<std::uint32_t, Outcome> byFlags;
};

namespace {

Status validateLoaded(const StaticCode &code, const Loaded &loaded, std::uint32_t flags, std::string &identifier,
                      std::string &cdhash, std::vector<X509Ptr> &chain);

// The signature, its chain and team, and the sealed files as `flags` ask.
Status validate(const StaticCode &code, std::uint32_t flags, std::string &identifier, std::string &cdhash,
                std::vector<X509Ptr> &chain)
{
    return validateLoaded(code, load(code), flags, identifier, cdhash, chain);
}

// Every sealed entry as the seal holds it, optional ones possibly gone, and nothing else.
bool sameAsSealed(const std::map<std::string, Seal::Entry> &sealed, const std::map<std::string, Seal::Entry> &found)
{
    // Two passes are needed. With a and b sealed and a, b and c found, this loop is content and
    // only the second pass notices c. An optional entry may be gone, but when it is there it has
    // to match like the others.
    for (const auto &[relative, entry] : sealed) {
        const auto there = found.find(relative);
        if (there == found.end() ? Seal::ruleFor(relative) != Seal::Rule::Optional : there->second != entry)
            return false;
    }
    return std::all_of(found.begin(), found.end(),
                       [&sealed](const auto &item) { return sealed.count(item.first) != 0; });
}

Status validateLoaded(const StaticCode &code, const Loaded &loaded, std::uint32_t flags, std::string &identifier,
                      std::string &cdhash, std::vector<X509Ptr> &chain)
{
    // The order of the checks decides which status is returned when several things are wrong:
    // form, signature, team, executable, Info.plist, other files, nested code, links. The out
    // parameters can be partly filled after a failure, and `chain` has to come in empty because
    // certificates are appended to it.
    if (loaded.status != errSecSuccess)
        return loaded.status;
    if (!loaded.parsed.complete)
        return errSecCSSignatureInvalid;
    const Seal::Manifest &manifest = loaded.parsed.manifest;
    const bool adhoc = manifest.flags & kSecCodeSignatureAdhoc;
    identifier = manifest.identifier;
    cdhash = Seal::cdhash(manifest);

    // The signature over the manifest and the chain above its leaf.
    if (!adhoc) {
        // parse() accepts a text without certificates or signature as complete, since ad-hoc code
        // has neither. Code that does not call itself ad-hoc needs both.
        if (manifest.certificates.empty() || !manifest.signature)
            return errSecCSSignatureInvalid;
        for (const std::string &der : manifest.certificates) {
            chain.push_back(readDer(der));
            if (!chain.back()) {
                ERR_clear_error();
                return errSecCSSignatureInvalid;
            }
        }
        // The first certificate is the leaf, whose key made the signature. The signed bytes are
        // written again from the manifest instead of being cut from the file, so the signature
        // covers exactly the values used below.
        const bool holds =
            chainHolds(chain) && signatureHolds(chain.front().get(), *manifest.signature, Seal::body(manifest));
        // Failed OpenSSL calls leave entries in the thread's error queue. They are cleared before
        // either outcome so that later, unrelated calls do not find them.
        ERR_clear_error();
        if (!holds)
            return errSecCSSignatureFailed;
        // A team named in the signature is the leaf certificate's.
        if (manifest.team) {
            const auto units = subjectValues(chain.front().get(), NID_organizationalUnitName);
            // The team has to be one of the leaf's organizational units; which one does not
            // matter.
            if (std::find(units.begin(), units.end(), *manifest.team) == units.end())
                return errSecCSInvalidTeamIdentifier;
        }
    }

    const std::string root = QFile::encodeName(code.path()).toStdString();
    auto inBundle = [&](const std::string &relative) { return root + '/' + relative; };
    if (code.isBundle()) {
        if (!manifest.info)
            return errSecCSSignatureInvalid;
        // at() cannot throw here or below: parse() completes a manifest only when the executable,
        // and Info.plist if named, are among the sealed files. Both are checked apart from the
        // other files, so each has its own status, and Info.plist is checked even when resources
        // are not.
        if (!(flags & kSecCSDoNotValidateExecutable)
            && !matches(inBundle(manifest.executable), manifest.sealed.at(manifest.executable)))
            return errSecCSSignatureFailed;
        if (!matches(inBundle(*manifest.info), manifest.sealed.at(*manifest.info)))
            return errSecCSInfoPlistFailed;
    } else {
        // A single file seals itself alone; its name may have changed since, as on a Mac.
        if (manifest.info || manifest.sealed.size() != 1)
            return errSecCSSignatureInvalid;
        if (!(flags & kSecCSDoNotValidateExecutable) && !matches(root, manifest.sealed.begin()->second))
            return errSecCSSignatureFailed;
    }

    if (code.isBundle() && !(flags & kSecCSDoNotValidateResources)) {
        // Passing the sealed entries lets the scan skip reading files that already differ by kind
        // or size.
        const Seal::Scan found = Seal::scanBundle(root, &manifest.sealed);
        // Something beside Contents has its own status, so it is looked for before the general
        // answer for files that cannot be sealed or do not match.
        for (const std::string &relative : found.unsealable) {
            if (Seal::ruleFor(relative) == Seal::Rule::Root)
                return errSecCSUnsealedAppRoot;
        }
        if (!found.unsealable.empty() || !sameAsSealed(manifest.sealed, found.entries))
            return errSecCSBadResource;
        // Nested code holds as its own signature says, checked as this one is.
        for (const auto &[relative, entry] : manifest.sealed) {
            if (!entry.nested)
                continue;
            // The nested object has its own memory and its own lock, so calling checkValidity()
            // again does not wait for the lock that the outer call still holds. The same flags are
            // passed on, so inner code is checked as strictly as outer code, to any depth.
            std::optional<StaticCode> nested;
            if (createStaticCode(QFile::decodeName(inBundle(relative).c_str()), nested) != errSecSuccess
                || checkValidity(*nested, flags) != errSecSuccess)
                return errSecCSBadResource;
        }
        if (flags & kSecCSStrictValidate) {
            for (const auto &[relative, entry] : manifest.sealed) {
                if (!entry.link)
                    continue;
                char target[4096];
                // readlink() does not end the text with a zero, so the string is built from the
                // returned length.
                const ssize_t length = ::readlink(inBundle(relative).c_str(), target, sizeof target);
                if (length < 0 || leavesBundle(relative, std::string(target, size_t(length))))
                    return errSecCSInvalidSymlink;
            }
        }
    }
    return errSecSuccess;
}

} // namespace

// Where checkValidity() stops at the first mismatch, this lists the missing, altered and added
// paths. The executable, Info.plist and signature are checked first, and when one of them fails
// that status comes back with empty lists. Nothing is remembered between calls: each one scans the
// folder again.
Status checkSealedCode(const StaticCode &code, SealDifferences &differences)
{
    differences = {};
    // The manifest compared below is the one whose signature was checked.
    const Loaded loaded = load(code);
    std::string identifier, cdhash;
    std::vector<X509Ptr> chain;
    // The other files are left out here because the scan below compares them one by one.
    const Status status = validateLoaded(code, loaded, kSecCSDoNotValidateResources, identifier, cdhash, chain);
    if (status != errSecSuccess)
        return status;
    if (!code.isBundle())
        return errSecSuccess;
    const Seal::Manifest &manifest = loaded.parsed.manifest;
    const std::string root = QFile::encodeName(code.path()).toStdString();
    const Seal::Scan found = Seal::scanBundle(root, &manifest.sealed);
    // What cannot be sealed is reported as added. This can include a sealed file that has become
    // unreadable, which is then listed as missing as well.
    differences.added = found.unsealable;

    for (const auto &[relative, entry] : manifest.sealed) {
        const auto there = found.entries.find(relative);
        if (there == found.entries.end()) {
            if (Seal::ruleFor(relative) != Seal::Rule::Optional)
                differences.missing.push_back(relative);
            continue;
        }
        const Seal::Entry &now = there->second;
        // A file that became a link, or a folder that became nested code, is altered whatever its
        // digest says, so the kinds are compared first.
        bool altered = now.link != entry.link || now.nested != entry.nested;
        if (!altered && entry.nested) {
            std::optional<StaticCode> nested;
            SealDifferences inner;
            // The cheapest test comes first: the digest of the nested manifest against the sealed
            // one. Only if that is the same are the nested files themselves compared. `inner` is
            // dropped, so the outer list names just the nested bundle and not the file inside it.
            altered = now.digest != entry.digest
                      || createStaticCode(QFile::decodeName((root + '/' + relative).c_str()), nested) != errSecSuccess
                      || checkSealedCode(*nested, inner) != errSecSuccess;
        } else if (!altered) {
            // Every sealed file, data included: an interpreter runs a rewritten .el or .qml as
            // surely as a loader runs a rewritten library.
            altered = now.digest != entry.digest;
        }
        if (altered)
            differences.altered.push_back(relative);
    }
    for (const auto &[relative, entry] : found.entries) {
        if (!manifest.sealed.count(relative))
            differences.added.push_back(relative);
    }
    // The program macOS starts is the one Info.plist names.
    const PropertyList::Parsed info = Bundle::readInfo(code.path());
    if (const auto executable = PropertyList::string(info.value, QStringLiteral("CFBundleExecutable"))) {
        // A CFBundleExecutable of X gives Contents/MacOS/X. When the signature names another path
        // as its executable, the one from Info.plist is listed as added.
        const std::string named = "Contents/MacOS/" + QFile::encodeName(*executable).toStdString();
        if (named != manifest.executable)
            differences.added.push_back(named);
    }
    return differences.empty() ? errSecSuccess : errSecCSBadResource;
}

Status checkValidity(const StaticCode &code, std::uint32_t flags, const Requirement *requirement)
{
    constexpr std::uint32_t understood = kSecCSCheckAllArchitectures | kSecCSDoNotValidateExecutable
                                         | kSecCSDoNotValidateResources | kSecCSStrictValidate;
    // An unknown flag is refused instead of ignored: the caller may be asking for a check that
    // would then silently not take place.
    if (flags & ~understood)
        return errSecCSInvalidFlags;

    // An object not made by createStaticCode() remembers nothing.
    const std::shared_ptr<StaticCode::Verified> verified =
        code.m_verified ? code.m_verified : std::make_shared<StaticCode::Verified>();
    const std::lock_guard hold(verified->lock);
    auto known = verified->byFlags.find(flags);
    // The first answer for a set of flags stays for the life of the object, failures included. To
    // notice later changes on disk, a caller has to create a new StaticCode. Other flags are a
    // separate entry and are validated on their own.
    if (known == verified->byFlags.end()) {
        StaticCode::Verified::Outcome outcome;
        outcome.status = validate(code, flags, outcome.identifier, outcome.cdhash, outcome.chain);
        known = verified->byFlags.emplace(flags, std::move(outcome)).first;
    }
    const StaticCode::Verified::Outcome &outcome = known->second;
    if (outcome.status != errSecSuccess)
        return outcome.status;

    if (requirement && requirement->m_root) {
        // The requirement is evaluated on each call and its result is not remembered. The subject
        // borrows the chain from the stored outcome, which the lock still protects here.
        Subject subject{outcome.identifier, outcome.cdhash, &outcome.chain, {}, false};
        if (!evaluate(*requirement->m_root, subject))
            return errSecCSReqFailed;
    }
    return errSecSuccess;
}

// -- the on-disk form ----------------------------------------------------------------------------

namespace Seal {

std::string signaturePath(const std::string &codePath, bool bundle)
{
    // For a single file /a/tool the signature is /a/.tool.codesign, and for plain tool it is
    // .tool.codesign. Slashes at the end are dropped first, since otherwise the name after the
    // last slash would be empty.
    std::string path = codePath;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (bundle)
        return path + '/' + bundleSignature;
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + '.' + name + ".codesign";
}

bool isSafeRelativePath(const std::string &path)
{
    // Entries are written one to a line, so a newline in a path would break the format, and a zero
    // byte would cut the path short in system calls.
    if (path.empty() || path.find('\n') != std::string::npos || path.find('\0') != std::string::npos)
        return false;
    size_t start = 0;
    // The <= lets a slash at the end show up as an empty last part: in "a/" the second round
    // starts at 2, equal to the size, and is refused. An absolute path is refused in the same way,
    // by its empty first part.
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

std::string body(const Manifest &manifest)
{
    // These are the exact bytes that are signed and hashed, so a change of order, spacing or
    // spelling would invalidate existing signatures and hashes. parse() expects the same order.
    // Certificates and signature are left out because they are added around the signed part by
    // render().
    char flags[16];
    std::snprintf(flags, sizeof flags, "0x%08x", manifest.flags);
    std::string text = std::string(header) + '\n';
    text += "identifier " + manifest.identifier + '\n';
    text += std::string("flags ") + flags + '\n';
    if (manifest.team)
        text += "team " + *manifest.team + '\n';
    text += "executable " + manifest.executable + '\n';
    if (manifest.info)
        text += "info " + *manifest.info + '\n';
    if (manifest.entitlements)
        text += "entitlements " + base64(*manifest.entitlements) + '\n';
    // The map gives the paths in ascending order, so the same set of files always gives the same
    // text. parse() insists on that order.
    for (const auto &[path, entry] : manifest.sealed) {
        text += (entry.nested ? "nested " : entry.link ? "link " : "file ") + hex(entry.digest);
        if (!entry.nested && !entry.link && entry.size)
            text += ':' + std::to_string(*entry.size);
        text += ' ' + path + '\n';
    }
    return text;
}

std::string codeDigest(const Manifest &manifest)
{
    const std::string signedPart = body(manifest);
    // All 32 bytes. nestedDigest() uses this value as the digest of nested code, so an outer seal
    // holds the inner manifest and, through it, the inner files.
    return sha256(signedPart.data(), signedPart.size());
}

std::string cdhash(const Manifest &manifest)
{
    const std::string signedPart = body(manifest);
    // The first 20 of the 32 bytes, the length that a hash in a requirement has.
    return sha256(signedPart.data(), signedPart.size()).substr(0, 20);
}

std::string render(const Manifest &manifest)
{
    std::string text = body(manifest);
    for (const std::string &certificate : manifest.certificates)
        text += "certificate " + base64(certificate) + '\n';
    if (manifest.signature)
        text += "signature " + base64(*manifest.signature) + '\n';
    // The closing line lets parse() recognise a text that was cut off at the end of a line.
    return text + "end\n";
}

Parsed parse(const std::string &text)
{
    // Reads the lines strictly in the order body() and render() write them. At the first deviation
    // it returns what it has, with `complete` still false; `hasIdentifier` and `hasFlags` tell how
    // far it came.
    Parsed parsed;
    Manifest &manifest = parsed.manifest;
    if (text.size() > maximumSize)
        return parsed;
    size_t position = 0;
    std::string_view line;
    auto next = [&]() {
        // Only text ended by a newline is a line, so a file whose last newline is missing is
        // incomplete.
        const size_t end = text.find('\n', position);
        if (end == std::string::npos)
            return false;
        line = std::string_view(text).substr(position, end - position);
        position = end + 1;
        return true;
    };
    auto rest = [&](std::string_view prefix) { return std::string(line.substr(prefix.size())); };

    if (!next() || line != header)
        return parsed;
    if (!next() || !startsWith(line, "identifier ") || line.size() == 11)
        return parsed;
    manifest.identifier = rest("identifier ");
    parsed.hasIdentifier = true;

    // 16 characters are the 8 of "flags 0x" and 8 digits, which body() always writes in full.
    if (!next() || line.size() != 16 || !startsWith(line, "flags 0x"))
        return parsed;
    const auto flags = unhex(line.substr(8));
    if (!flags)
        return parsed;
    // The first byte is the highest. The digits 00010002 go through 0, 1 and 256 to 65538, which
    // is 0x00010002.
    for (unsigned char byte : *flags)
        manifest.flags = (manifest.flags << 8) | byte;
    parsed.hasFlags = true;

    if (!next())
        return parsed;
    if (startsWith(line, "team ")) {
        if (line.size() == 5)
            return parsed;
        manifest.team = rest("team ");
        if (!next())
            return parsed;
    }
    if (!startsWith(line, "executable ") || !isSafeRelativePath(rest("executable ")))
        return parsed;
    manifest.executable = rest("executable ");
    if (!next())
        return parsed;
    if (startsWith(line, "info ")) {
        if (!isSafeRelativePath(rest("info ")))
            return parsed;
        manifest.info = rest("info ");
        if (!next())
            return parsed;
    }
    if (startsWith(line, "entitlements ")) {
        const auto entitlements = unbase64(line.substr(13));
        if (!entitlements)
            return parsed;
        manifest.entitlements = *entitlements;
        if (!next())
            return parsed;
    }
    while (startsWith(line, "file ") || startsWith(line, "link ") || startsWith(line, "nested ")) {
        const bool nested = startsWith(line, "nested ");
        const bool file = startsWith(line, "file ");
        // The length of the keyword with its space. From there a line needs 64 digits for the
        // digest, a space and at least one character of a path.
        const size_t at = nested ? 7 : 5;
        if (line.size() < at + 64 + 2)
            return parsed;
        const auto digest = unhex(line.substr(at, 64));
        size_t end = at + 64;
        // A file's size may follow its digest: "file <hex>:<bytes> <path>".
        std::optional<std::uint64_t> size;
        if (file && line[end] == ':') {
            const size_t digits = line.find_first_not_of("0123456789", end + 1);
            // For ":120 " there are 3 digits. At most 19 are allowed because the largest such
            // number still fits into 64 bits, so std::stoull() cannot throw.
            if (digits == std::string_view::npos || digits == end + 1 || digits - end - 1 > 19)
                return parsed;
            size = std::stoull(std::string(line.substr(end + 1, digits - end - 1)));
            end = digits;
        }
        if (line.size() < end + 2 || line[end] != ' ')
            return parsed;
        const std::string path(line.substr(end + 1));
        // Each path has to be greater than the one before it. That refuses duplicates, which would
        // otherwise overwrite each other in the map, and leaves one possible order for a given set
        // of files.
        if (!digest || !isSafeRelativePath(path)
            || (!manifest.sealed.empty() && manifest.sealed.rbegin()->first >= path))
            return parsed;
        manifest.sealed[path] = Entry{startsWith(line, "link "), *digest, nested, size};
        if (!next())
            return parsed;
    }
    while (startsWith(line, "certificate ")) {
        const auto der = unbase64(line.substr(12));
        if (!der)
            return parsed;
        manifest.certificates.push_back(*der);
        if (!next())
            return parsed;
    }
    if (startsWith(line, "signature ")) {
        const auto signature = unbase64(line.substr(10));
        if (!signature)
            return parsed;
        manifest.signature = *signature;
        if (!next())
            return parsed;
    }
    // Nothing may follow the closing line.
    if (line != "end" || position != text.size())
        return parsed;

    // The executable and Info.plist must be sealed as ordinary files, not as links or nested code.
    // validateLoaded() relies on this when it looks them up without checking.
    const auto executable = manifest.sealed.find(manifest.executable);
    if (executable == manifest.sealed.end() || executable->second.link || executable->second.nested)
        return parsed;
    if (manifest.info) {
        const auto info = manifest.sealed.find(*manifest.info);
        if (info == manifest.sealed.end() || info->second.link || info->second.nested)
            return parsed;
    }
    parsed.complete = true;
    return parsed;
}

namespace {

// What each file held when it was last hashed, by its identity: a file of the same device, inode,
// size and change time holds the same bytes, since every write, truncation or rename gives it a new
// change time. So each check reads only what changed since the last one, whatever its kind.
struct KnownDigest {
    std::uint64_t size = 0;
    std::int64_t changeSeconds = 0;
    std::int64_t changeNanoseconds = 0;
    std::string digest;
};
// Guards the map only, not the hashing. Two threads may read the same file at once, and each then
// stores its own result.
std::mutex knownDigestsLock;
std::map<std::pair<std::uint64_t, std::uint64_t>, KnownDigest> knownDigests; // (device, inode) →
// Past this many files the memory starts afresh.
constexpr std::size_t knownDigestsLimit = 1 << 17;
// A file changed this recently is not kept: a write within the same tick of the clock that stamps
// change times would leave its change time as it was.
constexpr std::int64_t settledSeconds = 2;

bool sameFile(const KnownDigest &known, const struct stat &info)
{
    // Device and inode are not compared here, as they are the key in the map; fileDigest()
    // compares them itself.
    return known.size == std::uint64_t(info.st_size) && known.changeSeconds == info.st_ctim.tv_sec
           && known.changeNanoseconds == info.st_ctim.tv_nsec;
}

std::optional<std::string> knownDigest(const struct stat &info)
{
    const std::lock_guard hold(knownDigestsLock);
    const auto known = knownDigests.find({std::uint64_t(info.st_dev), std::uint64_t(info.st_ino)});
    if (known == knownDigests.end() || !sameFile(known->second, info))
        return std::nullopt;
    return known->second.digest;
}

void keepDigest(const struct stat &info, const std::string &digest)
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // A file changed at second 100 is not kept at 101 but is at 102. A change time in the future
    // gives a negative difference and is not kept either.
    if (now.tv_sec - info.st_ctim.tv_sec < settledSeconds)
        return;
    const std::lock_guard hold(knownDigestsLock);
    // Clearing the map at 131072 entries bounds its memory. It costs no correctness: the files are
    // just hashed again when next asked for.
    if (knownDigests.size() >= knownDigestsLimit)
        knownDigests.clear();
    knownDigests[{std::uint64_t(info.st_dev), std::uint64_t(info.st_ino)}] =
        KnownDigest{std::uint64_t(info.st_size), info.st_ctim.tv_sec, info.st_ctim.tv_nsec, digest};
}

} // namespace

std::optional<std::string> fileDigest(const std::string &path)
{
    const UntrustedFile::Opened opened =
        UntrustedFile::open(QByteArray::fromStdString(path), UntrustedFile::Links::Refuse);
    if (opened.fd < 0)
        return std::nullopt;
    // Owns the descriptor from here, so each return closes it. All that follows uses this
    // descriptor and not the path, so the information, the bytes and the later check belong to one
    // file even if its name is given to another meanwhile.
    const Fd file(opened.fd);
    const int fd = file.get();
    if (const auto known = knownDigest(opened.info))
        return known;
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    bool ok = context && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1;
    std::vector<char> buffer(1 << 20);
    // Not the bounded reader: the file streams into the digest, whatever its size.
    while (ok) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        // Zero is the end of the file and a negative number an error; a file read only in part
        // must not give a digest.
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        ok = EVP_DigestUpdate(context, buffer.data(), size_t(got)) == 1;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    ok = ok && EVP_DigestFinal_ex(context, digest, &length) == 1;
    EVP_MD_CTX_free(context);
    if (!ok)
        return std::nullopt;
    std::string result(reinterpret_cast<const char *>(digest), length);
    // Kept only when the file did not change while it was read.
    struct stat after {};
    // Compares the state at opening with the state after reading. If they differ, the digest is
    // still returned but not remembered, since it might not belong to the file's present identity.
    if (::fstat(fd, &after) == 0 && after.st_dev == opened.info.st_dev && after.st_ino == opened.info.st_ino
        && sameFile(
            KnownDigest{
                std::uint64_t(opened.info.st_size), opened.info.st_ctim.tv_sec, opened.info.st_ctim.tv_nsec, {}},
            after))
        keepDigest(after, result);
    return result;
}

std::optional<std::string> linkDigest(const std::string &path)
{
    char target[4096];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    // A target that fills the buffer may have been cut, so the longest one accepted has 4095
    // bytes.
    if (length < 0 || size_t(length) >= sizeof target)
        return std::nullopt;
    return sha256(target, size_t(length));
}

Rule ruleFor(const std::string &relativePath)
{
    static const std::string contents = "Contents/";
    // The first rule that fits wins, so the order matters. Under Contents,
    // Resources/de.lproj/a.strings is Optional, the same file in Base.lproj is Seal, and a
    // locversion.plist in de.lproj is Omit. Anything not under Contents is Root.
    if (relativePath == "Contents")
        return Rule::Seal;
    if (!startsWith(relativePath, contents))
        return Rule::Root;
    const std::string path = relativePath.substr(contents.size());
    const std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    const auto under = [&path](const char *folder) {
        const std::string prefix = folder;
        return path == prefix || startsWith(path, prefix + '/');
    };
    // Tested before the other locations, so a .DS_Store is left out in any folder under Contents.
    // The signature's own folder has to be left out because the signature cannot hold a digest of
    // itself.
    if (under("_CodeSignature") || under("_MASReceipt") || path == "PkgInfo" || name == ".DS_Store")
        return Rule::Omit;
    if (startsWith(path, "Resources/")) {
        // Starts searching at 10, just after "Resources/".
        if (path.find(".lproj/", 10) == std::string::npos || startsWith(path, "Resources/Base.lproj/"))
            return Rule::Seal;
        return name == "locversion.plist" ? Rule::Omit : Rule::Optional;
    }
    for (const char *location : {"MacOS", "Frameworks", "SharedFrameworks", "PlugIns", "Plug-ins", "XPCServices",
                                 "Helpers", "Library/Automator", "Library/Spotlight", "Library/LoginItems"}) {
        // The slash is required, so the folder Contents/MacOS itself falls through to Seal, and
        // only what lies in it is a nested location.
        if (startsWith(path, std::string(location) + '/'))
            return Rule::NestedLocation;
    }
    return Rule::Seal;
}

namespace {

// The first bytes of a regular file, read without following a link; empty when it cannot be read.
std::string headOf(const std::string &path, std::size_t size)
{
    const UntrustedFile::Opened opened =
        UntrustedFile::open(QByteArray::fromStdString(path), UntrustedFile::Links::Refuse);
    if (opened.fd < 0)
        return {};
    const Fd file(opened.fd);
    std::string head(size, '\0');
    std::size_t got = 0;
    // read() may give fewer bytes than asked for, so it is repeated until the size is reached or
    // the file ends. A shorter file gives a shorter result, which isProgramHead() allows for.
    while (got < size) {
        const ssize_t part = ::read(file.get(), head.data() + got, size - got);
        if (part < 0 && errno == EINTR)
            continue;
        if (part <= 0)
            break;
        got += std::size_t(part);
    }
    head.resize(got);
    return head;
}

bool isProgramHead(const std::string &head)
{
    if (head.size() >= 2 && head[0] == '#' && head[1] == '!')
        return true;
    if (head.size() < 4)
        return false;
    // The cast to unsigned comes first; a byte such as 0xca in a signed char would otherwise fill
    // the upper bits and spoil the combined number.
    const auto byte = [&head](std::size_t at) { return std::uint32_t(static_cast<unsigned char>(head[at])); };
    // The first byte becomes the highest: 7f 45 4c 46 gives 0x7f454c46. Since the order is fixed
    // here, formats that come in either byte order are listed below in both.
    const std::uint32_t magic = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
    return magic == 0x7f454c46 // ELF
           || magic == 0xfeedface || magic == 0xfeedfacf || magic == 0xcefaedfe || magic == 0xcffaedfe
           || magic == 0xcafebabe || magic == 0xbebafeca; // Mach-O, thin and universal; Java classes
}

} // namespace

bool isExecutable(const std::string &path)
{
    struct stat info {};
    // lstat() looks at the link itself, so a link is not executable even when it points to a
    // program.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    if (info.st_mode & 0111)
        return true;
    // A program without its execute bit still runs through an interpreter or a loader.
    return isProgramHead(headOf(path, 4));
}

namespace {

// What a file whose size is not the sealed one is found to hold: never a digest.
constexpr std::string_view notADigest = "size differs";

bool isFolder(const std::string &path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The signed part of nested code's signature, by its digest; empty when it has none that reads.
std::string nestedDigest(const std::string &bundle)
{
    const UntrustedFile::Result file = UntrustedFile::read(QFile::decodeName(signaturePath(bundle, true).c_str()),
                                                           maximumSize, UntrustedFile::Links::Refuse);
    if (!file.ok())
        return {};
    const Parsed parsed = parse(file.bytes.toStdString());
    // Only reads the nested signature and does not verify it or the nested files; validateLoaded()
    // and checkSealedCode() do that separately.
    return parsed.complete ? codeDigest(parsed.manifest) : std::string();
}

void scanFolder(const std::string &root, const std::string &relative, const std::map<std::string, Entry> *seal,
                Scan &scan)
{
    // Adds to `scan` and calls itself for subfolders. Files, links and nested bundles get entries;
    // an ordinary folder gets none of its own and appears only through the paths in it.
    const std::string folder = relative.empty() ? root : root + '/' + relative;
    DIR *directory = ::opendir(folder.c_str());
    if (!directory) {
        scan.unsealable.push_back(relative.empty() ? std::string(".") : relative);
        return;
    }
    std::vector<std::string> names;
    // FileWalk::names lies in platform, above this layer.
    while (const dirent *entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(directory);
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        const std::string path = relative.empty() ? name : relative + '/' + name;
        const Rule rule = ruleFor(path);
        // For a folder this leaves out everything below it as well, because it is not entered.
        if (rule == Rule::Omit)
            continue;
        if (rule == Rule::Root || !isSafeRelativePath(path)) {
            scan.unsealable.push_back(path);
            continue;
        }
        const std::string full = root + '/' + path;
        struct stat info {};
        if (::lstat(full.c_str(), &info) != 0) {
            scan.unsealable.push_back(path);
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            // A nested bundle becomes a single entry and is not entered: its own signature answers
            // for its files. A folder in such a location without Contents is scanned like any
            // other.
            if (rule == Rule::NestedLocation && isFolder(full + "/Contents")) {
                const std::string digest = nestedDigest(full);
                // The entry is still added below, with an empty digest. That never equals a sealed
                // digest of 32 bytes, so a bundle that lost its signature shows up as altered.
                if (digest.empty())
                    scan.unsignedNested.push_back(path);
                scan.entries[path] = Entry{false, digest, true, std::nullopt};
            } else {
                scanFolder(root, path, seal, scan);
            }
            continue;
        }
        if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
            scan.unsealable.push_back(path);
            continue;
        }
        const bool link = S_ISLNK(info.st_mode);
        const auto size = link ? std::nullopt : std::optional<std::uint64_t>(std::uint64_t(info.st_size));
        // Only when comparing with a seal can reading be saved. Links are digested in any case, as
        // that takes a single readlink().
        if (!link && seal) {
            // A file the seal does not hold as one is added or altered whatever it holds, and one
            // whose size is not the sealed one is altered: neither is read.
            const auto sealed = seal->find(path);
            if (sealed == seal->end() || sealed->second.link || sealed->second.nested) {
                scan.entries[path] = Entry{false, {}, false, size};
                continue;
            }
            if (sealed->second.size && *sealed->second.size != *size) {
                scan.entries[path] = Entry{false, std::string(notADigest), false, size};
                continue;
            }
        }
        const auto digest = link ? linkDigest(full) : fileDigest(full);
        if (!digest)
            scan.unsealable.push_back(path);
        else
            scan.entries[path] = Entry{link, *digest, false, size};
    }
}

} // namespace

Scan scanBundle(const std::string &bundle, const std::map<std::string, Entry> *seal)
{
    // Without `seal` each file that gets an entry is hashed, which is what sealBundle() needs.
    // With it, some entries hold no real digest and are good only for comparing.
    Scan scan;
    scanFolder(bundle, {}, seal, scan);
    return scan;
}

std::string treeState(const std::string &bundle)
{
    // Sums up names and file information without reading any file's content, so it is much cheaper
    // than a scan. It does not apply ruleFor(), so files that the seal leaves out count too. An
    // empty result means the digest could not be made.
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    if (!context || EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(context);
        return {};
    }
    const auto feed = [context](const std::string &bytes) { EVP_DigestUpdate(context, bytes.data(), bytes.size()); };
    // Folders waiting, deepest last: no recursion, whatever the depth.
    std::vector<std::string> folders{std::string()};
    while (!folders.empty()) {
        const std::string relative = std::move(folders.back());
        folders.pop_back();
        DIR *directory = ::opendir((relative.empty() ? bundle : bundle + '/' + relative).c_str());
        if (!directory) {
            feed("unlistable " + relative + '\n');
            continue;
        }
        std::vector<std::string> names;
        while (const dirent *entry = ::readdir(directory)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(directory);
        // readdir() gives names in no fixed order, so they are sorted to make the result
        // repeatable. Descending order suits the stack: of the folders a and b, b is pushed first
        // and a is taken off first.
        std::sort(names.begin(), names.end(), std::greater<>());
        for (const std::string &name : names) {
            const std::string path = relative.empty() ? name : relative + '/' + name;
            struct stat info {};
            if (::lstat((bundle + '/' + path).c_str(), &info) != 0) {
                feed("gone " + path + '\n');
                continue;
            }
            // Only the numbers go through the fixed buffer. The path, which can be long, is added
            // as a string.
            char line[160];
            std::snprintf(line, sizeof line, " %o %llu %llu %lld %lld.%09ld %lld.%09ld\n", unsigned(info.st_mode),
                          static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino),
                          static_cast<long long>(info.st_size), static_cast<long long>(info.st_mtim.tv_sec),
                          info.st_mtim.tv_nsec, static_cast<long long>(info.st_ctim.tv_sec), info.st_ctim.tv_nsec);
            feed(path + line);
            if (S_ISDIR(info.st_mode))
                folders.push_back(path);
        }
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool ok = EVP_DigestFinal_ex(context, digest, &length) == 1;
    EVP_MD_CTX_free(context);
    return ok ? std::string(reinterpret_cast<const char *>(digest), length) : std::string();
}

std::optional<std::map<std::string, Entry>> sealBundle(const std::string &bundle, std::string *problem)
{
    Scan scan = scanBundle(bundle);
    auto fail = [&](const std::string &what) {
        if (problem)
            *problem = what;
        return std::nullopt;
    };
    for (const std::string &path : scan.unsealable) {
        // The first problem ends the sealing; this test only chooses the wording, since beside
        // Contents even an ordinary file is refused.
        if (ruleFor(path) == Rule::Root)
            return fail("unsealed contents beside Contents: " + path);
        return fail("cannot be sealed (not a file, a link or a folder, or unreadable): " + path);
    }
    // The outer entry holds the digest of the inner signature, so nested code has to be signed
    // before the bundle around it.
    if (!scan.unsignedNested.empty())
        return fail("nested code is not signed: " + scan.unsignedNested.front());
    return std::move(scan.entries);
}

} // namespace Seal

} // namespace CodeSigning
