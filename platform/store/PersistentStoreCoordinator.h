#pragma once

#include "platform/foundation/Expected.h"
#include "platform/store/ManagedObjectModel.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace store {

class SqliteDatabase;
class StoreSchema;

// How a store opens. Both migration switches must be on for a store of an older model version to be migrated.
struct StoreOptions {
    bool migratePersistentStoresAutomatically = true;
    bool inferMappingModelAutomatically = true;
    // Whether a new store may be made: in place of a missing file, and in an empty (0-byte) file or a database
    // without tables, which is what a creation cut short leaves. Off, each of these is an error and the file is
    // left as it is.
    bool createIfNeeded = true;
};

// Connects a model to its SQLite store file. The file is written in WAL mode with foreign keys on and full syncs,
// so a crash at any moment leaves it at its last completed save. A store written by an older version of the model
// is migrated on opening when the model only grew (new entities, new attributes that are optional or have a
// default, new relationships) or changed which attributes are unique; a store written by a newer version, or one
// the model cannot take (rows that already share a value the model now keeps unique among them), is refused with a
// clear error and left exactly as it was, its write-ahead log included.
//
// Several processes may share one store, each with its own coordinator. Primary keys come from a counter table in
// the store, taken in blocks by short write transactions, so no two coordinators ever hand out the same key; two
// processes that create a store at the same moment make it once. Each context still sees another process's saves
// only in fetches, as it sees another coordinator's.
class PersistentStoreCoordinator {
public:
    explicit PersistentStoreCoordinator(std::shared_ptr<ManagedObjectModel> model);
    ~PersistentStoreCoordinator();
    PersistentStoreCoordinator(const PersistentStoreCoordinator&) = delete;
    PersistentStoreCoordinator& operator=(const PersistentStoreCoordinator&) = delete;

    // Validates the model and opens (or creates) the store file; its folder must exist. One store per coordinator.
    fnd::Status addPersistentStore(const std::string& path, StoreOptions options = {});
    bool hasStore() const;
    // True once the store's file was found damaged after it was opened: it is no longer written, and saves fail.
    bool isDamaged() const;
    const std::string& storePath() const { return path_; }
    const ManagedObjectModel& model() const { return *model_; }
    const std::shared_ptr<ManagedObjectModel>& sharedModel() const { return model_; }

private:
    friend class ManagedObjectContext;
    friend class StoreWriter;

    struct Migration;

    enum class Contents { Empty, Store, Foreign };

    fnd::Expected<Contents> contents();
    fnd::Status create(const StoreOptions& options);
    fnd::Status openExisting(const StoreOptions& options);
    fnd::Status verify(const StoreOptions& options);
    // A damaged file is never opened for writing: it is kept aside (copied, or moved when it is too short to be a
    // store) under a dated name and the caller gets StoreDamaged.
    enum class Aside { None, Copy, Move };
    fnd::Status checkIntegrity();
    fnd::Error setAside(Aside how);
    void noteDamage();
    fnd::Error damagedError() const;
    fnd::Expected<Migration> plan(int64_t storedVersion);
    // `stored`: the entity and property names of the store's model rows (an entity's own row has no property).
    fnd::Status planUniqueIndexes(const std::set<std::pair<std::string, std::string>>& stored, Migration& migration);
    fnd::Status apply(const Migration& migration);
    fnd::Status writeModelRows();
    fnd::Status configureConnection();
    fnd::Status reservePrimaryKeys(const EntityDescription& entity);

    // Contexts reach the connection only while holding the lock.
    std::unique_lock<std::recursive_mutex> lock() const { return std::unique_lock(mutex_); }
    SqliteDatabase* database() const { return db_.get(); }
    const StoreSchema& schema() const { return *schema_; }
    int64_t nextPrimaryKey(const EntityDescription& entity);
    uint64_t tag() const { return tag_; }

    std::shared_ptr<ManagedObjectModel> model_;
    std::string path_;
    std::unique_ptr<SqliteDatabase> db_;
    std::unique_ptr<StoreSchema> schema_;
    // The keys this coordinator holds for each entity: next to hand out, last reserved, size of the next block.
    struct KeyBlock {
        int64_t next = 1;
        int64_t last = 0;
        int64_t size = 0;
    };
    std::vector<KeyBlock> keyBlocks_;
    bool keyTableReady_ = false;
    Aside aside_ = Aside::None;
    bool damaged_ = false;
    std::string damagedCopy_;
    uint64_t tag_;
    mutable std::recursive_mutex mutex_;
};

} // namespace store
