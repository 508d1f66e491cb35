/*
 * Opens one SQLite file as the store of a data model and hands out primary keys.
 * addPersistentStore validates the model, opens a connection and calls openExisting, which looks
 * at the tables found: an empty file goes to create, a store to verify, other databases are
 * refused. verify compares the stored model rows with the model through plan and lets apply carry
 * out the difference in one transaction. Damage met while opening is noted in aside_ and copied
 * once the connection is closed; after opening, noteDamage handles it. nextPrimaryKey draws on key
 * blocks reserved in the store.
 */
#include "platform/store/PersistentStoreCoordinator.h"

#include "platform/store/RowReader.h"
#include "platform/store/SqliteDatabase.h"
#include "platform/store/StoreSchema.h"
#include "platform/store/ValueTransformer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>
#include <utility>

namespace store {

namespace {

constexpr int64_t kStoreFormat = 1;
constexpr int64_t kFirstKeyBlock = 16;
constexpr int kOpenAttempts = 20;
constexpr int64_t kLargestKeyBlock = 4096;
constexpr const char* kCreateKeyTable =
    "CREATE TABLE IF NOT EXISTS \"Z_PRIMARYKEY\" (\"Z_ENTITY\" TEXT PRIMARY KEY, \"Z_MAX\" INTEGER NOT NULL)";

// Gives each coordinator in the process a different tag, even two that open the same file.
// Counting starts at 1, which leaves 0 as the tag of a default ManagedObjectID.
std::atomic<uint64_t> nextTag{1};

fnd::Error migrationError(const std::string& path, const std::string& why) {
    fnd::Value info = fnd::Value::dictionary();
    info.set(fnd::Error::kFilePathKey, fnd::Value(path));
    return makeStoreError(StoreErrorCode::MigrationImpossible,
                          "The store cannot be opened with this data model: " + why + ".", std::move(info));
}

fnd::Error uniqueClash(const std::string& path, const EntityDescription& entity, const AttributeDescription& attribute,
                       const fnd::Value& value) {
    fnd::Value info = fnd::Value::dictionary();
    info.set(fnd::Error::kFilePathKey, fnd::Value(path));
    info.set(kEntityKey, fnd::Value(entity.name()));
    info.set(kKeyKey, fnd::Value(attribute.name));
    info.set(kConflictingValueKey, value);
    return makeStoreError(StoreErrorCode::MigrationImpossible,
                          "The store cannot be opened with this data model: more than one " + entity.name() + " has " +
                              describeValue(value) + " as its " + attribute.name + ", which the model keeps unique.",
                          std::move(info));
}

fnd::Error notAStore(const std::string& path) {
    fnd::Value info = fnd::Value::dictionary();
    info.set(fnd::Error::kFilePathKey, fnd::Value(path));
    return makeStoreError(StoreErrorCode::NotAStore, "The file " + path + " is not a store of this program.",
                          std::move(info));
}

// A name beside the store for a copy of it, dated so that several copies over time stay apart.
std::string datedName(const std::string& path) {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d %H.%M.%S", &parts);
    const std::string base = path + ".damaged " + date;
    std::error_code ec;
    std::string name = base;
    for (int n = 2; std::filesystem::exists(name, ec) && n < 1000; ++n) {
        name = base + " " + std::to_string(n);
    }
    return name;
}

bool startsLikeAStore(const std::string& path) {
    // Fifteen characters and the terminating zero, which belongs to SQLite's header too, so sizeof
    // gives the 16 bytes to compare.
    static const char kMagic[] = "SQLite format 3";
    char head[sizeof kMagic] = {};
    std::ifstream in(path, std::ios::binary);
    in.read(head, sizeof head);
    return in.gcount() == sizeof head && std::memcmp(head, kMagic, sizeof head) == 0;
}

// A file that cannot be a store of any kind but is not someone else's file either: too short to hold SQLite's
// header, or SQLite's header cut short.
bool cutShort(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // A missing or empty file is not cut short: it is left to the normal opening, which can make a
    // new store of it.
    if (ec || size == 0) {
        return false;
    }
    static const char kMagic[] = "SQLite format 3";
    char head[sizeof kMagic] = {};
    std::ifstream in(path, std::ios::binary);
    in.read(head, sizeof head);
    const auto got = static_cast<size_t>(in.gcount());
    if (got < sizeof head) {
        return true; // whatever the bytes, no store and no document is this short
    }
    // 512 bytes is the smallest page SQLite uses, so a file with the right header but, say, 300
    // bytes cannot hold even its first page. A 300-byte text file fails the header comparison and
    // is left alone.
    return std::memcmp(head, kMagic, sizeof head) == 0 && size < 512;
}

} // namespace

struct PersistentStoreCoordinator::Migration {
    int64_t storedVersion = 0;
    std::vector<const EntityDescription*> newEntities;
    std::vector<const AttributeDescription*> newAttributes;
    // Runs parallel to newAttributes: entry i owns attribute i, and apply walks both with one
    // index.
    std::vector<const EntityDescription*> newAttributeOwners;
    std::vector<const RelationshipDescription*> newToOnes;
    // Unique indexes of attributes the model no longer keeps unique.
    std::vector<std::string> staleUniqueIndexes;
    // Set when the schema has to change in any way, also when the only change is a unique index to
    // add or drop.
    bool grows = false;
};

PersistentStoreCoordinator::PersistentStoreCoordinator(std::shared_ptr<ManagedObjectModel> model)
    : model_(std::move(model)), tag_(nextTag++) {}

PersistentStoreCoordinator::~PersistentStoreCoordinator() = default;

bool PersistentStoreCoordinator::hasStore() const {
    auto guard = lock();
    return db_ != nullptr;
}

bool PersistentStoreCoordinator::isDamaged() const {
    auto guard = lock();
    return damaged_;
}

fnd::Error PersistentStoreCoordinator::damagedError() const {
    fnd::Value info = fnd::Value::dictionary();
    info.set(fnd::Error::kFilePathKey, fnd::Value(path_));
    std::string where;
    if (!damagedCopy_.empty()) {
        info.set(kDamagedCopyPathKey, fnd::Value(damagedCopy_));
        where = " A copy was kept at " + damagedCopy_ + ".";
    }
    return makeStoreError(StoreErrorCode::StoreDamaged,
                          "The store " + path_ + " is damaged and was not written." + where, std::move(info));
}

fnd::Error PersistentStoreCoordinator::setAside(Aside how) {
    const std::string target = datedName(path_);
    std::error_code ec;
    // The write-ahead log holds the latest saves; it goes with the file.
    const bool hasLog = std::filesystem::exists(path_ + "-wal", ec);
    if (how == Aside::Move) {
        std::filesystem::rename(path_, target, ec);
        if (!ec && hasLog) {
            std::filesystem::rename(path_ + "-wal", target + "-wal", ec);
        }
    } else {
        std::filesystem::copy_file(path_, target, ec);
        if (!ec && hasLog) {
            std::filesystem::copy_file(path_ + "-wal", target + "-wal", ec);
        }
    }
    // Only a complete copy is announced: a failure with either the file or its log leaves the path
    // empty, and damagedError then names no copy.
    damagedCopy_ = ec ? std::string() : target;
    return damagedError();
}

fnd::Status PersistentStoreCoordinator::checkIntegrity() {
    if (db_->quickCheck()) {
        return {};
    }
    // Only records that a copy is wanted, because the connection is still open. addPersistentStore
    // closes it and then calls setAside, whose error replaces the one returned here and can name
    // the copy.
    aside_ = Aside::Copy;
    return damagedError();
}

// Runs as the connection's damage handler once the store is open. A failure after which quickCheck
// still passes was something other than damage and changes nothing here.
void PersistentStoreCoordinator::noteDamage() {
    // Reached from inside the failing statement; the check runs on the same connection, which SQLite allows.
    if (damaged_ || !db_ || db_->quickCheck()) {
        return;
    }
    // Set first, so a further failing statement returns at the top instead of making a second
    // copy. Writes are refused before the files are copied, so this connection adds nothing to
    // them meanwhile.
    damaged_ = true;
    db_->refuseWrites();
    setAside(Aside::Copy);
}

int64_t PersistentStoreCoordinator::nextPrimaryKey(const EntityDescription& entity) {
    auto guard = lock();
    KeyBlock& block = keyBlocks_[entity.index()];
    // A block runs from next to last inclusive and is used up once next has passed last. A failed
    // reservation leads to the fallback below rather than to an error for the caller.
    if (block.next > block.last && !reservePrimaryKeys(entity)) {
        // Without a block (the store cannot be written now), keys go on above the highest one stored; should
        // another process take the same one, that save fails on the unique key and stores nothing wrong.
        auto highest = db_->prepare("SELECT MAX(" + std::string(StoreSchema::kPrimaryKey) + ") FROM " +
                                    schema_->table(entity).name);
        if (highest) {
            auto row = highest->step(StoreErrorCode::SaveFailed);
            if (row && *row && !highest->isNull(0)) {
                // The larger of the two, because keys already handed out may not be saved yet:
                // with next at 57 and 50 the highest stored, 57 is used and not 51. An empty table
                // gives NULL, and next stays as it is.
                block.next = std::max(block.next, highest->integer(0) + 1);
            }
        }
        // A block of one key: the return below uses it up, so the next call tries to reserve
        // again.
        block.last = block.next;
    }
    return block.next++;
}

// Raises the entity's counter in the store and takes the range that ends at the new value. Since
// SQLite lets one writer in at a time and the counter is read and raised in a single statement,
// two processes on one file receive ranges that do not overlap.
fnd::Status PersistentStoreCoordinator::reservePrimaryKeys(const EntityDescription& entity) {
    KeyBlock& block = keyBlocks_[entity.index()];
    if (db_->inTransaction()) {
        // A reservation inside another transaction would be undone with it; none is open when objects are inserted.
        return makeStoreError(StoreErrorCode::SaveFailed, "Primary keys cannot be reserved inside a transaction.");
    }
    if (!keyTableReady_) {
        // Stores made before keys were counted in the store get the counter table with their first new object
        // (empty: the first reservation starts above the highest key in use), so that opening one never writes.
        if (auto status = db_->exec(kCreateKeyTable); !status) {
            return status;
        }
        keyTableReady_ = true;
    }
    // Blocks grow with use, so a large import commits a few reservations rather than one per object.
    const int64_t size = std::clamp<int64_t>(block.size * 2, kFirstKeyBlock, kLargestKeyBlock);
    // The counter never falls behind the table, even when a program that did not keep it wrote rows.
    const std::string highest = "(SELECT IFNULL(MAX(" + std::string(StoreSchema::kPrimaryKey) + "), 0) FROM " +
                                schema_->table(entity).name + ")";
    // With ?2 at 16 and 40 the highest key in a table not yet counted, the insert stores 56. If
    // the counter is at 56 but another program has written key 60, the update with ?2 at 32 gives
    // max(56, 60) + 32 = 92.
    auto reserve = db_->cached("INSERT INTO \"Z_PRIMARYKEY\" (\"Z_ENTITY\", \"Z_MAX\") VALUES (?1, " + highest +
                               " + ?2) ON CONFLICT (\"Z_ENTITY\") DO UPDATE SET \"Z_MAX\" = max(\"Z_MAX\", " + highest +
                               ") + ?2 RETURNING \"Z_MAX\"");
    if (!reserve) {
        return reserve.error();
    }
    reserve->bind(1, fnd::Value(entity.name()));
    reserve->bind(2, fnd::Value(size));
    auto row = reserve->step(StoreErrorCode::SaveFailed);
    if (!row) {
        return row.error();
    }
    if (!*row) {
        return makeStoreError(StoreErrorCode::SaveFailed, "The store did not hand out primary keys.");
    }
    const int64_t last = reserve->integer(0);
    // Runs the statement to its end, which commits the reservation.
    if (auto done = reserve->step(StoreErrorCode::SaveFailed); !done) {
        return done.error();
    }
    // The range starts at last - size + 1, for example 92 - 32 + 1 = 61. next may be further on
    // already, because the fallback in nextPrimaryKey hands out keys that the counter does not
    // know and that may not be stored yet; going back would hand them out twice.
    block.next = std::max(block.next, last - size + 1);
    block.last = last;
    block.size = size;
    return {};
}

fnd::Status PersistentStoreCoordinator::addPersistentStore(const std::string& path, StoreOptions options) {
    auto guard = lock();
    if (db_) {
        return makeStoreError(StoreErrorCode::StoreOpenFailed, "This coordinator already has a store.");
    }
    if (auto status = model_->validate(); !status) {
        return status;
    }
    schema_ = std::make_unique<StoreSchema>(*model_);
    path_ = path;
    std::error_code ec;
    if (!options.createIfNeeded && !std::filesystem::exists(path, ec)) {
        fnd::Value info = fnd::Value::dictionary();
        info.set(fnd::Error::kFilePathKey, fnd::Value(path));
        return makeStoreError(StoreErrorCode::StoreOpenFailed, "There is no store at " + path + ".", std::move(info));
    }
    // Tested before SQLite opens the file. Moving rather than copying frees the path: this call
    // still fails, but a later one can create a new store there.
    if (cutShort(path)) {
        return setAside(Aside::Move);
    }
    // Reading a store in write-ahead-log mode makes its -wal and -shm files. A store refused without them beside it
    // is closed with a checkpoint, which finds an empty log, leaves the file as it was and removes both again.
    const bool hadLog = std::filesystem::exists(path + "-wal", ec) || std::filesystem::exists(path + "-shm", ec);
    for (int attempt = 1;; ++attempt) {
        aside_ = Aside::None;
        auto db = SqliteDatabase::open(path, options.createIfNeeded);
        if (!db) {
            return db.error();
        }
        db_ = std::move(*db);
        // Until the store is taken, closing must not fold its write-ahead log into the main file.
        db_->setCheckpointOnClose(false);
        fnd::Status status = openExisting(options);
        if (status) {
            // There is one block per entity, found by the entity's index, so this must be in place
            // before nextPrimaryKey runs. keyTableReady_ starts false even for a store just
            // created: the first reservation repeats the CREATE TABLE IF NOT EXISTS, which then
            // does nothing.
            keyBlocks_.assign(model_->entityCount(), KeyBlock{});
            keyTableReady_ = false;
            db_->setCheckpointOnClose(true);
            db_->setDamageHandler([this] { noteDamage(); });
            return status;
        }
        // Two processes making one new store can meet in a lock order SQLite refuses at once rather than waiting
        // for (the switch to the write-ahead log); the one refused starts over and finds the other's store.
        const bool busy = db_->lastFailureWasBusy();
        db_->setCheckpointOnClose(!hadLog);
        db_.reset();
        if (aside_ != Aside::None) {
            // Only now that the connection is closed: nothing of ours touches the file after the copy is taken.
            return setAside(aside_);
        }
        if (!busy || attempt >= kOpenAttempts) {
            return status;
        }
        // The wait grows by 10 ms per attempt; with 20 attempts there are 19 waits, from 10 to 190
        // ms, 1.9 seconds in all.
        std::this_thread::sleep_for(std::chrono::milliseconds(10 * attempt));
    }
}

// Has to run outside a transaction: SQLite refuses to switch to the write-ahead log inside one and
// ignores foreign_keys there. create therefore calls it before BEGIN, and verify before apply.
fnd::Status PersistentStoreCoordinator::configureConnection() {
    auto mode = db_->prepare("PRAGMA journal_mode = WAL");
    if (!mode) {
        return mode.error();
    }
    auto row = mode->step(StoreErrorCode::StoreOpenFailed);
    if (!row) {
        return row.error();
    }
    // When SQLite cannot switch, it may answer with the mode still in force rather than an error,
    // so the text has to be compared.
    if (!*row || mode->text(0) != "wal") {
        return makeStoreError(StoreErrorCode::StoreOpenFailed, "The store cannot keep a write-ahead log.");
    }
    // In this mode FULL syncs the log at each commit, so a finished save survives a power cut.
    if (auto status = db_->exec("PRAGMA synchronous = FULL"); !status) {
        return status;
    }
    return db_->exec("PRAGMA foreign_keys = ON");
}

fnd::Status PersistentStoreCoordinator::create(const StoreOptions& options) {
    if (auto status = configureConnection(); !status) {
        return status;
    }
    // IMMEDIATE takes the write lock at the start, so what contents finds next stays true until
    // the commit.
    if (auto status = db_->exec("BEGIN IMMEDIATE"); !status) {
        return status;
    }
    // Another process may have made the store between our first look and this lock; then it is opened as it is.
    auto now = contents();
    if (!now || *now != Contents::Empty) {
        (void)db_->exec("ROLLBACK");
        if (!now) {
            return now.error();
        }
        return *now == Contents::Store ? verify(options) : notAStore(path_);
    }
    std::vector<std::string> sql{
        "CREATE TABLE \"Z_METADATA\" (\"Z_KEY\" TEXT PRIMARY KEY, \"Z_VALUE\")",
        "CREATE TABLE \"Z_MODEL\" (\"Z_ENTITY\" TEXT NOT NULL, \"Z_PROPERTY\" TEXT NOT NULL, \"Z_KIND\" TEXT NOT "
        "NULL, \"Z_TYPE\" INTEGER NOT NULL, \"Z_DESTINATION\" TEXT NOT NULL, \"Z_INVERSE\" TEXT NOT NULL, "
        "\"Z_TOMANY\" INTEGER NOT NULL, PRIMARY KEY (\"Z_ENTITY\", \"Z_PROPERTY\"))",
        kCreateKeyTable,
    };
    for (size_t i = 0; i < model_->entityCount(); ++i) {
        sql.push_back(schema_->createTable(model_->entityAt(i)));
    }
    for (const auto& join : schema_->joinTables()) {
        for (auto& statement : schema_->createJoinTable(join)) {
            sql.push_back(std::move(statement));
        }
    }
    for (size_t i = 0; i < model_->entityCount(); ++i) {
        for (auto& statement : schema_->createIndexes(model_->entityAt(i))) {
            sql.push_back(std::move(statement));
        }
    }
    fnd::Status status;
    for (const auto& statement : sql) {
        if (status = db_->exec(statement); !status) {
            break;
        }
    }
    if (status) {
        status = writeModelRows();
    }
    if (status) {
        status = db_->exec("COMMIT");
    }
    // Each stage above runs only if the one before it succeeded. A failed COMMIT is rolled back as
    // well, so the connection is not left inside a transaction.
    if (!status) {
        (void)db_->exec("ROLLBACK");
    }
    return status;
}

// Judges the file by its table names: no table means Empty, Z_METADATA means Store wherever it
// stands in the list, and Foreign is returned only after the whole list has been read without
// finding it.
fnd::Expected<PersistentStoreCoordinator::Contents> PersistentStoreCoordinator::contents() {
    auto tables = db_->prepare("SELECT name FROM sqlite_master WHERE type = 'table'");
    if (!tables) {
        return tables.error();
    }
    Contents found = Contents::Empty;
    for (;;) {
        auto row = tables->step(StoreErrorCode::StoreOpenFailed);
        if (!row) {
            return row.error();
        }
        if (!*row) {
            return found;
        }
        if (tables->text(0) == "Z_METADATA") {
            return Contents::Store;
        }
        found = Contents::Foreign;
    }
}

fnd::Status PersistentStoreCoordinator::openExisting(const StoreOptions& options) {
    // SQLite reads a file only when a statement needs it, so bytes that are no database can show
    // up as an error here even though opening succeeded.
    auto found = contents();
    if (!found) {
        // SQLite's header with pages it cannot read is a store of ours gone bad; other bytes are someone else's.
        if (found.error().code() == static_cast<int64_t>(StoreErrorCode::NotAStore) && startsLikeAStore(path_)) {
            aside_ = Aside::Copy;
            return damagedError();
        }
        return found.error();
    }
    if (*found == Contents::Store) {
        if (auto status = checkIntegrity(); !status) {
            return status;
        }
    }
    if (*found == Contents::Empty) {
        // A file whose creation was cut short before its first save holds nothing yet.
        if (!options.createIfNeeded) {
            fnd::Value info = fnd::Value::dictionary();
            info.set(fnd::Error::kFilePathKey, fnd::Value(path_));
            return makeStoreError(StoreErrorCode::NotAStore,
                                  "The file " + path_ + " is empty or a database without tables, not a store.",
                                  std::move(info));
        }
        return create(options);
    }
    // Refusing a foreign database here, ahead of configureConnection, keeps another program's file
    // from being switched to write-ahead-log mode.
    return *found == Contents::Store ? verify(options) : notAStore(path_);
}

fnd::Status PersistentStoreCoordinator::verify(const StoreOptions& options) {
    auto metadata = db_->prepare("SELECT \"Z_KEY\", \"Z_VALUE\" FROM \"Z_METADATA\"");
    if (!metadata) {
        return metadata.error();
    }
    std::map<std::string, int64_t> values;
    for (;;) {
        auto row = metadata->step(StoreErrorCode::StoreOpenFailed);
        if (!row) {
            return row.error();
        }
        if (!*row) {
            break;
        }
        values[metadata->text(0)] = metadata->integer(1);
    }
    // A key missing from the table reads as 0 through operator[], so a store without a format row
    // is refused here.
    if (values["format"] != kStoreFormat) {
        return makeStoreError(StoreErrorCode::NotAStore, "The store " + path_ + " has an unknown format.");
    }
    const int64_t storedVersion = values["version"];
    // Checked ahead of plan, because a newer store may hold entities this model lacks, which plan
    // would report as a migration that cannot be done.
    if (storedVersion > model_->version()) {
        fnd::Value info = fnd::Value::dictionary();
        info.set(fnd::Error::kFilePathKey, fnd::Value(path_));
        info.set("StoreVersion", fnd::Value(storedVersion));
        info.set("ModelVersion", fnd::Value(model_->version()));
        return makeStoreError(StoreErrorCode::NewerModelVersion,
                              "The store was written by a newer version of the program (data model version " +
                                  std::to_string(storedVersion) + "; this one reads up to version " +
                                  std::to_string(model_->version()) + ").",
                              std::move(info));
    }
    auto migration = plan(storedVersion);
    if (!migration) {
        return migration.error();
    }
    if (migration->grows && !(options.migratePersistentStoresAutomatically && options.inferMappingModelAutomatically)) {
        return makeStoreError(StoreErrorCode::MigrationNotAllowed,
                              "The store was written by an older data model and automatic migration is off.");
    }
    // Switching the journal mode writes to the file, so it waits until the store has passed the
    // checks above.
    if (auto status = configureConnection(); !status) {
        return status;
    }
    // A version that differs with nothing to add also goes through apply, which writes the new
    // number. This is allowed with automatic migration off, since grows is false.
    if (migration->grows || storedVersion != model_->version()) {
        return apply(*migration);
    }
    return {};
}

fnd::Expected<PersistentStoreCoordinator::Migration> PersistentStoreCoordinator::plan(int64_t storedVersion) {
    auto statement = db_->prepare("SELECT \"Z_ENTITY\", \"Z_PROPERTY\", \"Z_KIND\", \"Z_TYPE\", \"Z_DESTINATION\", "
                                  "\"Z_INVERSE\", \"Z_TOMANY\" FROM \"Z_MODEL\"");
    if (!statement) {
        return statement.error();
    }
    // Keyed by entity and property; the row of an entity itself has an empty property, as in
    // {"Song", ""} beside {"Song", "name"}. The current rows use the same keys, so the two maps
    // can be compared in both directions.
    std::map<std::pair<std::string, std::string>, StoreSchema::ModelRow> stored;
    for (;;) {
        auto row = statement->step(StoreErrorCode::StoreOpenFailed);
        if (!row) {
            return row.error();
        }
        if (!*row) {
            break;
        }
        StoreSchema::ModelRow line{statement->text(0),        statement->text(1), statement->text(2),
                                   statement->integer(3),     statement->text(4), statement->text(5),
                                   statement->integer(6) != 0};
        stored[{line.entity, line.property}] = std::move(line);
    }
    Migration migration;
    migration.storedVersion = storedVersion;
    std::map<std::pair<std::string, std::string>, StoreSchema::ModelRow> current;
    for (auto& line : schema_->modelRows()) {
        current[{line.entity, line.property}] = line;
    }
    // Entities and properties can only be added: what the store has must still be in the model
    // unchanged. A renamed attribute looks like one removed and one added, so it is refused here
    // for the missing old name.
    for (const auto& [key, line] : stored) {
        const std::string name = line.property.empty() ? line.entity : line.entity + "." + line.property;
        auto it = current.find(key);
        if (it == current.end()) {
            return migrationError(path_, "the model no longer has " + name);
        }
        if (!(it->second == line)) {
            return migrationError(path_, "the model changed the kind or type of " + name);
        }
    }
    for (const auto& [key, line] : current) {
        if (stored.count(key)) {
            continue;
        }
        migration.grows = true;
        const EntityDescription* entity = model_->entityNamed(line.entity);
        if (line.kind == "entity") {
            migration.newEntities.push_back(entity);
            continue;
        }
        if (!stored.count({line.entity, ""})) {
            continue; // part of a new entity's table
        }
        if (line.kind == "attribute") {
            const AttributeDescription* attribute = entity->attributeNamed(line.property);
            if (!attribute->options.optional && attribute->options.defaultValue.isNull()) {
                return migrationError(path_, "the new attribute " + line.entity + "." + line.property +
                                                 " needs a value but has no default");
            }
            migration.newAttributes.push_back(attribute);
            migration.newAttributeOwners.push_back(entity);
        } else if (const RelationshipDescription* relationship = entity->relationshipNamed(line.property);
                   !relationship->toMany) {
            // A new to-many relationship is not listed for a column; it has set grows, and apply
            // creates join tables from the schema.
            migration.newToOnes.push_back(relationship);
        }
    }
    std::set<std::pair<std::string, std::string>> storedNames;
    for (const auto& [key, line] : stored) {
        storedNames.insert(key);
    }
    if (auto status = planUniqueIndexes(storedNames, migration); !status) {
        return status.error();
    }
    return migration;
}

fnd::Status PersistentStoreCoordinator::planUniqueIndexes(const std::set<std::pair<std::string, std::string>>& stored,
                                                          Migration& migration) {
    // Which attributes a store keeps unique is told by its indexes, not by its model rows, so that a model may gain
    // or lose the option without a new version, and stores written before the option existed read as before.
    auto indexes = db_->prepare("SELECT name FROM sqlite_master WHERE type = 'index' AND substr(name, 1, ?1) = ?2");
    if (!indexes) {
        return indexes.error();
    }
    const std::string prefix = StoreSchema::kUniqueIndexPrefix;
    indexes->bindInteger(1, static_cast<int64_t>(prefix.size()));
    indexes->bind(2, fnd::Value(prefix));
    std::set<std::string> storedUnique;
    for (;;) {
        auto row = indexes->step(StoreErrorCode::StoreOpenFailed);
        if (!row) {
            return row.error();
        }
        if (!*row) {
            break;
        }
        storedUnique.insert(indexes->text(0));
    }
    for (size_t i = 0; i < model_->entityCount(); ++i) {
        const EntityDescription& entity = model_->entityAt(i);
        if (!stored.count({entity.name(), ""})) {
            continue; // a new table gets its indexes with it
        }
        for (const auto& attribute : entity.attributes()) {
            // erase also serves as the lookup: it strikes off an index that is still wanted and
            // returns 0 for one that is missing. If the store has indexes for a and b while the
            // model wants a and c, a is struck off, c is planned and b remains as stale.
            if (!attribute.options.unique ||
                storedUnique.erase(StoreSchema::uniqueIndexName(entity.name(), attribute.name))) {
                continue;
            }
            migration.grows = true;
            // Rows that already share a value would make the index fail halfway through the migration: they are
            // found first, so that such a store is refused before anything is written.
            const std::string& table = schema_->table(entity).name;
            const std::string column = StoreSchema::quote(attribute.name);
            const bool existing = stored.count({entity.name(), attribute.name}) > 0;
            // Such a column starts out NULL in all rows, and a unique index in SQLite accepts any
            // number of NULLs.
            if (!existing && attribute.options.defaultValue.isNull()) {
                continue;
            }
            auto clash = existing ? db_->prepare("SELECT " + column + " FROM " + table + " WHERE " + column +
                                                 " IS NOT NULL GROUP BY " + column + " HAVING COUNT(*) > 1 LIMIT 1")
                                  : db_->prepare("SELECT COUNT(*) > 1 FROM " + table);
            if (!clash) {
                return clash.error();
            }
            auto row = clash->step(StoreErrorCode::StoreOpenFailed);
            if (!row) {
                return row.error();
            }
            // The two queries answer differently: the grouped one returns a row only when there is
            // a clash, the counting one returns a row in either case, holding 1 for two or more
            // rows and 0 otherwise.
            if (existing && *row) {
                return uniqueClash(path_, entity, attribute, RowReader::attribute(attribute, *clash, 0));
            }
            // A new attribute gives every row its default.
            if (!existing && *row && clash->integer(0) != 0) {
                return uniqueClash(path_, entity, attribute, attribute.options.defaultValue);
            }
        }
    }
    for (const auto& name : storedUnique) {
        migration.grows = true;
        migration.staleUniqueIndexes.push_back(name);
    }
    return {};
}

// Carries out a plan in one transaction: new tables and columns, then indexes, then the model
// rows. On failure the rollback returns the store to its old model, and the lambda run gives its
// many early returns that single exit.
fnd::Status PersistentStoreCoordinator::apply(const Migration& migration) {
    if (auto status = db_->exec("BEGIN IMMEDIATE"); !status) {
        return status;
    }
    const auto run = [&]() -> fnd::Status {
        for (const auto* entity : migration.newEntities) {
            if (auto status = db_->exec(schema_->createTable(*entity)); !status) {
                return status;
            }
        }
        for (size_t i = 0; i < migration.newAttributes.size(); ++i) {
            const AttributeDescription& attribute = *migration.newAttributes[i];
            const EntityDescription& entity = *migration.newAttributeOwners[i];
            if (auto status = db_->exec(schema_->addColumn(attribute, entity)); !status) {
                return status;
            }
            // Without a default, existing rows keep NULL; plan let this through only for optional
            // attributes.
            fnd::Value fill = attribute.options.defaultValue;
            if (fill.isNull()) {
                continue;
            }
            // The column holds transformed data, so the default is converted as well, which needs
            // the transformer registered before the store is opened. If the transformer yields
            // nothing, NULL is written.
            if (attribute.type == AttributeType::Transformable) {
                auto transformer = ValueTransformer::valueTransformerForName(attribute.options.valueTransformerName);
                if (!transformer) {
                    return migrationError(path_, "the value transformer \"" + attribute.options.valueTransformerName +
                                                     "\" is not registered");
                }
                auto data = transformer->transformedValue(fill);
                fill = data ? fnd::Value(std::move(*data)) : fnd::Value();
            }
            auto update = db_->prepare("UPDATE " + schema_->table(entity).name + " SET " +
                                       StoreSchema::quote(attribute.name) + " = ?1");
            if (!update) {
                return update.error();
            }
            update->bind(1, fill);
            if (auto status = update->run(StoreErrorCode::MigrationImpossible); !status) {
                return status;
            }
        }
        for (const auto* relationship : migration.newToOnes) {
            if (auto status = db_->exec(schema_->addColumn(*relationship)); !status) {
                return status;
            }
        }
        std::vector<std::string> sql;
        for (const auto& name : migration.staleUniqueIndexes) {
            sql.push_back("DROP INDEX IF EXISTS " + StoreSchema::quote(name));
        }
        // These statements are run for the whole model, not only for what is new, so they have to
        // accept join tables and indexes that already exist.
        for (const auto& join : schema_->joinTables()) {
            for (auto& statement : schema_->createJoinTable(join)) {
                sql.push_back(std::move(statement));
            }
        }
        for (size_t i = 0; i < model_->entityCount(); ++i) {
            for (auto& statement : schema_->createIndexes(model_->entityAt(i))) {
                sql.push_back(std::move(statement));
            }
            for (auto& statement : schema_->dropSupersededIndexes(model_->entityAt(i))) {
                sql.push_back(std::move(statement));
            }
        }
        for (const auto& statement : sql) {
            if (auto status = db_->exec(statement); !status) {
                return status;
            }
        }
        // writeModelRows uses a plain INSERT, which would fail on the primary key of rows still
        // there. Inside the transaction the old rows come back if a later step fails.
        if (auto status = db_->exec("DELETE FROM \"Z_MODEL\""); !status) {
            return status;
        }
        if (auto status = writeModelRows(); !status) {
            return status;
        }
        return db_->exec("COMMIT");
    };
    fnd::Status status = run();
    if (!status) {
        (void)db_->exec("ROLLBACK");
    }
    return status;
}

// Records the model for plan to read at a later opening. create and apply both call it within
// their transaction, just before the commit.
fnd::Status PersistentStoreCoordinator::writeModelRows() {
    for (const auto& line : schema_->modelRows()) {
        auto insert = db_->cached("INSERT INTO \"Z_MODEL\" VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        if (!insert) {
            return insert.error();
        }
        insert->bind(1, fnd::Value(line.entity));
        insert->bind(2, fnd::Value(line.property));
        insert->bind(3, fnd::Value(line.kind));
        insert->bind(4, fnd::Value(line.type));
        insert->bind(5, fnd::Value(line.destination));
        insert->bind(6, fnd::Value(line.inverse));
        insert->bind(7, fnd::Value(line.toMany));
        if (auto status = insert->run(); !status) {
            return status;
        }
    }
    // Replacing suits both callers: create has no metadata rows yet, while apply overwrites the
    // old ones, which is how the new version number gets recorded.
    for (const auto& [key, value] : {std::pair{"format", kStoreFormat}, std::pair{"version", model_->version()}}) {
        auto metadata = db_->cached("INSERT OR REPLACE INTO \"Z_METADATA\" VALUES (?1, ?2)");
        if (!metadata) {
            return metadata.error();
        }
        metadata->bind(1, fnd::Value(key));
        metadata->bind(2, fnd::Value(value));
        if (auto status = metadata->run(); !status) {
            return status;
        }
    }
    return {};
}

} // namespace store
