/*
 * Builds PKCS #12 containers in memory with OpenSSL and feeds them to Identity::fromPkcs12, so no
 * key or certificate has to be stored with the tests. The fixture makes the container bytes for a
 * given pass phrase. One test reads every part back, the other changes the pass phrase or the
 * bytes and checks which error comes out.
 */
#include "platform/security/Identity.h"

#include "platform/security/SecurityStatus.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <memory>

namespace sec {
namespace {

// A self-signed certificate, its key and one chain certificate, packed into a PKCS #12 container at test time.
class Pkcs12Fixture : public ::testing::Test {
protected:
    // The caller owns the returned certificate and still owns the key, since X509_set_pubkey takes
    // its own reference.
    static X509* makeCertificate(EVP_PKEY* key, const char* commonName) {
        X509* certificate = X509_new();
        // Versions count from zero, so 2 means X.509 version 3.
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
        X509_set_pubkey(certificate, key);
        // This pointer leads into the certificate, so adding an entry changes its subject
        // directly. The same name then becomes the issuer.
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1,
                                   -1, 0);
        X509_set_issuer_name(certificate, name);
        // The signature covers the fields set above, so signing has to come last.
        X509_sign(certificate, key, EVP_sha256());
        return certificate;
    }

    static fnd::Data makeContainer(const char* passPhrase) {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        EVP_PKEY* caKey = EVP_EC_gen("P-256");
        X509* certificate = makeCertificate(key, "Test Client");
        X509* ca = makeCertificate(caKey, "Test Authority");
        STACK_OF(X509)* chain = sk_X509_new_null();
        // The stack now holds the only reference to ca; sk_X509_pop_free releases it below, and a
        // separate X509_free would free it twice.
        sk_X509_push(chain, ca);
        // The zeros choose OpenSSL's default algorithms and iteration counts. The two certificates
        // are each signed with their own key; fromPkcs12 does not check that one issued the other.
        PKCS12* container = PKCS12_create(passPhrase, "Client Label", key, certificate, chain, 0, 0, 0, 0, 0);
        unsigned char* der = nullptr;
        // Given a null pointer, i2d_PKCS12 allocates the buffer itself, which is why OPENSSL_free
        // must release it after the copy.
        const int length = i2d_PKCS12(container, &der);
        fnd::Data bytes(der, der + length);
        OPENSSL_free(der);
        PKCS12_free(container);
        sk_X509_pop_free(chain, X509_free);
        X509_free(certificate);
        EVP_PKEY_free(key);
        EVP_PKEY_free(caKey);
        return bytes;
    }
};

TEST_F(Pkcs12Fixture, LoadsCertificateKeyChainLabelAndKeyId) {
    const fnd::Data container = makeContainer("pass phrase");
    auto identity = Identity::fromPkcs12(container, SecretValue("pass phrase"));
    ASSERT_TRUE(identity.ok()) << identity.error().localizedDescription();
    EXPECT_NE(identity->certificatePem().find("BEGIN CERTIFICATE"), std::string::npos);
    EXPECT_NE(identity->privateKeyPem().reveal().find("PRIVATE KEY"), std::string::npos);
    EXPECT_EQ(identity->privateKeyPem().description(), SecretValue::kRedacted);
    // Only the authority counts here: the client certificate is returned by certificatePem and not
    // repeated in the chain.
    ASSERT_EQ(identity->chainPem().size(), 1u);
    EXPECT_NE(identity->subject().find("Test Client"), std::string::npos);
    EXPECT_EQ(identity->label(), "Client Label");
    // The container's own key identifier (the certificate's digest, as PKCS #12 writers set it).
    ASSERT_TRUE(identity->keyId().has_value());
    // PKCS12_create uses the SHA-1 digest of the certificate, which is 20 bytes long.
    EXPECT_EQ(identity->keyId()->size(), 20u);
}

TEST_F(Pkcs12Fixture, WrongPassPhraseAndDamagedDataFailClearly) {
    const fnd::Data container = makeContainer("pass phrase");
    // The container still decodes, so the failure comes from the MAC check and has its own code.
    auto wrong = Identity::fromPkcs12(container, SecretValue("other"));
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.error().code(), kSecAuthFailed);
    EXPECT_NE(wrong.error().localizedDescription().find("pass phrase"), std::string::npos);

    fnd::Data damaged = container;
    // The outer DER length now promises more bytes than are left, so decoding fails before the
    // correct pass phrase is even looked at.
    damaged.resize(damaged.size() / 2);
    auto broken = Identity::fromPkcs12(damaged, SecretValue("pass phrase"));
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.error().code(), kSecDecode);
    // Empty input and three bytes that do not start a DER sequence end in the same decoding step.
    EXPECT_FALSE(Identity::fromPkcs12({}, SecretValue("pass phrase")).ok());
    EXPECT_FALSE(Identity::fromPkcs12(fnd::Data{'n', 'o', 't'}, SecretValue("pass phrase")).ok());
}

} // namespace
} // namespace sec
