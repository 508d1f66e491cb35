#pragma once

#include "platform/foundation/Value.h"

#include <string>
#include <vector>

namespace net::test {

// A certificate authority made at test time (P-256 keys, valid for a day), which issues server and client
// certificates; tests pass its certificate to a session as an extra trust anchor instead of turning checks off.
class TestCertificateAuthority {
public:
    struct Issued {
        std::string certificatePem;
        std::string keyPem;
    };

    explicit TestCertificateAuthority(std::string commonName = "Orvo Test Authority");

    const std::string& certificatePem() const { return certificatePem_; }
    // Server certificates name their hosts in the subject-alternative-name extension, as clients check them.
    Issued issueServer(const std::vector<std::string>& dnsNames, const std::vector<std::string>& ipAddresses) const;
    Issued issueClient(const std::string& commonName) const;
    // Signed by its own key: no anchor vouches for it.
    static Issued selfSigned(const std::string& dnsName);
    // A PKCS #12 container of the identity, with this authority's certificate as its chain.
    fnd::Data pkcs12(const Issued& identity, const std::string& passPhrase) const;

private:
    std::string certificatePem_;
    std::string keyPem_;
};

} // namespace net::test
