/*
 * Makes Ed25519 keys and X.509 certificates in memory and hands them out as DER chains with a leaf
 * key, for signing code, or as PEM, for TLS. A label goes through keyFor to become a key, make
 * builds and signs the certificate around it, and der or pemOf encodes the result. Nothing is
 * cached: a function that needs a root or an authority builds it again, and chains made by
 * separate calls fit together because equal labels give equal bytes. A failing OpenSSL call ends
 * the process, so callers have no error to handle.
 */
#include "Hierarchy.h"

#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace hierarchy {

namespace {

// Apple's markers: a Developer ID certification authority, a Developer ID application leaf.
const char *const developerIdAuthorityMarker = "1.2.840.113635.100.6.2.6";
const char *const developerIdApplicationMarker = "1.2.840.113635.100.6.1.13";

// Does not return, so the helpers below report no errors and may leave OpenSSL objects unfreed
// when they fail.
[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "macsim-codesign: %s failed\n", what);
    std::exit(1);
}

// Gives the raw digest of 32 bytes, not hex text; keyFor and make use the bytes directly.
std::string sha256(const std::string &text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        fail("SHA-256");
    return std::string(reinterpret_cast<const char *>(digest), length);
}

// Ed25519 keys from a fixed seed: the same label gives the same key on every run.
Key keyFor(const std::string &hierarchyName, const std::string &label)
{
    // The line feeds keep the parts apart: without them hierarchy "ab" with label "c" and
    // hierarchy "a" with label "bc" would share a key. The digest's 32 bytes are exactly the
    // length of an Ed25519 private key. Changing this text changes every derived key.
    const std::string seed = sha256("macsim-codesign key\n" + hierarchyName + '\n' + label);
    Key key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                         reinterpret_cast<const unsigned char *>(seed.data()), 32));
    if (!key)
        fail("deriving a key");
    return key;
}

// Filled by position in the initialisers below, so the order of the fields matters. An empty field
// is left out of the subject.
struct Name {
    std::string commonName, organizationalUnit, organization, country, userId;
};

void addEntry(X509_NAME *name, int nid, const std::string &value)
{
    if (value.empty())
        return;
    // Appends the value as a component of its own (-1 is the end, 0 a new set). OpenSSL limits a
    // common name, unit or organization to 64 characters and a country to exactly two, so a longer
    // value ends the program here.
    if (X509_NAME_add_entry_by_NID(name, nid, MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(value.data()),
                                   int(value.size()), -1, 0)
        != 1)
        fail("naming a certificate");
}

void addExtension(X509 *certificate, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX context;
    // The context gives the extension code both certificates; the value "hash" needs the subject's
    // public key from it.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension || X509_add_ext(certificate, extension, -1) != 1)
        fail("adding a certificate extension");
    // X509_add_ext stored a copy, so this one is still ours to free.
    X509_EXTENSION_free(extension);
}

// An extension that is there only to be there, with an ASN.1 NULL value, as Apple's markers are.
void addMarker(X509 *certificate, const char *oid)
{
    // The 1 accepts dotted numbers only, without a lookup of names.
    ASN1_OBJECT *object = OBJ_txt2obj(oid, 1);
    ASN1_OCTET_STRING *value = ASN1_OCTET_STRING_new();
    const unsigned char null[] = {0x05, 0x00};
    X509_EXTENSION *extension = nullptr;
    if (!object || !value || ASN1_OCTET_STRING_set(value, null, sizeof null) != 1
        || !(extension = X509_EXTENSION_create_by_OBJ(nullptr, object, 0, value))
        || X509_add_ext(certificate, extension, -1) != 1)
        fail("adding a marker");
    X509_EXTENSION_free(extension);
    ASN1_OCTET_STRING_free(value);
    ASN1_OBJECT_free(object);
}

// Chooses the set of extensions that make puts into a certificate.
enum class Role { Root, Authority, Leaf, SelfSigned, Server };

// One certificate, valid 2020 to 2040, serial number from its label.
Certificate make(const std::string &label, const Name &subject, EVP_PKEY *key, X509 *issuer, EVP_PKEY *issuerKey,
                 Role role, const char *marker = nullptr)
{
    Certificate certificate(X509_new());
    X509 *x = certificate.get();
    const std::string serial = sha256("macsim-codesign serial\n" + label);
    uint64_t number = 0;
    // Packs the first eight digest bytes, highest first. Without the cast a char of 0x80 or more
    // could be sign-extended and overwrite the bytes already packed.
    for (int i = 0; i < 8; ++i)
        number = (number << 8) | static_cast<unsigned char>(serial[size_t(i)]);
    // Clears the top bit so the number encodes as positive in at most eight bytes: a first byte of
    // 0xff becomes 0x7f.
    number &= 0x7fffffffffffffffULL;
    // Version numbers count from zero: 2 is X.509 version 3, the one that has extensions.
    if (X509_set_version(x, 2) != 1 || ASN1_INTEGER_set_uint64(X509_get_serialNumber(x), number) != 1
        || ASN1_TIME_set_string_X509(X509_getm_notBefore(x), "20200101000000Z") != 1
        || ASN1_TIME_set_string_X509(X509_getm_notAfter(x), "20400101000000Z") != 1)
        fail("making a certificate");
    X509_NAME *name = X509_get_subject_name(x);
    addEntry(name, NID_userId, subject.userId);
    addEntry(name, NID_commonName, subject.commonName);
    addEntry(name, NID_organizationalUnitName, subject.organizationalUnit);
    addEntry(name, NID_organizationName, subject.organization);
    addEntry(name, NID_countryName, subject.country);
    // Without an issuer the certificate names itself as issuer, which is why the subject must be
    // complete by now. The public key has to be set before the key identifier below is computed
    // from it.
    if (X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name) != 1 || X509_set_pubkey(x, key) != 1)
        fail("making a certificate");

    X509 *extensionIssuer = issuer ? issuer : x;
    switch (role) {
    case Role::Root:
        addExtension(x, extensionIssuer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(x, extensionIssuer, NID_key_usage, "critical,keyCertSign,cRLSign");
        break;
    case Role::Authority:
        // A path length of 0 lets this authority issue leaves but no further authorities.
        addExtension(x, extensionIssuer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        addExtension(x, extensionIssuer, NID_key_usage, "critical,keyCertSign,cRLSign");
        break;
    case Role::Leaf:
        // Only the leaf states that it is no authority; the code-signing usages that follow are
        // shared with the self-signed case.
        addExtension(x, extensionIssuer, NID_basic_constraints, "critical,CA:FALSE");
        [[fallthrough]];
    case Role::SelfSigned:
        addExtension(x, extensionIssuer, NID_key_usage, "critical,digitalSignature");
        addExtension(x, extensionIssuer, NID_ext_key_usage, "critical,codeSigning");
        break;
    case Role::Server:
        addExtension(x, extensionIssuer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(x, extensionIssuer, NID_key_usage, "critical,digitalSignature");
        addExtension(x, extensionIssuer, NID_ext_key_usage, "serverAuth");
        // TLS clients match the host against this name rather than the common name. The temporary
        // string lives until the call returns.
        addExtension(x, extensionIssuer, NID_subject_alt_name, ("DNS:" + subject.commonName).c_str());
        break;
    }
    // Needs the public key set above. Everything from here to the signature must stay before it,
    // since a later change to the certificate would not be covered by it.
    addExtension(x, extensionIssuer, NID_subject_key_identifier, "hash");
    if (marker)
        addMarker(x, marker);
    // Ed25519 takes no separate digest and signs deterministically.
    if (X509_sign(x, issuerKey ? issuerKey : key, nullptr) <= 0)
        fail("signing a certificate");
    return certificate;
}

std::string der(X509 *certificate)
{
    // With a null pointer OpenSSL allocates the buffer itself, so it is copied and then released
    // with OPENSSL_free.
    unsigned char *bytes = nullptr;
    const int length = i2d_X509(certificate, &bytes);
    if (length <= 0)
        fail("encoding a certificate");
    std::string out(reinterpret_cast<const char *>(bytes), size_t(length));
    OPENSSL_free(bytes);
    return out;
}

Name appleAuthorityName(const std::string &commonName)
{
    return {commonName, "Apple Certification Authority", "Apple Inc.", "US", ""};
}

// An issuer needs both parts: the certificate for its name, the key to sign with.
struct Authority {
    Key key;
    Certificate certificate;
};

// Signs itself, as no issuer is passed. The result depends on the hierarchy name alone, so rootPem
// returns the same certificate that ends the chains of apple and developer.
Authority root(const std::string &hierarchyName)
{
    Key key = keyFor(hierarchyName, "root");
    Certificate certificate =
        make(hierarchyName + "/root", appleAuthorityName("Apple Root CA"), key.get(), nullptr, nullptr, Role::Root);
    return {std::move(key), std::move(certificate)};
}

Authority authority(const Authority &root, const std::string &hierarchyName, const std::string &label,
                    const std::string &commonName, const char *marker)
{
    // The label goes into both the key and the serial number, so two authorities of one hierarchy
    // need different labels.
    Key key = keyFor(hierarchyName, label);
    Certificate certificate = make(hierarchyName + '/' + label, appleAuthorityName(commonName), key.get(),
                                   root.certificate.get(), root.key.get(), Role::Authority, marker);
    return {std::move(key), std::move(certificate)};
}

} // namespace

Signer apple()
{
    const std::string name = "Software Signing";
    const Authority top = root(trusted);
    const Authority ca =
        authority(top, trusted, "apple-authority", "Apple Code Signing Certification Authority", nullptr);
    // The prefix keeps this key apart from those of the authorities and developers in the same
    // hierarchy.
    Key key = keyFor(trusted, "apple-leaf\n" + name);
    const Certificate leaf = make(trusted + "/apple-leaf/" + name, {name, "Apple Software", "Apple Inc.", "US", ""},
                                  key.get(), ca.certificate.get(), ca.key.get(), Role::Leaf);
    return {std::move(key), {der(leaf.get()), der(ca.certificate.get()), der(top.certificate.get())}};
}

Signer developer(const std::string &name, const std::string &team, const std::string &hierarchyName)
{
    const Authority top = root(hierarchyName);
    const Authority ca = authority(top, hierarchyName, "developer-authority", "Developer ID Certification Authority",
                                   developerIdAuthorityMarker);
    Key key = keyFor(hierarchyName, "developer\n" + name + '\n' + team);
    // The team is written twice, as unit and as user ID. With an empty name the common name,
    // organization and country stay empty and addEntry skips them.
    Name subject{"", team, name, name.empty() ? "" : "US", team};
    if (!name.empty())
        subject.commonName = "Developer ID Application: " + name + " (" + team + ")";
    const Certificate leaf = make(hierarchyName + "/developer/" + name + '/' + team, subject, key.get(),
                                  ca.certificate.get(), ca.key.get(), Role::Leaf, developerIdApplicationMarker);
    return {std::move(key), {der(leaf.get()), der(ca.certificate.get()), der(top.certificate.get())}};
}

Signer selfSigned(const std::string &commonName, const std::string &team)
{
    // The fixed first argument takes the place of a hierarchy name, so the key depends on name and
    // team alone.
    Key key = keyFor("self-signed", commonName + '\n' + team);
    // Carries the same marker as a developer's leaf, but the chain ends with itself.
    const Certificate certificate = make("self-signed/" + commonName + '/' + team, {commonName, team, "", "", ""},
                                         key.get(), nullptr, nullptr, Role::SelfSigned, developerIdApplicationMarker);
    return {std::move(key), {der(certificate.get())}};
}

namespace {

// Either argument may be null and is then skipped. The key is written unencrypted.
std::string pemOf(X509 *certificate, EVP_PKEY *key = nullptr)
{
    BIO *bio = BIO_new(BIO_s_mem());
    if (!bio || (certificate && PEM_write_bio_X509(bio, certificate) != 1)
        || (key && PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) != 1))
        fail("writing PEM");
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    // The data still belongs to the BIO, so it must be copied before BIO_free.
    std::string pem(data, size_t(length));
    BIO_free(bio);
    return pem;
}

// A second root with its own key label, separate from the code-signing root of the same hierarchy.
Authority webAuthority(const std::string &hierarchyName)
{
    Key key = keyFor(hierarchyName, "web-root");
    Certificate certificate =
        make(hierarchyName + "/web-root", {"Clearnook Sample Web CA", "Sample Web", "Clearnook Sample", "DE", ""},
             key.get(), nullptr, nullptr, Role::Root);
    return {std::move(key), std::move(certificate)};
}

} // namespace

// The temporary Authority lives to the end of the full expression, so the pointer stays valid
// while pemOf reads it.
std::string rootPem(const std::string &hierarchyName) { return pemOf(root(hierarchyName).certificate.get()); }

std::string webAuthorityPem(const std::string &hierarchyName)
{
    return pemOf(webAuthority(hierarchyName).certificate.get());
}

std::string webServerPem(const std::string &name, const std::string &hierarchyName)
{
    const Authority ca = webAuthority(hierarchyName);
    Key key = keyFor(hierarchyName, "web-server\n" + name);
    const Certificate leaf = make(hierarchyName + "/web-server/" + name, {name, "", "", "", ""}, key.get(),
                                  ca.certificate.get(), ca.key.get(), Role::Server);
    // Leaf first, then its issuer, the order in which TLS servers load a chain; the private key
    // comes last.
    return pemOf(leaf.get()) + pemOf(ca.certificate.get()) + pemOf(nullptr, key.get());
}

} // namespace hierarchy
