#pragma once

#include "platform/security/SecretValue.h"

#include <string>
#include <vector>

// Where the radio service lives and how this program proves who it is there. Read from the deployment's secrets
// file by OVConfig::radioServiceConfiguration(); tests build one themselves. The identifier and pass phrase are
// secrets: they reach the token form and the certificate import and nothing else.
struct RadioServiceConfiguration {
    // Both end in "/"; paths are appended to them. The token endpoint is always https.
    std::string tokenBaseURL;
    // https, or http only when the deployment names an http address (a warning is logged once).
    std::string catalogueBaseURL;
    sec::SecretValue clientIdentifier;
    // A PKCS #12 file in the deployment folder (never a resource of the source tree) and its pass phrase.
    std::string clientCertificatePath;
    sec::SecretValue clientCertificatePassPhrase;
    // PEM certificates trusted besides the system's store.
    std::vector<std::string> trustAnchorsPem;
};
