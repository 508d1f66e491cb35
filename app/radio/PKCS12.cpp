/*
 * Imports the certificate container once, in the constructor, and keeps either the identity and
 * its details or the failure's code and text.
 */
#include "app/radio/PKCS12.h"

#include "platform/foundation/Value.h"

PKCS12::PKCS12(const fnd::Data& contents, const sec::SecretValue& passPhrase) {
    auto imported = sec::Identity::fromPkcs12(contents, passPhrase);
    if (!imported) {
        securityError_ = static_cast<int32_t>(imported.error().code());
        // The platform's description names the failure, never the pass phrase.
        failureDescription_ = imported.error().localizedDescription();
        // Zero means success to callers, so a failure carrying code 0 is stored as -1.
        if (securityError_ == 0) {
            securityError_ = -1;
        }
        return;
    }
    label_ = imported->label();
    keyID_ = imported->keyId();
    certChain_ = imported->chainPem();
    identity_ = std::move(imported).value();
}
