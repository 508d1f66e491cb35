#pragma once

#include "app/media/OVDataStoreItemCollection.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace store {
class ManagedObject;
}

// The view of one stored "OVMediaCollection". Every read decodes the stored `orderList` afresh and every write
// encodes it, with no cache, so the view always shows the object as it is; nothing is saved here (the writer
// saves the store). Used inside blocks of the context that owns the object.
class OVDataStoreMediaCollection : public OVDataStoreItemCollection {
public:
    explicit OVDataStoreMediaCollection(std::shared_ptr<store::ManagedObject> collection);

    std::shared_ptr<store::ManagedObject> mediaCollection() const { return mediaCollection_; }

    std::string identifier() const override;
    std::string name() const override;
    // Every stored collection is a local playlist.
    OVMusicDataStoreType mediaSource() const override;
    OVMusicLocalStoreItemType collectionType() const override;
    std::optional<std::vector<std::string>> orderList() const override;
    std::optional<std::vector<OVMixedSourceRecord>> orderedMixedSourceList() const override;
    // None stores an empty list. A list that cannot be archived leaves the stored one as it was.
    void setOrderList(std::optional<std::vector<std::string>> list);
    void setOrderedMixedSourceList(std::optional<std::vector<OVMixedSourceRecord>> list) override;

private:
    std::string text(const char* key) const;
    void store(std::optional<std::vector<uint8_t>> archive);

    const std::shared_ptr<store::ManagedObject> mediaCollection_;
};
