#pragma once

#include "app/media/OVDataStoreItem.h"
#include "app/radio/RadioCollection.h"
#include "app/radio/RadiolineObject.h"

#include <memory>
#include <string>
#include <vector>

namespace fnd {
class Value;
}

// A list of collections: the content of a collection, or the top of the catalogue read from the resources. Kept in
// name order, case-blind and without a locale so every user sees the same order; equal names keep the service's
// order. Main thread only.
class Collections : public RadiolineObject, public OVDataStoreItem {
public:
    explicit Collections(const fnd::Value& json);
    static std::shared_ptr<Collections> make(const fnd::Value& json);

    const std::vector<std::shared_ptr<RadioCollection>>& collections() const { return collections_; }

    std::string identifier() const override { return "Explore Root"; }
    std::string name() const override { return "Collection"; }
    bool isCollection() const override { return true; }

    // The top of the catalogue from the resources' "collections.json", read once for the process; empty (after a
    // log line) when the file is missing or broken.
    static std::shared_ptr<Collections> localCollections();

private:
    std::vector<std::shared_ptr<RadioCollection>> collections_;
};
