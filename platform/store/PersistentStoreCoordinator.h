#pragma once

#include "platform/foundation/Expected.h"
#include "platform/store/ManagedObjectModel.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace store {

class SqliteDatabase;
class StoreSchema;

// How a store opens. Both switches must be on for a store of an older model version to be migrated.
struct StoreOptions {
    bool migratePersistentStoresAutomatically = true;
    bool inferMappingModelAutomatically = true;
};

// Connects a model to its SQLite store file. The file is written in WAL mode with foreign keys on and full syncs,
// so a crash at any moment leaves it at its last completed save. A store written by an older version of the model
// is migrated on opening when the model only grew (new entities, new attributes that are optional or have a
// default, new relationships); a store written by a newer version, or one the model cannot take, is refused with a
// clear error and left exactly as it was.
class PersistentStoreCoordinator {
public:
    explicit PersistentStoreCoordinator(std::shared_ptr<ManagedObjectModel> model);
    ~PersistentStoreCoordinator();
    PersistentStoreCoordinator(const PersistentStoreCoordinator&) = delete;
    PersistentStoreCoordinator& operator=(const PersistentStoreCoordinator&) = delete;

    // Validates the model and opens (or creates) the store file; its folder must exist. One store per coordinator.
    fnd::Status addPersistentStore(const std::string& path, StoreOptions options = {});
    bool hasStore() const;
    const std::string& storePath() const { return path_; }
    const ManagedObjectModel& model() const { return *model_; }
    const std::shared_ptr<ManagedObjectModel>& sharedModel() const { return model_; }

private:
    friend class ManagedObjectContext;
    friend class StoreWriter;

    struct Migration;

    fnd::Status create();
    fnd::Status openExisting(const StoreOptions& options);
    fnd::Expected<Migration> plan(int64_t storedVersion);
    fnd::Status apply(const Migration& migration);
    fnd::Status writeModelRows();
    fnd::Status configureConnection();
    fnd::Status loadPrimaryKeys();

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
    std::vector<int64_t> lastPrimaryKeys_;
    uint64_t tag_;
    mutable std::recursive_mutex mutex_;
};

} // namespace store
