// Links the security library as the player does, without libsecret, and reports on standard output whether libsecret
// is mapped into the process at start and after the first use of the secret store, where the store keeps its
// secrets (the desktop's keyring or its own file) and whether a secret came back as it was added:
//   mapped-at-start <0|1>
//   keeps <keyring|file> round-trip <0|1>
//   mapped-after-first-use <0|1>
#include "platform/foundation/SharedLibrary.h"
#include "platform/security/SecretStore.h"
#include "platform/security/SecurityStatus.h"

#include <cstdio>
#include <string>

int main() {
    std::printf("mapped-at-start %d\n", fnd::SharedLibrary::isLoaded("libsecret") ? 1 : 0);

    auto store = sec::SecretStore::shared();
    const std::string secret = "lazy-load-probe";
    sec::SecretItem item;
    item.service = "LazyLoadProbe";
    item.account = "probe";
    item.data.assign(secret.begin(), secret.end());
    sec::SecretItem found;
    const bool roundTrip = store->add(item) == sec::kSecSuccess &&
                           store->find({item.service, item.account, std::nullopt}, &found) == sec::kSecSuccess &&
                           found.data == item.data;
    std::printf("keeps %s round-trip %d\n", store->backendName() == "Secret Service" ? "keyring" : "file",
                roundTrip ? 1 : 0);

    std::printf("mapped-after-first-use %d\n", fnd::SharedLibrary::isLoaded("libsecret") ? 1 : 0);
    return 0;
}
