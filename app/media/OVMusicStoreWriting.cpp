/*
 * Gives store writers their shared steps: finding objects by identifier, reading and replacing a
 * collection's archived order, updating user defaults, and collecting errors per item. Lookups
 * turn a set of identifiers into one query and a map, with query failures passed back as errors.
 * The defaults helpers read the current value through OVDefaults, change a copy and write it back
 * whole under the matching key. Error tables start as any non-dictionary value, grow through
 * record() and become a single error in tableError().
 */
#include "app/media/OVMusicStoreWriting.h"

#include "app/media/OVMediaStoreQuery.h"
#include "app/media/OVMusicStoreModel.h"
#include "app/media/OVOrderList.h"
#include "app/settings/OVDefaults.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/ManagedObject.h"

#include <algorithm>

namespace {

fnd::Value stringArray(const std::vector<std::string>& strings) {
    fnd::Array array;
    array.reserve(strings.size());
    for (const std::string& text : strings) {
        array.emplace_back(text);
    }
    return fnd::Value(std::move(array));
}

std::shared_ptr<fnd::UserDefaults> defaults() {
    return fnd::UserDefaults::standardUserDefaults();
}

// Works on a copy of the stored list and keeps its order, duplicates included. The set also takes
// in what is being added, so repeats in the input count once: {a, b} with {b, c, c} becomes {a, b,
// c}. An unchanged length means there is nothing to write.
void appendMissing(const char* key, std::vector<std::string> list, const std::vector<std::string>& identifiers) {
    std::set<std::string> present(list.begin(), list.end());
    const size_t before = list.size();
    for (const std::string& identifier : identifiers) {
        if (present.insert(identifier).second) {
            list.push_back(identifier);
        }
    }
    if (list.size() != before) {
        defaults()->setObject(key, stringArray(list));
    }
}

void removeAll(const char* key, std::vector<std::string> list, const std::set<std::string>& identifiers) {
    // remove_if moves the kept identifiers forward in their old order, and the leftover tail is
    // cut off before writing. If nothing matched, it returns the end and the defaults stay
    // untouched.
    const auto end = std::remove_if(list.begin(), list.end(),
                                    [&](const std::string& identifier) { return identifiers.contains(identifier); });
    if (end != list.end()) {
        list.erase(end, list.end());
        defaults()->setObject(key, stringArray(list));
    }
}

} // namespace

fnd::Expected<OVMusicStoreWriting::ObjectsByIdentifier>
OVMusicStoreWriting::fetch(store::ManagedObjectContext& context, const std::string& entity,
                           const std::set<std::string>& identifiers) {
    ObjectsByIdentifier found;
    // With nothing to look for, the answer is an empty map and no query is run.
    if (identifiers.empty()) {
        return found;
    }
    OVMediaStoreQuery query(entity);
    query.where("identifier IN %@", {stringArray({identifiers.begin(), identifiers.end()})});
    fnd::Expected<OVMediaStoreQuery::Objects> objects = query.execute(context);
    if (!objects) {
        return objects.error();
    }
    // Unsorted results come in insertion order, so of several objects with one identifier the newest wins.
    for (const Object& object : *objects) {
        // An object whose identifier is not a string cannot be keyed and is left out. Identifiers
        // without an object are simply absent from the map, which is not an error.
        if (const std::string* identifier = object->value(OVMusicStoreModel::kIdentifier).asString()) {
            found[*identifier] = object;
        }
    }
    return found;
}

fnd::Expected<OVMusicStoreWriting::Object> OVMusicStoreWriting::fetchOne(store::ManagedObjectContext& context,
                                                                         const std::string& entity,
                                                                         const std::string& identifier) {
    fnd::Expected<ObjectsByIdentifier> found = fetch(context, entity, {identifier});
    if (!found) {
        return found.error();
    }
    auto object = found->find(identifier);
    // A missing object is a successful result holding a null pointer, so callers must check both
    // the Expected and the pointer.
    return object == found->end() ? Object() : object->second;
}

std::optional<std::vector<std::string>> OVMusicStoreWriting::identifiers(const store::ManagedObject& collection) {
    return OVOrderList::identifiers(collection.value(OVMusicStoreModel::kOrderList));
}

bool OVMusicStoreWriting::setIdentifiers(store::ManagedObject& collection,
                                         const std::vector<std::string>& identifiers) {
    // The archive is made before the collection is touched, which is what leaves the old order in
    // place on failure.
    std::optional<fnd::Data> archive = OVOrderList::archive(identifiers);
    if (!archive) {
        return false;
    }
    collection.setValue(OVMusicStoreModel::kOrderList, fnd::Value(std::move(*archive)));
    return true;
}

void OVMusicStoreWriting::appendToOrderLists(const std::vector<std::string>& identifiers) {
    if (identifiers.empty()) {
        return;
    }
    auto settings = OVDefaults::sharedDefaults();
    // The getter and the key must belong to the same list, since the result is written back under
    // the key. Both lists are checked separately, so an identifier missing from just one is
    // appended to that one.
    appendMissing(kMusicPlayerOriginalOrderList, settings->musicPlayerOriginalOrderList(), identifiers);
    appendMissing(kMusicPlayerOrderList, settings->musicPlayerOrderList(), identifiers);
}

void OVMusicStoreWriting::removeFromOrderLists(const std::set<std::string>& identifiers) {
    if (identifiers.empty()) {
        return;
    }
    auto settings = OVDefaults::sharedDefaults();
    removeAll(kMusicPlayerOriginalOrderList, settings->musicPlayerOriginalOrderList(), identifiers);
    removeAll(kMusicPlayerOrderList, settings->musicPlayerOrderList(), identifiers);
}

void OVMusicStoreWriting::addSortTypes(const std::vector<std::string>& identifiers, int64_t sortType) {
    if (identifiers.empty()) {
        return;
    }
    // The whole dictionary is rewritten, so it has to start from the stored entries; starting
    // empty would drop the sort types of other collections. Existing entries for these identifiers
    // are replaced.
    fnd::Dictionary sortTypes = OVDefaults::sharedDefaults()->playlistSortType().value_or(fnd::Dictionary{});
    for (const std::string& identifier : identifiers) {
        sortTypes[identifier] = fnd::Value(sortType);
    }
    defaults()->setObject(kPlaylistSortType, fnd::Value(std::move(sortTypes)));
}

void OVMusicStoreWriting::removeSortTypes(const std::set<std::string>& identifiers) {
    std::optional<fnd::Dictionary> sortTypes = OVDefaults::sharedDefaults()->playlistSortType();
    if (!sortTypes) {
        return;
    }
    bool changed = false;
    for (const std::string& identifier : identifiers) {
        // The erase stands left of `||` so that it runs for each identifier. With `changed` first,
        // short-circuiting would skip the erases after the first hit.
        changed = sortTypes->erase(identifier) > 0 || changed;
    }
    if (changed) {
        defaults()->setObject(kPlaylistSortType, fnd::Value(std::move(*sortTypes)));
    }
}

void OVMusicStoreWriting::record(fnd::Value& table, const std::string& identifier, const fnd::Error& error) {
    record(table, identifier, error.localizedDescription());
}

void OVMusicStoreWriting::record(fnd::Value& table, const std::string& identifier, const std::string& description) {
    // Lets a caller start with a null value: the first recorded error turns it into a dictionary.
    // Any other non-dictionary content is discarded.
    if (!table.isDictionary()) {
        table = fnd::Value::dictionary();
    }
    table.set(identifier, fnd::Value(description));
}

std::optional<fnd::Error> OVMusicStoreWriting::tableError(const char* domain, int64_t code, const fnd::Value& table) {
    // A table that was never turned into a dictionary means no item failed, just as an empty one
    // does.
    if (!table.isDictionary() || table.size() == 0) {
        return std::nullopt;
    }
    return fnd::Error(domain, code, table);
}
