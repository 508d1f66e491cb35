#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace store {
class ManagedObject;
class ManagedObjectContext;
} // namespace store

// What the music store's writers share: lookups of many stored objects at once, a playlist's identifier order, the
// defaults the writers keep in step with the store, and their per-item error tables.
class OVMusicStoreWriting {
public:
    using Object = std::shared_ptr<store::ManagedObject>;
    using ObjectsByIdentifier = std::map<std::string, Object>;

    static constexpr const char* kMusicPlayerOrderList = "MusicPlayerOrderList";
    static constexpr const char* kMusicPlayerOriginalOrderList = "MusicPlayerOriginalOrderList";
    static constexpr const char* kPlaylistSortType = "PlaylistSortType";
    // A stored collection's own order.
    static constexpr int64_t kOwnOrderSortType = 2;

    // The stored objects of `entity` with these identifiers, in one query; call it inside the context's block.
    static fnd::Expected<ObjectsByIdentifier> fetch(store::ManagedObjectContext& context, const std::string& entity,
                                                    const std::set<std::string>& identifiers);
    // One stored object by identifier, or none.
    static fnd::Expected<Object> fetchOne(store::ManagedObjectContext& context, const std::string& entity,
                                          const std::string& identifier);

    // A collection's identifier order; none when it holds no identifier list (absent, unreadable, or records).
    static std::optional<std::vector<std::string>> identifiers(const store::ManagedObject& collection);
    // Stores the archived list; false (the old list kept) when it cannot be archived.
    static bool setIdentifiers(store::ManagedObject& collection, const std::vector<std::string>& identifiers);

    // Appends the identifiers that neither list holds yet, "MusicPlayerOriginalOrderList" first; one write each.
    static void appendToOrderLists(const std::vector<std::string>& identifiers);
    // Drops every occurrence from both lists; a list is written only when it changed.
    static void removeFromOrderLists(const std::set<std::string>& identifiers);
    // Sets the "PlaylistSortType" entries of these collections; one write.
    static void addSortTypes(const std::vector<std::string>& identifiers, int64_t sortType);
    static void removeSortTypes(const std::set<std::string>& identifiers);

    // An error table entry: identifier to the error's description. A later entry replaces an earlier one.
    static void record(fnd::Value& table, const std::string& identifier, const fnd::Error& error);
    static void record(fnd::Value& table, const std::string& identifier, const std::string& description);
    // Domain and code with the table as user info; none for an empty table.
    static std::optional<fnd::Error> tableError(const char* domain, int64_t code, const fnd::Value& table);
};
