/*
 * Turns a PKCS #12 container into an Identity made of PEM text and plain values, so no OpenSSL
 * object outlives the call. fromPkcs12 decodes the container, checks its MAC with the pass phrase,
 * and only then unpacks key, certificate and chain; this order is what separates a wrong pass
 * phrase from damaged data. Smart pointers own the OpenSSL objects, and the thread's OpenSSL error
 * queue is emptied after the decoding steps.
 */
#include "platform/security/Identity.h"

#include "platform/security/SecurityStatus.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include <memory>
#include <mutex>

namespace sec {

namespace {

// The free function is part of the type, so the deleter holds no state and the pointer stays as
// small as a raw one.
template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using Pkcs12Ptr = std::unique_ptr<PKCS12, Deleter<PKCS12, PKCS12_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

// Frees the certificates as well as the stack. A real function is needed because its address is
// passed to the unique_ptr as deleter.
void freeChain(STACK_OF(X509) * chain) { sk_X509_pop_free(chain, X509_free); }

fnd::Error identityError(int32_t status, const std::string& text) {
    return fnd::Error::make(Identity::kErrorDomain, status, text);
}

// The memory BIO's text has no terminating NUL, so the length must go with the pointer. The result
// is a copy and may outlive the BIO.
std::string bioText(BIO* bio) {
    char* bytes = nullptr;
    const long length = BIO_get_mem_data(bio, &bytes);
    return std::string(bytes, static_cast<size_t>(length));
}

std::string pemOf(X509* certificate) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(bio.get(), certificate);
    return bioText(bio.get());
}

// Containers made by older tools encrypt with algorithms that OpenSSL 3 keeps in its legacy provider.
void loadLegacyAlgorithms() {
    static std::once_flag once;
    std::call_once(once, [] {
        OSSL_PROVIDER_load(nullptr, "legacy");
        // Loading a provider explicitly turns off OpenSSL's automatic fallback to the default one,
        // so that one has to be loaded by name too.
        OSSL_PROVIDER_load(nullptr, "default");
    });
}

bool parse(PKCS12* container, const char* pass, EVP_PKEY** key, X509** certificate, STACK_OF(X509) * *chain) {
    // The error queue belongs to the thread: entries left behind could be taken for the failure of
    // a later, unrelated OpenSSL call.
    ERR_clear_error();
    const bool ok = PKCS12_parse(container, pass, key, certificate, chain) == 1;
    ERR_clear_error();
    return ok;
}

} // namespace

fnd::Expected<Identity> Identity::fromPkcs12(const fnd::Data& container, const SecretValue& passPhrase) {
    // d2i_PKCS12 moves the pointer it is given past what it read, so it gets a copy.
    const unsigned char* cursor = container.data();
    Pkcs12Ptr p12(d2i_PKCS12(nullptr, &cursor, static_cast<long>(container.size())));
    ERR_clear_error();
    if (!p12) {
        return identityError(kSecDecode, "The identity file is damaged or not a PKCS #12 container");
    }
    if (PKCS12_verify_mac(p12.get(), passPhrase.reveal().c_str(), static_cast<int>(passPhrase.reveal().size())) != 1) {
        ERR_clear_error();
        return identityError(kSecAuthFailed, "The pass phrase of the identity file is wrong");
    }
    EVP_PKEY* rawKey = nullptr;
    X509* rawCertificate = nullptr;
    // Must start null: PKCS12_parse then makes a new stack, while it would append to an existing
    // one.
    STACK_OF(X509)* rawChain = nullptr;
    bool parsed = parse(p12.get(), passPhrase.reveal().c_str(), &rawKey, &rawCertificate, &rawChain);
    if (!parsed) {
        // The legacy provider is loaded for the whole process, so it is brought in only after a
        // first attempt has failed.
        loadLegacyAlgorithms();
        parsed = parse(p12.get(), passPhrase.reveal().c_str(), &rawKey, &rawCertificate, &rawChain);
    }
    // Ownership is taken before the result is checked, so the early returns below free whatever
    // was handed out.
    KeyPtr key(rawKey);
    X509Ptr certificate(rawCertificate);
    std::unique_ptr<STACK_OF(X509), decltype(&freeChain)> chain(rawChain, freeChain);
    if (!parsed) {
        return identityError(kSecDecode, "The identity file cannot be read");
    }
    // Parsing can succeed for a container with certificates alone, which leaves the key null.
    if (!key || !certificate) {
        return identityError(kSecDecode, "The identity file holds no certificate with its private key");
    }

    Identity identity;
    identity.certificatePem_ = pemOf(certificate.get());
    // The chain is null when the container has no further certificates. sk_X509_value only lends
    // its pointer, so nothing is freed here.
    for (int i = 0; chain && i < sk_X509_num(chain.get()); ++i) {
        identity.chainPem_.push_back(pemOf(sk_X509_value(chain.get(), i)));
    }
    {
        BioPtr bio(BIO_new(BIO_s_mem()));
        // With no cipher and no pass phrase given, the PEM text is written unencrypted.
        PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
        identity.privateKeyPem_ = SecretValue(bioText(bio.get()));
        // The memory BIO's buffer held the key: clear it before it is freed.
        char* bytes = nullptr;
        const long length = BIO_get_mem_data(bio.get(), &bytes);
        if (bytes && length > 0) {
            OPENSSL_cleanse(bytes, static_cast<size_t>(length));
        }
    }
    {
        BioPtr bio(BIO_new(BIO_s_mem()));
        X509_NAME_print_ex(bio.get(), X509_get_subject_name(certificate.get()), 0, XN_FLAG_ONELINE);
        identity.subject_ = bioText(bio.get());
    }
    int length = 0;
    // PKCS12_parse stores the container's friendly name as the certificate's alias and its local
    // key identifier as the key id. Both pointers belong to the certificate, so the bytes are
    // copied; a missing or empty one leaves the optional unset.
    if (const unsigned char* alias = X509_alias_get0(certificate.get(), &length); alias && length > 0) {
        identity.label_ = std::string(reinterpret_cast<const char*>(alias), static_cast<size_t>(length));
    }
    if (const unsigned char* keyId = X509_keyid_get0(certificate.get(), &length); keyId && length > 0) {
        identity.keyId_ = fnd::Data(keyId, keyId + length);
    }
    return identity;
}

} // namespace sec
