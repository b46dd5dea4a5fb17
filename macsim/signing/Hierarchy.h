#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

// The sample certificate hierarchy that stands in for Apple's: a root ("Apple Root CA"), Apple's
// code-signing authority for Apple's own programs, the Developer ID authority for developers, and
// leaf certificates made on demand. Every key is derived from a fixed label and every field is
// fixed, so each run makes the same bytes. Another hierarchy name gives look-alikes with the same
// names and other keys, anchored at a root nobody trusts.
namespace hierarchy {

struct KeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
    void operator()(X509 *certificate) const { X509_free(certificate); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Certificate = std::unique_ptr<X509, CertificateFree>;

inline const std::string trusted = "sample";

struct Signer {
    Key key;                        // the leaf's private key
    std::vector<std::string> chain; // DER, leaf first
};

// Apple's own programs: "Software Signing" under Apple's code-signing authority.
Signer apple();
// "Developer ID Application: <name> (<team>)" under the Developer ID authority; an empty name
// gives a leaf whose subject holds only the team.
Signer developer(const std::string &name, const std::string &team, const std::string &hierarchyName);
// A certificate that signs itself, named as asked; team, when not empty, as its OU.
Signer selfSigned(const std::string &commonName, const std::string &team);

// The root certificate as PEM.
std::string rootPem(const std::string &hierarchyName);

// The sample web's certification authority as PEM, and a TLS server identity under it for the
// DNS name `name`: the leaf, the authority and the leaf's private key, as PEM.
std::string webAuthorityPem(const std::string &hierarchyName);
std::string webServerPem(const std::string &name, const std::string &hierarchyName);

} // namespace hierarchy
