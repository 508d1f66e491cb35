/*
 * Makes X.509 certificates and P-256 keys with OpenSSL for tests. The constructor builds a
 * self-signed authority and keeps it only as PEM text; each issuing call parses that text again,
 * makes a fresh key, fills in a certificate and signs it. makeCertificate() sets what all
 * certificates share, the callers add their extensions, and sign() comes last, as the signature
 * covers all of it.
 */
#include "platform/net/testsupport/TestCertificateAuthority.h"

#include <memory>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>

namespace net::test {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

std::string toPem(X509* certificate) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate);
    char* data = nullptr;
    // The pointer leads into the BIO's own memory, so the text is copied before BIO_free.
    long size = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<size_t>(size));
    BIO_free(bio);
    return pem;
}

std::string toPem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    // No cipher and no pass phrase are given, so the key is written unencrypted.
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<size_t>(size));
    BIO_free(bio);
    return pem;
}

Cert certificateFrom(const std::string& pem) {
    // Reads straight from the string's memory without copying it, so pem must outlive the BIO.
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    Cert certificate(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    return certificate;
}

Key keyFrom(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    Key key(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    return key;
}

void addExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Values such as "hash" are worked out from the certificates in this context, so the subject's
    // public key must be set before the extension is added.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (!extension)
        throw std::runtime_error("bad certificate extension " + value);
    X509_add_ext(certificate, extension, -1);
    // X509_add_ext stores a copy, so this one is still ours to free.
    X509_EXTENSION_free(extension);
}

// issuer == nullptr: self-signed.
Cert makeCertificate(EVP_PKEY* key, const std::string& commonName, X509* issuer, bool isCa) {
    // Shared by all authorities in the process and counted up per certificate, so no two
    // certificates made here have the same serial. The counter has no lock.
    static long serial = 1;
    Cert certificate(X509_new());
    // The field counts from zero: 2 stands for X.509 version 3, the one that allows extensions.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial++);
    // Starts an hour in the past, so a peer whose clock is slightly behind still accepts it; the
    // end is 24 hours from now.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 86400);
    X509_set_pubkey(certificate.get(), key);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                               -1, 0);
    X509* signer = issuer ? issuer : certificate.get();
    // For a self-signed certificate the signer is the certificate itself, so its subject name has
    // to be filled in before this copy.
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(signer));
    addExtension(certificate.get(), signer, NID_basic_constraints, isCa ? "critical,CA:TRUE" : "CA:FALSE");
    addExtension(certificate.get(), signer, NID_subject_key_identifier, "hash");
    if (isCa)
        addExtension(certificate.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    return certificate;
}

void sign(X509* certificate, EVP_PKEY* key) {
    X509_sign(certificate, key, EVP_sha256());
}

} // namespace

TestCertificateAuthority::TestCertificateAuthority(std::string commonName) {
    Key key(EVP_EC_gen("P-256"));
    Cert certificate = makeCertificate(key.get(), commonName, nullptr, true);
    sign(certificate.get(), key.get());
    certificatePem_ = toPem(certificate.get());
    keyPem_ = toPem(key.get());
}

TestCertificateAuthority::Issued TestCertificateAuthority::issueServer(const std::vector<std::string>& dnsNames,
                                                                       const std::vector<std::string>& ips) const {
    Cert ca = certificateFrom(certificatePem_);
    Key caKey = keyFrom(keyPem_);
    Key key(EVP_EC_gen("P-256"));
    // At least one of the two lists must have an entry; the first DNS name is preferred, then the
    // first address.
    std::string commonName = dnsNames.empty() ? ips.front() : dnsNames.front();
    Cert certificate = makeCertificate(key.get(), commonName, ca.get(), false);
    std::string names;
    for (const auto& dns : dnsNames)
        names += (names.empty() ? "DNS:" : ",DNS:") + dns;
    for (const auto& ip : ips)
        names += (names.empty() ? "IP:" : ",IP:") + ip;
    addExtension(certificate.get(), ca.get(), NID_subject_alt_name, names);
    addExtension(certificate.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    sign(certificate.get(), caKey.get());
    return {toPem(certificate.get()), toPem(key.get())};
}

TestCertificateAuthority::Issued TestCertificateAuthority::issueClient(const std::string& commonName) const {
    Cert ca = certificateFrom(certificatePem_);
    Key caKey = keyFrom(keyPem_);
    Key key(EVP_EC_gen("P-256"));
    Cert certificate = makeCertificate(key.get(), commonName, ca.get(), false);
    // Limits the certificate to the client's role, as serverAuth does in issueServer(); no
    // alternative names are added.
    addExtension(certificate.get(), ca.get(), NID_ext_key_usage, "clientAuth");
    sign(certificate.get(), caKey.get());
    return {toPem(certificate.get()), toPem(key.get())};
}

TestCertificateAuthority::Issued TestCertificateAuthority::selfSigned(const std::string& dnsName) {
    Key key(EVP_EC_gen("P-256"));
    // No issuer, so subject and issuer are the same name, but the certificate is not marked as an
    // authority.
    Cert certificate = makeCertificate(key.get(), dnsName, nullptr, false);
    addExtension(certificate.get(), certificate.get(), NID_subject_alt_name, "DNS:" + dnsName);
    sign(certificate.get(), key.get());
    return {toPem(certificate.get()), toPem(key.get())};
}

fnd::Data TestCertificateAuthority::pkcs12(const Issued& identity, const std::string& passPhrase) const {
    Cert certificate = certificateFrom(identity.certificatePem);
    Key key = keyFrom(identity.keyPem);
    Cert ca = certificateFrom(certificatePem_);
    STACK_OF(X509)* chain = sk_X509_new_null();
    // The stack holds a plain pointer and takes no ownership: ca must live until the container is
    // made, and sk_X509_free below frees only the stack.
    sk_X509_push(chain, ca.get());
    PKCS12* container =
        PKCS12_create(passPhrase.c_str(), "Test Client", key.get(), certificate.get(), chain, 0, 0, 0, 0, 0);
    sk_X509_free(chain);
    unsigned char* der = nullptr;
    // Given a null pointer, i2d_PKCS12 allocates the buffer itself, which is why it is released
    // with OPENSSL_free.
    int size = i2d_PKCS12(container, &der);
    fnd::Data data(der, der + size);
    OPENSSL_free(der);
    PKCS12_free(container);
    return data;
}

} // namespace net::test
