#pragma once

#include "platform/security/SecretBackend.h"

#include <memory>
#include <string>

namespace sec {

// Items in the desktop's keyring through the Secret Service (D-Bus), in its default collection, under one schema
// whose attributes are the service, account, group and accessibility class.
class LibsecretBackend : public SecretBackend {
public:
    // The back end when a Secret Service answers on the session bus and has a default collection; none otherwise.
    // schemaName names the items' schema (a reverse-domain name of the program).
    static std::unique_ptr<LibsecretBackend> connect(const std::string& schemaName);
    ~LibsecretBackend() override;

    std::string name() const override { return "Secret Service"; }
    int32_t find(const SecretQuery& query, std::vector<SecretItem>& items) override;
    int32_t add(const SecretItem& item) override;
    int32_t update(const SecretQuery& query, const fnd::Data& data, const std::optional<std::string>& label) override;
    int32_t remove(const SecretQuery& query) override;

private:
    struct State;
    explicit LibsecretBackend(std::unique_ptr<State> state);
    int32_t store(const SecretItem& item);

    std::unique_ptr<State> state_;
};

} // namespace sec
