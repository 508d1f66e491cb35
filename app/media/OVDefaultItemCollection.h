#pragma once

#include "app/media/OVDataStoreItemCollection.h"

#include <optional>
#include <string>
#include <vector>

// A collection held only in memory: one about to be stored (the root, the player's queue lists) or one built on the
// fly for display or playback. It never touches the store. Used on one thread at a time.
class OVDefaultItemCollection : public OVDataStoreItemCollection {
public:
    OVDefaultItemCollection() = default;

    std::string identifier() const override;
    // The same text as itemName.
    std::string name() const override;
    const std::string& itemName() const { return itemName_; }
    OVMusicDataStoreType mediaSource() const override;
    OVMusicLocalStoreItemType collectionType() const override;
    std::optional<std::vector<std::string>> orderList() const override;
    std::optional<std::vector<OVMixedSourceRecord>> orderedMixedSourceList() const override;

    void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }
    void setItemName(std::string name) { itemName_ = std::move(name); }
    void setMediaSource(OVMusicDataStoreType source) { mediaSource_ = source; }
    void setCollectionType(OVMusicLocalStoreItemType type) { collectionType_ = type; }
    void setOrderList(std::optional<std::vector<std::string>> list) { orderList_ = std::move(list); }
    void setOrderedMixedSourceList(std::optional<std::vector<OVMixedSourceRecord>> list) override;

private:
    std::string identifier_;
    std::string itemName_;
    OVMusicDataStoreType mediaSource_ = OVMusicDataStoreType::OVMusicDataStoreTypeLocal;
    OVMusicLocalStoreItemType collectionType_ = OVMusicLocalStoreItemType::OVMusicLocalStoreItemTypePlaylist;
    std::optional<std::vector<std::string>> orderList_;
    std::optional<std::vector<OVMixedSourceRecord>> orderedMixedSourceList_;
};
