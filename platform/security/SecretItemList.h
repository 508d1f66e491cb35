#pragma once

#include "platform/security/SecretBackend.h"

#include <vector>

namespace sec {

// The item-list operations that back ends holding a plain list share (memory and file).
class SecretItemList {
public:
    static void find(const std::vector<SecretItem>& list, const SecretQuery& query, std::vector<SecretItem>& found);
    static int32_t add(std::vector<SecretItem>& list, const SecretItem& item);
    static int32_t update(std::vector<SecretItem>& list, const SecretQuery& query, const fnd::Data& data,
                          const std::optional<std::string>& label);
    static int32_t remove(std::vector<SecretItem>& list, const SecretQuery& query);
};

} // namespace sec
