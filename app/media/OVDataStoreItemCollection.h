#pragma once

#include "app/media/OVDataStoreItem.h"
#include "app/media/OVMusicDataStoreType.h"

#include <optional>
#include <string>
#include <vector>

// One entry of a record list: an item of any source, in play order ("MediaId", "MediaSource").
struct OVMixedSourceRecord {
    std::string mediaId;
    int64_t mediaSource = 0;

    bool operator==(const OVMixedSourceRecord&) const = default;
};

// A collection of items with an order; it holds identifiers only, never the items.
class OVDataStoreItemCollection : public OVDataStoreItem {
public:
    bool isCollection() const override { return true; }

    virtual OVMusicDataStoreType mediaSource() const = 0;
    virtual OVMusicLocalStoreItemType collectionType() const = 0;
    // Item identifiers in display order; none when there is no identifier list.
    virtual std::optional<std::vector<std::string>> orderList() const = 0;
    virtual std::optional<std::vector<OVMixedSourceRecord>> orderedMixedSourceList() const = 0;
    virtual void setOrderedMixedSourceList(std::optional<std::vector<OVMixedSourceRecord>> list) = 0;
};
