#pragma once

#include "platform/security/SecretBackend.h"

#include <mutex>
#include <vector>

namespace sec {

// Items in memory only, gone with the object: the store's fake for tests of its callers.
class MemorySecretBackend : public SecretBackend {
public:
    std::string name() const override { return "memory"; }
    int32_t find(const SecretQuery& query, std::vector<SecretItem>& items) override;
    int32_t add(const SecretItem& item) override;
    int32_t update(const SecretQuery& query, const fnd::Data& data, const std::optional<std::string>& label) override;
    int32_t remove(const SecretQuery& query) override;

private:
    std::mutex mutex_;
    std::vector<SecretItem> items_;
};

} // namespace sec
