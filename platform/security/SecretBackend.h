#pragma once

#include "platform/security/SecretItem.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sec {

// Where a secret store keeps its items. Calls answer the layer's status codes; each call is atomic with respect to
// the others, also across processes where the back end is shared.
class SecretBackend {
public:
    virtual ~SecretBackend() = default;

    // For the one log line that says where secrets are kept.
    virtual std::string name() const = 0;
    // Every matching item, with its data; none found is success with an empty list.
    virtual int32_t find(const SecretQuery& query, std::vector<SecretItem>& items) = 0;
    // kSecDuplicateItem when an item with the same service, account and group exists.
    virtual int32_t add(const SecretItem& item) = 0;
    // Replaces the data (and the label when one is given) of every matching item; kSecItemNotFound when none.
    virtual int32_t update(const SecretQuery& query, const fnd::Data& data, const std::optional<std::string>& label) = 0;
    // Deletes every matching item; kSecItemNotFound when none.
    virtual int32_t remove(const SecretQuery& query) = 0;
};

} // namespace sec
