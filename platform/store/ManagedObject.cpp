/*
 * Offers an object's attributes and relationships by key and leaves the work to the context that
 * owns it. While context_ is set, calls go through the context and its lock. Once it is null,
 * attributes are read from the values held here, relationships read as empty, and changes are
 * logged and dropped. The sorted key set behind to-many relationships is implemented here too.
 */
#include "platform/store/ManagedObject.h"

#include "platform/foundation/Log.h"
#include "platform/store/ManagedObjectContext.h"

#include <algorithm>
#include <utility>

namespace store {

namespace {

void reportDetached(const EntityDescription& entity, std::string_view key) {
    fnd::Log::error("store",
                    "cannot change " + entity.name() + "." + std::string(key) + ": the object is in no context");
}

} // namespace

// Keys that arrive in ascending order are appended without a search. Any other key goes to its
// sorted place: 5 into {3, 8} lands between them, while 8 again returns false and changes nothing.
bool ManagedObject::Members::insert(int64_t key) {
    if (keys_.empty() || keys_.back() < key) {
        keys_.push_back(key);
        return true;
    }
    auto it = std::lower_bound(keys_.begin(), keys_.end(), key);
    if (it != keys_.end() && *it == key) {
        return false;
    }
    keys_.insert(it, key);
    return true;
}

bool ManagedObject::Members::erase(int64_t key) {
    auto it = std::lower_bound(keys_.begin(), keys_.end(), key);
    if (it == keys_.end() || *it != key) {
        return false;
    }
    keys_.erase(it);
    return true;
}

bool ManagedObject::Members::contains(int64_t key) const {
    return std::binary_search(keys_.begin(), keys_.end(), key);
}

// The vectors are sized from the entity so that a slot indexes them directly. To-many entries
// start without a value, which means "not read yet" and differs from a set that was read and is
// empty.
ManagedObject::ManagedObject(Key, std::shared_ptr<const ManagedObjectModel> model, const EntityDescription& entity,
                             ManagedObjectID id, ManagedObjectContext* context)
    : model_(std::move(model)), entity_(&entity), id_(id), context_(context), values_(entity.attributes().size()),
      savedValues_(entity.attributes().size()), toOne_(entity.toOneRelationships().size(), 0),
      savedToOne_(entity.toOneRelationships().size(), 0), toMany_(entity.toManyRelationships().size()) {}

fnd::Value ManagedObject::value(std::string_view key) const {
    if (context_) {
        return context_->valueOf(*this, key);
    }
    const AttributeDescription* attribute = entity_->attributeNamed(key);
    return attribute ? values_[attribute->slot] : fnd::Value();
}

void ManagedObject::setValue(std::string_view key, fnd::Value value) {
    if (!context_) {
        reportDetached(*entity_, key);
        return;
    }
    context_->setValueOf(*this, key, std::move(value));
}

std::shared_ptr<ManagedObject> ManagedObject::object(std::string_view key) const {
    return context_ ? context_->objectOf(*this, key) : nullptr;
}

void ManagedObject::setObject(std::string_view key, const std::shared_ptr<ManagedObject>& object) {
    if (!context_) {
        reportDetached(*entity_, key);
        return;
    }
    context_->setObjectOf(*this, key, object);
}

std::vector<std::shared_ptr<ManagedObject>> ManagedObject::objects(std::string_view key) const {
    return context_ ? context_->objectsOf(*this, key) : std::vector<std::shared_ptr<ManagedObject>>();
}

void ManagedObject::addObject(std::string_view key, const std::shared_ptr<ManagedObject>& object) {
    if (!context_) {
        reportDetached(*entity_, key);
        return;
    }
    context_->changeMembership(*this, key, object, true);
}

void ManagedObject::removeObject(std::string_view key, const std::shared_ptr<ManagedObject>& object) {
    if (!context_) {
        reportDetached(*entity_, key);
        return;
    }
    context_->changeMembership(*this, key, object, false);
}

bool ManagedObject::isInserted() const {
    if (!context_) {
        return false;
    }
    auto lock = context_->lock();
    // The inserted_ flag survives a deletion, so a new object that was deleted again has to be
    // ruled out here.
    return inserted_ && !deleted_;
}

bool ManagedObject::isUpdated() const {
    if (!context_) {
        return false;
    }
    auto lock = context_->lock();
    return updated_;
}

bool ManagedObject::isDeleted() const {
    if (!context_) {
        // A save detaches the objects it deleted but leaves this flag set, so they go on answering
        // true.
        return deleted_;
    }
    auto lock = context_->lock();
    return deleted_;
}

} // namespace store
