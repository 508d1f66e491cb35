/*
 * Finds, adds, updates and removes items by linear scans over a vector the caller owns, with
 * SecretQuery::matches() deciding which items are meant. Changes are made in place and the outcome
 * is returned as a status code; locking and saving the list are left to the caller.
 */
#include "platform/security/SecretItemList.h"

#include "platform/security/SecurityStatus.h"

#include <algorithm>

namespace sec {

void SecretItemList::find(const std::vector<SecretItem>& list, const SecretQuery& query,
                          std::vector<SecretItem>& found) {
    for (const SecretItem& item : list) {
        if (query.matches(item)) {
            // Appends a copy and never clears found, so whatever the caller left in it stays in
            // front.
            found.push_back(item);
        }
    }
}

int32_t SecretItemList::add(std::vector<SecretItem>& list, const SecretItem& item) {
    // The group is always set here, so an empty one matches only an empty one. Left unset, it
    // would match any group and refuse the same key in a second group.
    const SecretQuery same{item.service, item.account, item.accessGroup};
    if (std::any_of(list.begin(), list.end(), [&](const SecretItem& existing) { return same.matches(existing); })) {
        return kSecDuplicateItem;
    }
    list.push_back(item);
    return kSecSuccess;
}

int32_t SecretItemList::update(std::vector<SecretItem>& list, const SecretQuery& query, const fnd::Data& data,
                               const std::optional<std::string>& label) {
    bool found = false;
    for (SecretItem& item : list) {
        if (query.matches(item)) {
            item.data = data;
            // A label that is given but empty clears the old one; an absent label keeps it.
            if (label) {
                item.label = *label;
            }
            found = true;
        }
    }
    return found ? kSecSuccess : kSecItemNotFound;
}

int32_t SecretItemList::remove(std::vector<SecretItem>& list, const SecretQuery& query) {
    const auto before = list.size();
    std::erase_if(list, [&](const SecretItem& item) { return query.matches(item); });
    return list.size() == before ? kSecItemNotFound : kSecSuccess;
}

} // namespace sec
