#pragma once

#include "app/media/OVDataStoreItemCollection.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A list of the Music library's items held in memory: the library's songs as one read found them, or (through
// OViTunesPlaylistCollection) one of its playlists. Its identifier is made fresh for every collection, so a new
// read of the library gives a collection that is not equal to the last. Immutable after creation: read it from any
// thread.
class OViTunesItemCollection : public OVDataStoreItemCollection {
public:
    using Items = std::vector<std::shared_ptr<OVDataStoreItem>>;

    OViTunesItemCollection(std::string collectionName, std::optional<Items> items);

    // The items in display order; none when made without a list.
    const std::optional<Items>& itemCollection() const { return itemCollection_; }

    std::string identifier() const override { return uniqueIdentifier(); }
    std::string name() const override { return collectionName(); }
    virtual std::string uniqueIdentifier() const { return uniqueIdentifier_; }
    virtual std::string collectionName() const { return collectionName_; }

    OVMusicDataStoreType mediaSource() const override { return OVMusicDataStoreType::OVMusicDataStoreTypeITunes; }
    OVMusicLocalStoreItemType collectionType() const override {
        return OVMusicLocalStoreItemType::OVMusicLocalStoreItemTypePlaylist;
    }
    // The identifiers of the items, in order.
    std::optional<std::vector<std::string>> orderList() const override;
    // The library's lists are never mixed and never written.
    std::optional<std::vector<OVMixedSourceRecord>> orderedMixedSourceList() const override { return std::nullopt; }
    void setOrderedMixedSourceList(std::optional<std::vector<OVMixedSourceRecord>>) override {}

    // The first item, in order, with that identifier; nullptr when there is none.
    std::shared_ptr<OVDataStoreItem> itemWithIdentifier(const std::string& identifier) const;
    // The items whose name contains `text` in any letter case (no locale rules), in order; answered at once on
    // the calling thread, an empty list when none matches.
    void filterItems(const std::string& text, const std::function<void(Items)>& completion) const;

    // Makes now what searches compare, so that the first search costs no more than the next (for a reader on a
    // background queue).
    void prepareSearch() const { foldedNames(); }

    // Equal to any item whose identifier is this collection's identifier.
    bool isEqual(const std::shared_ptr<OVDataStoreItem>& other) const;

private:
    // The items' names in the form searches compare, made on the first search: a list of every song is searched
    // again and again while the user types.
    const std::vector<std::string>& foldedNames() const;

    std::optional<Items> itemCollection_;
    std::string uniqueIdentifier_;
    std::string collectionName_;
    mutable std::once_flag foldedNamesMade_;
    mutable std::vector<std::string> foldedNames_;
};
