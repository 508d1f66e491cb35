/*
 * Parses PEM text into OpenSSL objects once and adds them to TLS contexts as libcurl creates them.
 * make fills an Impl, install registers configureContext with a bare pointer to it, and libcurl
 * calls that hook later, while it sets up a connection.
 */
#include "platform/net/TlsSettings.h"

#include "platform/foundation/Log.h"

#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace net {

// Owns one reference to each object. The OpenSSL calls in the hook take references of their own,
// so freeing these does not pull them out of a context still in use.
struct TlsSettings::Impl {
    std::vector<X509*> anchors;
    X509* certificate = nullptr;
    EVP_PKEY* key = nullptr;
    std::vector<X509*> chain;

    ~Impl() {
        for (X509* anchor : anchors)
            X509_free(anchor);
        for (X509* link : chain)
            X509_free(link);
        X509_free(certificate);
        EVP_PKEY_free(key);
    }
};

namespace {

// One text may hold several certificates. Reading stops at the first block that does not parse,
// and an empty result means that none was found. The caller owns what is returned.
std::vector<X509*> readCertificates(const std::string& pem) {
    std::vector<X509*> out;
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    while (X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr))
        out.push_back(certificate);
    BIO_free(bio);
    return out;
}

// libcurl has loaded its own trust store into the context by now. It is replaced by a fresh store of the system's
// certificates plus ours, rather than added to, because libcurl may share its store between transfers.
CURLcode configureContext(CURL* curl, void* sslContext, void* userData) {
    auto* impl = static_cast<const TlsSettings::Impl*>(userData);
    auto* context = static_cast<SSL_CTX*>(sslContext);
    if (!impl->anchors.empty()) {
        X509_STORE* store = X509_STORE_new();
        X509_STORE_set_default_paths(store);
        char* caInfo = nullptr;
        // libcurl's built-in bundle may lie elsewhere than OpenSSL's default paths, so both are
        // loaded.
        if (curl_easy_getinfo(curl, CURLINFO_CAINFO, &caInfo) == CURLE_OK && caInfo)
            X509_STORE_load_file(store, caInfo);
        for (X509* anchor : impl->anchors)
            X509_STORE_add_cert(store, anchor);
        // The context takes over this reference and frees the store it had, so the store must not
        // be freed here.
        SSL_CTX_set_cert_store(context, store);
    }
    if (impl->certificate && impl->key) {
        // The certificate goes first: OpenSSL then checks the key against it, and a mismatched
        // pair ends the connection attempt here.
        if (SSL_CTX_use_certificate(context, impl->certificate) != 1 || SSL_CTX_use_PrivateKey(context, impl->key) != 1)
            return CURLE_SSL_CERTPROBLEM;
        for (X509* link : impl->chain)
            SSL_CTX_add1_chain_cert(context, link);
    }
    return CURLE_OK;
}

} // namespace

TlsSettings::TlsSettings() : impl_(std::make_unique<Impl>()) {}
TlsSettings::~TlsSettings() = default;

std::shared_ptr<const TlsSettings> TlsSettings::make(const std::vector<std::string>& anchorsPem,
                                                     const std::optional<sec::Identity>& identity) {
    if (anchorsPem.empty() && !identity)
        return nullptr;
    // The constructor is private, so std::make_shared cannot reach it.
    std::shared_ptr<TlsSettings> settings(new TlsSettings());
    for (const auto& pem : anchorsPem) {
        auto certificates = readCertificates(pem);
        if (certificates.empty())
            fnd::Log::error("net", "A trust anchor is not a PEM certificate; it is left out");
        settings->impl_->anchors.insert(settings->impl_->anchors.end(), certificates.begin(), certificates.end());
    }
    if (identity) {
        auto certificates = readCertificates(identity->certificatePem());
        const std::string& keyPem = identity->privateKeyPem().reveal();
        BIO* bio = BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size()));
        settings->impl_->key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        // The first certificate is the client's own. Others in the same text are freed, since the
        // chain is taken from chainPem.
        if (!certificates.empty()) {
            settings->impl_->certificate = certificates.front();
            for (size_t i = 1; i < certificates.size(); ++i)
                X509_free(certificates[i]);
        }
        for (const auto& pem : identity->chainPem()) {
            auto links = readCertificates(pem);
            settings->impl_->chain.insert(settings->impl_->chain.end(), links.begin(), links.end());
        }
        // The hook needs both halves; with one missing it presents no identity at all.
        if (!settings->impl_->certificate || !settings->impl_->key)
            fnd::Log::error("net", "The client identity could not be read; requests go without it");
    }
    return settings;
}

void TlsSettings::install(void* curl) const {
    curl_easy_setopt(static_cast<CURL*>(curl), CURLOPT_SSL_CTX_FUNCTION, &configureContext);
    curl_easy_setopt(static_cast<CURL*>(curl), CURLOPT_SSL_CTX_DATA, impl_.get());
}

} // namespace net
