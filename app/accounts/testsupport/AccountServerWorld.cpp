/*
 * Builds the test world by writing a deployment file that points the account addresses at a local
 * HTTPS recorder, then installing process-wide state: secret store, secrets path and trust
 * anchors. The destructor takes back the store and the anchors after waiting for open sessions to
 * end. Since this state is shared by the process, only one world should exist at a time. Tests
 * turn the main loop through pumpUntil to let answers arrive.
 */
#include "app/accounts/testsupport/AccountServerWorld.h"

#include "frameworks/communicator/LTCommunicationManager.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/security/ConfigurationSecrets.h"
#include "platform/security/MemorySecretBackend.h"
#include "platform/security/SecretStore.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace accounts::test {

AccountServerWorld::AccountServerWorld(std::map<std::string, std::string> extraSettings)
    : server_(comm::test::RequestRecorder::Transport::Https) {
    sec::SecretStore::setShared(std::make_shared<sec::SecretStore>(std::make_unique<sec::MemorySecretBackend>()));
    const std::string base = server_.url("/").absoluteString();
    const std::string anchorPath = home_.path() + "/account-server.pem";
    std::string anchors;
    for (const auto& pem : server_.trustAnchorsPem()) {
        anchors += pem;
    }
    fnd::FileSystem::writeAtomically(anchorPath, std::string_view(anchors), 0600);

    std::map<std::string, std::string> settings = {
        {"AccountAPI", base}, {"AccountAPITest", base}, {"TrustAnchors", anchorPath}};
    // Runs after the defaults, so an extra setting with the same key, such as "AccountAPI",
    // replaces the recorder's address.
    for (auto& [key, value] : extraSettings) {
        settings[key] = value;
    }
    std::string plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                        "<key>ltAppSecret</key><dict><key>Standard</key><string>" +
                        std::string(kAppSecret) + "</string></dict>\n";
    for (const auto& [key, value] : settings) {
        plist += "<key>" + key + "</key><string>" + value + "</string>\n";
    }
    plist += "</dict>\n</plist>\n";
    fnd::FileSystem::writeAtomically(home_.secretsPath(), std::string_view(plist), 0600);
    sec::ConfigurationSecrets::setSharedPath(home_.secretsPath());
    LTCommunicationManager::setDefaultTrustAnchorsPem(server_.trustAnchorsPem());
}

AccountServerWorld::~AccountServerWorld() {
    server_.stop();
    // Deliveries still under way land before the world they belong to goes.
    pumpUntil([] { return LTCommunicationManager::liveSessionCount() == 0; });
    LTCommunicationManager::setDefaultTrustAnchorsPem({});
    sec::SecretStore::setShared(nullptr);
}

void AccountServerWorld::answerTokens(std::vector<fnd::Value> answers) {
    // The handler outlives this call, so it shares ownership of the list and the counter. With two
    // answers, the first three requests read indexes 0, 1 and 1. The list needs at least one
    // answer: size() - 1 wraps on an empty one.
    auto shared = std::make_shared<std::vector<fnd::Value>>(std::move(answers));
    auto served = std::make_shared<std::atomic<size_t>>(0);
    server_.answerWith(kTokenPath, [shared, served](const auto&) {
        const size_t index = std::min(served->fetch_add(1), shared->size() - 1);
        return comm::test::RequestRecorder::Answer{200, fnd::Json::stringify((*shared)[index]).value()};
    });
}

bool AccountServerWorld::pumpUntil(const std::function<bool()>& condition) {
    // Wall time bounds a broken test only. The loop is turned without waiting on the process clock, which a
    // manual clock would never move.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The condition is tested first, so one that already holds returns true without turning the
    // loop.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        fnd::RunLoop::main().runOnce();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace accounts::test
