#pragma once

#include <memory>
#include <string>

// Anything a store, a browser column or a search result lists, keyed everywhere by its identifier.
class OVDataStoreItem : public std::enable_shared_from_this<OVDataStoreItem> {
public:
    virtual ~OVDataStoreItem() = default;

    virtual std::string identifier() const = 0;
    // Empty when the item has none.
    virtual std::string name() const = 0;
    virtual bool isCollection() const = 0;
};
