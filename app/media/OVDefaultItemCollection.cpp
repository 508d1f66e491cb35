/*
 * Plain in-memory answers to the collection interface: the getters hand out copies of the fields,
 * so a caller may change what it receives without touching the collection.
 */
#include "app/media/OVDefaultItemCollection.h"

std::string OVDefaultItemCollection::identifier() const {
    return identifier_;
}

std::string OVDefaultItemCollection::name() const {
    return itemName_;
}

OVMusicDataStoreType OVDefaultItemCollection::mediaSource() const {
    return mediaSource_;
}

OVMusicLocalStoreItemType OVDefaultItemCollection::collectionType() const {
    return collectionType_;
}

std::optional<std::vector<std::string>> OVDefaultItemCollection::orderList() const {
    return orderList_;
}

std::optional<std::vector<OVMixedSourceRecord>> OVDefaultItemCollection::orderedMixedSourceList() const {
    return orderedMixedSourceList_;
}

// Passing nullopt removes the list, which is not the same as storing an empty one.
void OVDefaultItemCollection::setOrderedMixedSourceList(std::optional<std::vector<OVMixedSourceRecord>> list) {
    orderedMixedSourceList_ = std::move(list);
}
