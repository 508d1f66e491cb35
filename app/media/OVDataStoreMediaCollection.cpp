/*
 * Presents one stored managed object as an ordered local playlist, reading its fields by key on
 * every call. Both list getters take the same `orderList` value and let OVOrderList decode it,
 * once as identifiers and once as records, so the two setters replace each other's list. A setter
 * archives its list first and hands the result to store(), the one place here that writes to the
 * object. The object may be null: reads then give empty or none, and writes do nothing.
 */
#include "app/media/OVDataStoreMediaCollection.h"

#include "app/media/OVOrderList.h"
#include "platform/store/ManagedObject.h"

namespace {

constexpr const char* kIdentifierKey = "identifier";
constexpr const char* kNameKey = "name";
constexpr const char* kOrderListKey = "orderList";

} // namespace

OVDataStoreMediaCollection::OVDataStoreMediaCollection(std::shared_ptr<store::ManagedObject> collection)
    : mediaCollection_(std::move(collection)) {}

std::string OVDataStoreMediaCollection::text(const char* key) const {
    if (!mediaCollection_) {
        return {};
    }
    const fnd::Value value = mediaCollection_->value(key);
    // A missing value and a value of another type both end up as the empty string.
    const std::string* text = value.asString();
    return text ? *text : std::string();
}

std::string OVDataStoreMediaCollection::identifier() const {
    return text(kIdentifierKey);
}

std::string OVDataStoreMediaCollection::name() const {
    return text(kNameKey);
}

OVMusicDataStoreType OVDataStoreMediaCollection::mediaSource() const {
    return OVMusicDataStoreType::OVMusicDataStoreTypeLocal;
}

OVMusicLocalStoreItemType OVDataStoreMediaCollection::collectionType() const {
    return OVMusicLocalStoreItemType::OVMusicLocalStoreItemTypePlaylist;
}

std::optional<std::vector<std::string>> OVDataStoreMediaCollection::orderList() const {
    if (!mediaCollection_) {
        return std::nullopt;
    }
    return OVOrderList::identifiers(mediaCollection_->value(kOrderListKey));
}

std::optional<std::vector<OVMixedSourceRecord>> OVDataStoreMediaCollection::orderedMixedSourceList() const {
    if (!mediaCollection_) {
        return std::nullopt;
    }
    return OVOrderList::records(mediaCollection_->value(kOrderListKey));
}

void OVDataStoreMediaCollection::setOrderList(std::optional<std::vector<std::string>> list) {
    // None becomes a list of zero entries before archiving, so a later orderList() gives an empty
    // list, not none.
    store(OVOrderList::archive(list.value_or(std::vector<std::string>())));
}

void OVDataStoreMediaCollection::setOrderedMixedSourceList(std::optional<std::vector<OVMixedSourceRecord>> list) {
    store(OVOrderList::archive(list.value_or(std::vector<OVMixedSourceRecord>())));
}

void OVDataStoreMediaCollection::store(std::optional<std::vector<uint8_t>> archive) {
    if (!archive || !mediaCollection_) {
        return;
    }
    mediaCollection_->setValue(kOrderListKey, fnd::Value(std::move(*archive)));
}
