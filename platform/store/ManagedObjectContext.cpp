/*
 * Keeps one live object per stored row, tracks what changed since the last save, and moves the
 * changes to the parent context or, at the root, into SQLite. Reads go through withStore, which
 * replays pending changes inside a transaction and rolls it back afterwards, so queries see
 * unsaved work. Changes are recorded in inserted_, updated_, deleted_ and links_, with pending_
 * raised beside them. Saving validates these, passes them on and clears them, while rollback
 * restores the saved copies. The calls that arrive from ManagedObject take the context's lock
 * first; the helpers behind them expect it to be held.
 */
#include "platform/store/ManagedObjectContext.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/store/FetchQuery.h"
#include "platform/store/RowReader.h"
#include "platform/store/SqliteDatabase.h"
#include "platform/store/StoreSchema.h"
#include "platform/store/StoreWriter.h"
#include "platform/store/ValueTransformer.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

namespace store {

namespace {

constexpr const char* kLogComponent = "store";
constexpr size_t kMinimumPruneSize = 1024;

void reportMisuse(const std::string& message) {
    fnd::Log::error(kLogComponent, message);
}

std::string describe(const EntityDescription& entity, std::string_view key) {
    return entity.name() + "." + std::string(key);
}

// The entity and key also go into the info dictionary, so a caller can find the field without
// parsing the message.
fnd::Error validationError(StoreErrorCode code, const ManagedObject& object, const std::string& key,
                           const std::string& why) {
    fnd::Value info = fnd::Value::dictionary();
    info.set(kEntityKey, fnd::Value(object.entity().name()));
    info.set(kKeyKey, fnd::Value(key));
    return makeStoreError(code, "The " + object.entity().name() + " could not be saved: " + why + ".", std::move(info));
}

fnd::Error noStore() {
    return makeStoreError(StoreErrorCode::NoStore, "The context's coordinator has no store.");
}

// Primary keys as a JSON array, bound as one parameter and read with json_each, so a list of any length is one
// statement.
std::string keyList(const std::vector<int64_t>& keys) {
    // The size test puts a comma before the second and later keys only: {4, 9} gives "[4,9]". No
    // keys give "[]", from which json_each yields no rows.
    std::string list = "[";
    for (int64_t key : keys) {
        list += (list.size() > 1 ? "," : "") + std::to_string(key);
    }
    return list + "]";
}

} // namespace

// Creation and threads

ManagedObjectContext::ManagedObjectContext(Key, ConcurrencyType type,
                                           std::shared_ptr<PersistentStoreCoordinator> coordinator,
                                           std::shared_ptr<ManagedObjectContext> parent)
    : type_(type), coordinator_(std::move(coordinator)), parent_(std::move(parent)) {
    // A context of another type has no queue; performBlockAndWait then runs its blocks on the
    // calling thread, under the lock alone.
    if (type_ == ConcurrencyType::PrivateQueue) {
        queue_ = fnd::DispatchQueue::serial("store.context");
    }
}

// Callers may hold objects longer than the context lives. Clearing their back pointer makes them
// behave as detached objects instead of following a dangling pointer.
ManagedObjectContext::~ManagedObjectContext() {
    for (auto& [id, weak] : registry_) {
        if (auto object = weak.lock()) {
            object->context_ = nullptr;
        }
    }
}

std::shared_ptr<ManagedObjectContext>
ManagedObjectContext::make(ConcurrencyType type, std::shared_ptr<PersistentStoreCoordinator> coordinator) {
    return std::make_shared<ManagedObjectContext>(Key{}, type, std::move(coordinator), nullptr);
}

std::shared_ptr<ManagedObjectContext> ManagedObjectContext::makeChild(ConcurrencyType type,
                                                                      std::shared_ptr<ManagedObjectContext> parent) {
    // Copied out first, so that nothing reads parent after it has been handed over with std::move
    // below.
    auto coordinator = parent->coordinator_;
    return std::make_shared<ManagedObjectContext>(Key{}, type, std::move(coordinator), std::move(parent));
}

// A caller already on the queue runs the block directly, because a synchronous hop from a serial
// queue onto itself would wait for itself. The lock must be re-entrant: calls made inside the
// block, such as save, take it again on the same thread.
void ManagedObjectContext::performBlockAndWait(const std::function<void()>& block) {
    if (!queue_ || queue_->isCurrent()) {
        auto guard = lock();
        block();
        return;
    }
    queue_->sync([&] {
        auto guard = lock();
        block();
    });
}

// Bookkeeping

bool ManagedObjectContext::hasPendingWrites() const {
    // Needs the lock held, since it looks into the four containers themselves. withStore asks it
    // only about contexts it has locked and about this one.
    return !inserted_.empty() || !updated_.empty() || !deleted_.empty() || !links_.empty();
}

bool ManagedObjectContext::hasChanges() const {
    auto guard = lock();
    return hasPendingWrites();
}

bool ManagedObjectContext::owns(const ManagedObject& object) const {
    return object.context_ == this;
}

// The index alone proves nothing, as another model may have an entity at the same place; comparing
// addresses shows that the description is this model's own. The range test comes first so that
// entityAt is not asked for an index past the end.
const EntityDescription* ManagedObjectContext::entityInModel(const EntityDescription& entity) const {
    const ManagedObjectModel& m = model();
    return entity.index() < m.entityCount() && &m.entityAt(entity.index()) == &entity ? &entity : nullptr;
}

ManagedObjectID ManagedObjectContext::idFor(const EntityDescription& entity, int64_t key) const {
    return ManagedObjectID(coordinator_->tag(), &entity, key);
}

// Looks in memory only and never queries the store. An entry whose object has died is removed on
// the way and reported as absent, so the caller can load the row again.
std::shared_ptr<ManagedObject> ManagedObjectContext::registered(const ManagedObjectID& id) {
    auto it = registry_.find(id);
    if (it == registry_.end()) {
        return nullptr;
    }
    auto object = it->second.lock();
    if (!object) {
        registry_.erase(it);
    }
    return object;
}

// The registry holds weak references, so entries of dead objects pile up until a sweep removes
// them. The next threshold is twice the number left, which keeps sweeps rare as the registry
// grows: 3000 left put it at 6000, while 100 left put it at the minimum of 1024.
void ManagedObjectContext::registerObject(const std::shared_ptr<ManagedObject>& object) {
    registry_[object->id_] = object;
    if (registry_.size() > registryPruneSize_) {
        std::erase_if(registry_, [](const auto& entry) { return entry.second.expired(); });
        registryPruneSize_ = std::max(kMinimumPruneSize, registry_.size() * 2);
    }
}

std::shared_ptr<ManagedObject> ManagedObjectContext::newObject(const EntityDescription& entity, int64_t key) {
    return std::make_shared<ManagedObject>(ManagedObject::Key{}, coordinator_->sharedModel(), entity,
                                           idFor(entity, key), this);
}

// Column 0 of the row must be the primary key. An object already registered is returned as it is,
// so a fetch neither overwrites unsaved edits nor brings in newer stored values; the refresh
// functions do the latter.
std::shared_ptr<ManagedObject> ManagedObjectContext::objectForRow(const EntityDescription& entity,
                                                                  const SqliteStatement& row) {
    const ManagedObjectID id = idFor(entity, row.integer(0));
    if (auto object = registered(id)) {
        return object;
    }
    auto object = newObject(entity, id.primaryKey());
    RowReader::read(entity, row, object->values_, object->toOne_);
    // These copies are the baseline for a newly read object: absorb compares with them to find the
    // edits, and rollback puts them back.
    object->savedValues_ = object->values_;
    object->savedToOne_ = object->toOne_;
    registerObject(object);
    return object;
}

// Keeps an object in no more than one of the three maps: a new object stays in inserted_ however
// often it changes, and a deleted one takes no further updates. updated_ holds a strong reference,
// so an edited object survives until the save even if the caller lets go of it.
void ManagedObjectContext::markUpdated(ManagedObject& object) {
    if (object.inserted_ || object.deleted_) {
        return;
    }
    object.updated_ = true;
    updated_.emplace(object.id_, object.shared_from_this());
    pending_ = true;
}

// Reading from the store

fnd::Status ManagedObjectContext::withStore(bool includeOwnChanges,
                                            const std::function<fnd::Status(SqliteDatabase&)>& body) {
    // Locks go from the child towards the root and then to the coordinator, the one order every path takes. A
    // parent without changes adds nothing to the view and is not locked, so a busy parent holds up no child.
    std::vector<Lock> locks;
    // Lists the contexts whose changes make up the view, child first. With includeOwnChanges false
    // this context stays out, and the body sees only what lies beneath it, which is what a refresh
    // has to compare with.
    std::vector<const ManagedObjectContext*> chain;
    if (includeOwnChanges) {
        chain.push_back(this);
    }
    for (const ManagedObjectContext* context = parent_.get(); context; context = context->parent_.get()) {
        if (context->pending_) {
            locks.push_back(context->lock());
            chain.push_back(context);
        }
    }
    // Taken after the context locks and held until the return, so the replay, the body and the
    // rollback run as one unit on the shared connection.
    auto storeLock = coordinator_->lock();
    SqliteDatabase* db = coordinator_->database();
    if (!db) {
        return noStore();
    }
    // pending_ only served to pick the parents to lock; the containers are asked again now that
    // the locks are held. If all are empty, the body reads the store directly with no transaction
    // around it.
    const bool pending =
        std::any_of(chain.begin(), chain.end(), [](const auto* context) { return context->hasPendingWrites(); });
    if (!pending) {
        return body(*db);
    }
    // Outside a transaction the view is a transaction of its own and ends in ROLLBACK: releasing an outermost
    // savepoint commits, which writes the journal and syncs the file for every fetch made while changes are pending.
    const bool outermost = !db->inTransaction();
    if (auto status = db->exec(outermost ? "BEGIN" : "SAVEPOINT orvo_view"); !status) {
        return status;
    }
    fnd::Status status;
    // Goes from the root end of the chain towards the child, so that a child's change lands on top
    // of its parent's version of the same row. A failed write ends the loop and skips the body,
    // but the transaction is still undone below.
    for (auto it = chain.rbegin(); it != chain.rend() && status; ++it) {
        status = StoreWriter::write(**it, *db, StoreWriter::Purpose::View);
    }
    if (status) {
        status = body(*db);
    }
    // Within a caller's transaction only the savepoint may be undone. ROLLBACK TO leaves the
    // savepoint on SQLite's stack, so RELEASE has to remove it; the outer transaction stays open.
    if (outermost) {
        (void)db->exec("ROLLBACK");
    } else {
        (void)db->exec("ROLLBACK TO orvo_view");
        (void)db->exec("RELEASE orvo_view");
    }
    return status;
}

// Returns objects in the order of the keys and leaves out keys without a row, so the result can be
// shorter than the list. Registered objects cost no query; the others share one statement. For
// keys {7, 3, 9} with 3 in memory and no row 9, missing is {7, 9} and the result is 7, 3. A
// registered object marked deleted is returned as well, so callers that care must test for it.
fnd::Expected<ManagedObjectContext::ObjectList> ManagedObjectContext::load(const EntityDescription& entity,
                                                                           const std::vector<int64_t>& keys) {
    ObjectList found(keys.size());
    std::vector<int64_t> missing;
    for (size_t i = 0; i < keys.size(); ++i) {
        found[i] = registered(idFor(entity, keys[i]));
        if (!found[i]) {
            missing.push_back(keys[i]);
        }
    }
    if (!missing.empty()) {
        // Holds the new objects until the last loop has looked them up. The registry has only weak
        // references, so without this list they would die as soon as they were read.
        ObjectList loaded;
        const StoreSchema& schema = coordinator_->schema();
        auto status = withStore(true, [&](SqliteDatabase& db) -> fnd::Status {
            auto select =
                db.cached("SELECT " + schema.selectList(entity, "t0") + " FROM " + schema.table(entity).name +
                          " AS t0 WHERE t0." + StoreSchema::kPrimaryKey + " IN (SELECT value FROM json_each(?1))");
            if (!select) {
                return select.error();
            }
            select->bind(1, fnd::Value(keyList(missing)));
            for (;;) {
                auto row = select->step();
                if (!row) {
                    return row.error();
                }
                if (!*row) {
                    return {};
                }
                loaded.push_back(objectForRow(entity, *select));
            }
        });
        if (!status) {
            return status.error();
        }
        // The rows arrive in whatever order SQLite finds them; looking them up by key puts each
        // object back at its key's position.
        for (size_t i = 0; i < keys.size(); ++i) {
            if (!found[i]) {
                found[i] = registered(idFor(entity, keys[i]));
            }
        }
    }
    std::erase(found, nullptr);
    return found;
}

// Key 0 stands for "no object". A missing row and a failed read both come back as null, and only
// the failure is logged.
std::shared_ptr<ManagedObject> ManagedObjectContext::objectFor(const EntityDescription& entity, int64_t key) {
    if (key == 0) {
        return nullptr;
    }
    if (auto object = registered(idFor(entity, key))) {
        return object;
    }
    auto objects = load(entity, {key});
    if (!objects) {
        reportMisuse("reading " + entity.name() + " failed: " + objects.error().localizedDescription());
        return nullptr;
    }
    return objects->empty() ? nullptr : objects->front();
}

fnd::Expected<FetchRequest> ManagedObjectContext::fetchRequest(std::string_view entityName) const {
    const EntityDescription* entity = model().entityNamed(entityName);
    if (!entity) {
        return makeStoreError(StoreErrorCode::UnknownEntity,
                              "The data model has no entity named '" + std::string(entityName) + "'.");
    }
    return FetchRequest(*entity);
}

fnd::Expected<ManagedObjectContext::ObjectList> ManagedObjectContext::execute(const FetchRequest& request) {
    auto guard = lock();
    const EntityDescription* entity = entityInModel(request.entity());
    if (!entity) {
        return makeStoreError(StoreErrorCode::UnknownEntity,
                              "The entity " + request.entity().name() + " is not part of this context's model.");
    }
    if (!coordinator_->hasStore()) {
        return noStore();
    }
    // The query is built, and its own errors are reported, before withStore takes further locks or
    // replays changes.
    const FetchQuery query(coordinator_->schema(), request, FetchQuery::Result::Rows);
    if (query.error()) {
        return *query.error();
    }
    ObjectList results;
    // Objects are made from the rows while the view is in place, because it is rolled back as soon
    // as the body returns. They are appended in row order, so the order of the results is the
    // order the SQL asks for.
    auto status = withStore(true, [&](SqliteDatabase& db) -> fnd::Status {
        auto select = db.cached(query.sql());
        if (!select) {
            return FetchQuery::refused(select.error());
        }
        for (size_t i = 0; i < query.bindings().size(); ++i) {
            // SQLite numbers its parameters from 1, while bindings() starts at 0.
            select->bind(static_cast<int>(i + 1), query.bindings()[i]);
        }
        for (;;) {
            auto row = select->step();
            if (!row) {
                return row.error();
            }
            if (!*row) {
                return {};
            }
            results.push_back(objectForRow(*entity, *select));
        }
    });
    if (!status) {
        return status.error();
    }
    return results;
}

// Runs in the same view as execute, so pending changes are taken into account, but it reads a
// single number and creates no objects.
fnd::Expected<size_t> ManagedObjectContext::count(const FetchRequest& request) {
    auto guard = lock();
    if (!entityInModel(request.entity())) {
        return makeStoreError(StoreErrorCode::UnknownEntity,
                              "The entity " + request.entity().name() + " is not part of this context's model.");
    }
    if (!coordinator_->hasStore()) {
        return noStore();
    }
    const FetchQuery query(coordinator_->schema(), request, FetchQuery::Result::Count);
    if (query.error()) {
        return *query.error();
    }
    size_t total = 0;
    auto status = withStore(true, [&](SqliteDatabase& db) -> fnd::Status {
        auto select = db.cached(query.sql());
        if (!select) {
            return FetchQuery::refused(select.error());
        }
        for (size_t i = 0; i < query.bindings().size(); ++i) {
            select->bind(static_cast<int>(i + 1), query.bindings()[i]);
        }
        auto row = select->step();
        if (!row) {
            return row.error();
        }
        total = *row ? static_cast<size_t>(select->integer(0)) : 0;
        return {};
    });
    if (!status) {
        return status.error();
    }
    return total;
}

std::shared_ptr<ManagedObject> ManagedObjectContext::objectWithID(const ManagedObjectID& id) {
    auto guard = lock();
    // An id from another store or model is refused before its key is used, since the same number
    // would name an unrelated row there. isNull is tested first because the last test dereferences
    // the id's entity.
    if (id.isNull() || id.storeTag() != coordinator_->tag() || !entityInModel(*id.entity())) {
        return nullptr;
    }
    return objectFor(*id.entity(), id.primaryKey());
}

// Attributes and relationships

fnd::Value ManagedObjectContext::valueOf(const ManagedObject& object, std::string_view key) {
    auto guard = lock();
    if (const AttributeDescription* attribute = object.entity_->attributeNamed(key)) {
        return object.values_[attribute->slot];
    }
    reportMisuse(describe(*object.entity_, key) + " is no attribute");
    return {};
}

void ManagedObjectContext::setValueOf(ManagedObject& object, std::string_view key, fnd::Value value) {
    auto guard = lock();
    if (const AttributeDescription* attribute = object.entity_->attributeNamed(key)) {
        setAttribute(object, *attribute, std::move(value));
        return;
    }
    reportMisuse(describe(*object.entity_, key) + " is no attribute");
}

void ManagedObjectContext::setAttribute(ManagedObject& object, const AttributeDescription& attribute,
                                        fnd::Value value) {
    // Normalizing comes before the comparison, so that the form that would be stored is the one
    // compared. Setting an equal value leaves the object unmarked.
    value = attribute.normalized(std::move(value));
    if (object.values_[attribute.slot] == value) {
        return;
    }
    object.values_[attribute.slot] = std::move(value);
    markUpdated(object);
}

std::shared_ptr<ManagedObject> ManagedObjectContext::objectOf(const ManagedObject& object, std::string_view key) {
    auto guard = lock();
    const RelationshipDescription* relationship = object.entity_->relationshipNamed(key);
    if (!relationship || relationship->toMany) {
        reportMisuse(describe(*object.entity_, key) + " is no to-one relationship");
        return nullptr;
    }
    return objectFor(*relationship->destination, object.toOne_[relationship->slot]);
}

void ManagedObjectContext::setObjectOf(ManagedObject& object, std::string_view key,
                                       const std::shared_ptr<ManagedObject>& target) {
    auto guard = lock();
    const RelationshipDescription* relationship = object.entity_->relationshipNamed(key);
    if (!relationship || relationship->toMany) {
        reportMisuse(describe(*object.entity_, key) + " is no to-one relationship");
        return;
    }
    // The target must belong to this very context and have exactly the destination entity,
    // compared by address. An object of a parent or child context may carry the same key, but its
    // changes are tracked over there. A null target passes and becomes key 0, which clears the
    // relationship.
    if (target && (!owns(*target) || target->entity_ != relationship->destination)) {
        reportMisuse(describe(*object.entity_, key) + " takes a " + relationship->destinationName +
                     " of the same context");
        return;
    }
    assignToOne(object, *relationship, target ? target->id_.primaryKey() : 0);
}

// Sets one side and brings the inverse in line. Moving item 5 from owner 2 to owner 3 puts 3 in
// the item's slot, takes 5 out of owner 2's set and adds it to owner 3's, where those sets have
// been read. An unchanged target returns before the inverse is touched, so callers must not write
// the slot themselves beforehand.
void ManagedObjectContext::assignToOne(ManagedObject& object, const RelationshipDescription& relationship,
                                       int64_t target) {
    const int64_t previous = object.toOne_[relationship.slot];
    if (previous == target) {
        return;
    }
    object.toOne_[relationship.slot] = target;
    markUpdated(object);
    const RelationshipDescription* inverse = relationship.inverse;
    if (!inverse) {
        return;
    }
    const EntityDescription& destination = *relationship.destination;
    const int64_t self = object.id_.primaryKey();
    if (inverse->toMany) {
        // The other side reads its members from our key; only copies already read need the change.
        if (auto old = registered(idFor(destination, previous)); old && old->toMany_[inverse->slot]) {
            old->toMany_[inverse->slot]->erase(self);
            markUpdated(*old);
        }
        if (auto now = registered(idFor(destination, target)); now && now->toMany_[inverse->slot]) {
            now->toMany_[inverse->slot]->insert(self);
            markUpdated(*now);
        }
        return;
    }
    // One to one: both sides hold a key, and a partner taken from another object leaves that one alone.
    if (auto old = objectFor(destination, previous); old && old->toOne_[inverse->slot] == self) {
        old->toOne_[inverse->slot] = 0;
        markUpdated(*old);
    }
    // Suppose target 8 is paired with 4 and is now given to 6. Object 4 is cleared first, provided
    // it still names 8, and then 8 is pointed at 6. Without that step both 4 and 6 would claim 8.
    if (auto now = objectFor(destination, target)) {
        const int64_t formerPartner = now->toOne_[inverse->slot];
        if (formerPartner != 0 && formerPartner != self) {
            if (auto partner = objectFor(*relationship.source, formerPartner);
                partner && partner->toOne_[relationship.slot] == target) {
                partner->toOne_[relationship.slot] = 0;
                markUpdated(*partner);
            }
        }
        now->toOne_[inverse->slot] = self;
        markUpdated(*now);
    }
}

ManagedObjectContext::ObjectList ManagedObjectContext::objectsOf(const ManagedObject& object, std::string_view key) {
    auto guard = lock();
    const RelationshipDescription* relationship = object.entity_->relationshipNamed(key);
    if (!relationship || !relationship->toMany) {
        reportMisuse(describe(*object.entity_, key) + " is no to-many relationship");
        return {};
    }
    return members(object, *relationship);
}

// Takes the set from one of three places. An inserted object without a set gets an empty one and
// no query; an unread set is queried through the join table or the member's foreign key; a set
// already read is turned into objects by load. A failure is logged and gives an empty result.
ManagedObjectContext::ObjectList ManagedObjectContext::members(const ManagedObject& object,
                                                               const RelationshipDescription& relationship) {
    const EntityDescription& destination = *relationship.destination;
    auto& cache = object.toMany_[relationship.slot];
    ObjectList result;
    if (!cache && object.inserted_) {
        cache.emplace();
    }
    if (!cache) {
        const StoreSchema& schema = coordinator_->schema();
        const StoreSchema::ToMany& storage = schema.toMany(relationship);
        std::string sql = "SELECT " + schema.selectList(destination, "m") + " FROM ";
        if (storage.join) {
            sql += storage.join->name + " AS j JOIN " + schema.table(destination).name + " AS m ON m." +
                   StoreSchema::kPrimaryKey + " = j." + storage.memberColumn + " WHERE j." + storage.ownerColumn +
                   " = ?1";
        } else {
            sql += schema.table(destination).name + " AS m WHERE m." + storage.foreignKey + " = ?1";
        }
        sql += " ORDER BY m." + std::string(StoreSchema::kPrimaryKey);
        ManagedObject::Members keys;
        auto status = withStore(true, [&](SqliteDatabase& db) -> fnd::Status {
            auto select = db.cached(sql);
            if (!select) {
                return select.error();
            }
            select->bindInteger(1, object.id_.primaryKey());
            for (;;) {
                auto row = select->step();
                if (!row) {
                    return row.error();
                }
                if (!*row) {
                    return {};
                }
                auto member = objectForRow(destination, *select);
                keys.insert(member->id_.primaryKey());
                result.push_back(std::move(member));
            }
        });
        if (!status) {
            reportMisuse("reading " + describe(*object.entity_, relationship.name) +
                         " failed: " + status.error().localizedDescription());
            return {};
        }
        // Stored only after the whole read has succeeded, so a partial set cannot pass for the
        // full one and the next call after a failure queries again.
        cache = std::move(keys);
    } else {
        auto loaded = load(destination, cache->keys());
        if (!loaded) {
            reportMisuse("reading " + describe(*object.entity_, relationship.name) +
                         " failed: " + loaded.error().localizedDescription());
            return {};
        }
        result = std::move(*loaded);
    }
    // Only the result is filtered; the cached keys stay as they are.
    std::erase_if(result, [](const auto& member) { return member->deleted_; });
    return result;
}

// Does for many owners what members does for one: a single query covers the unread sets, and a
// single load covers those already read. It fills the owners' caches on the way, so deleteLocked
// finds them later without a query. A member shared by two owners can appear twice in the result,
// and members marked deleted are not filtered out; prepareDeletion copes with both.
ManagedObjectContext::ObjectList ManagedObjectContext::membersOfAll(const RelationshipDescription& relationship,
                                                                    const ObjectList& owners) {
    const EntityDescription& destination = *relationship.destination;
    std::vector<int64_t> unread;
    std::vector<int64_t> known;
    for (const auto& owner : owners) {
        auto& cache = owner->toMany_[relationship.slot];
        if (!cache && owner->inserted_) {
            cache.emplace();
        }
        if (cache) {
            known.insert(known.end(), cache->keys().begin(), cache->keys().end());
        } else {
            unread.push_back(owner->id_.primaryKey());
        }
    }
    ObjectList result;
    if (!unread.empty()) {
        const StoreSchema& schema = coordinator_->schema();
        const StoreSchema::ToMany& storage = schema.toMany(relationship);
        // The owner's key follows the member's columns.
        std::string sql = "SELECT " + schema.selectList(destination, "m") + ", ";
        if (storage.join) {
            sql += "j." + std::string(storage.ownerColumn) + " FROM " + storage.join->name + " AS j JOIN " +
                   schema.table(destination).name + " AS m ON m." + StoreSchema::kPrimaryKey + " = j." +
                   storage.memberColumn + " WHERE j." + storage.ownerColumn;
        } else {
            sql += "m." + storage.foreignKey + " FROM " + schema.table(destination).name + " AS m WHERE m." +
                   storage.foreignKey;
        }
        sql += " IN (SELECT value FROM json_each(?1)) ORDER BY m." + std::string(StoreSchema::kPrimaryKey);
        // The primary key comes first and the table's columns follow. With 5 columns these take
        // positions 0 to 5, so the owner's key is at 6.
        const int ownerColumn = static_cast<int>(schema.table(destination).columns.size() + 1);
        std::unordered_map<int64_t, ManagedObject::Members> found;
        auto status = withStore(true, [&](SqliteDatabase& db) -> fnd::Status {
            auto select = db.cached(sql);
            if (!select) {
                return select.error();
            }
            select->bind(1, fnd::Value(keyList(unread)));
            for (;;) {
                auto row = select->step();
                if (!row) {
                    return row.error();
                }
                if (!*row) {
                    return {};
                }
                auto member = objectForRow(destination, *select);
                found[select->integer(ownerColumn)].insert(member->id_.primaryKey());
                result.push_back(std::move(member));
            }
        });
        if (!status) {
            // The owners keep no set; each reads its own when it is deleted.
            reportMisuse("reading " + describe(*relationship.source, relationship.name) +
                         " failed: " + status.error().localizedDescription());
            result.clear();
        } else {
            // An owner with no entry in found has no members. It still gets an empty set, so that
            // it counts as read and is not queried again.
            for (const auto& owner : owners) {
                if (auto& cache = owner->toMany_[relationship.slot]; !cache) {
                    auto members = found.find(owner->id_.primaryKey());
                    cache = members == found.end() ? ManagedObject::Members() : std::move(members->second);
                }
            }
        }
    }
    if (auto loaded = load(destination, known)) {
        result.insert(result.end(), loaded->begin(), loaded->end());
    }
    return result;
}

// How the relationship is stored decides the route. With a join table the change becomes an entry
// in links_; without one it is a change to the member's own to-one slot, and the member is the
// object that gets marked.
void ManagedObjectContext::changeMembership(ManagedObject& object, std::string_view key,
                                            const std::shared_ptr<ManagedObject>& member, bool add) {
    auto guard = lock();
    const RelationshipDescription* relationship = object.entity_->relationshipNamed(key);
    if (!relationship || !relationship->toMany) {
        reportMisuse(describe(*object.entity_, key) + " is no to-many relationship");
        return;
    }
    if (!member || !owns(*member) || member->entity_ != relationship->destination) {
        reportMisuse(describe(*object.entity_, key) + " holds " + relationship->destinationName +
                     " objects of the same context");
        return;
    }
    const int64_t self = object.id_.primaryKey();
    if (!coordinator_->schema().toMany(*relationship).join) {
        // The member's to-one inverse is the link; setting it updates our side too.
        const RelationshipDescription& inverse = *relationship->inverse;
        // A removal first checks that the member still points to this object. Otherwise, removing
        // a member that belongs to another owner would cut its link to that owner.
        if (add) {
            assignToOne(*member, inverse, self);
        } else if (member->toOne_[inverse.slot] == self) {
            assignToOne(*member, inverse, 0);
        }
        return;
    }
    link(*relationship, self, member->id_.primaryKey(), add);
}

// Records one pending join row and updates both sides in memory. The key is stored source first,
// whichever side the call comes from: owner 2 and member 9 seen from the source give {2, 9}, and
// owner 9 and member 2 seen from the other side give {2, 9} again. The later call overwrites the
// earlier one, so adding and then removing leaves one entry set to false.
void ManagedObjectContext::link(const RelationshipDescription& relationship, int64_t owner, int64_t member, bool add) {
    const StoreSchema& schema = coordinator_->schema();
    const StoreSchema::ToMany& storage = schema.toMany(relationship);
    // storage.join must point into the schema's own array of join tables. Its distance from the
    // start is the index by which absorb finds the table again.
    const size_t joinIndex = static_cast<size_t>(storage.join - schema.joinTables().data());
    const bool ownerIsSource = std::string_view(storage.ownerColumn) == StoreSchema::kSourceColumn;
    const JoinKey key{joinIndex, ownerIsSource ? owner : member, ownerIsSource ? member : owner};
    links_[key] = add;
    pending_ = true;
    const auto update = [&](const EntityDescription& entity, int64_t objectKey, const RelationshipDescription& side,
                            int64_t other) {
        // Only objects in memory are touched, and an unread set stays unread. It picks up the new
        // link when it is queried, because the view includes pending changes.
        auto object = registered(idFor(entity, objectKey));
        if (!object) {
            return;
        }
        if (auto& cache = object->toMany_[side.slot]) {
            add ? cache->insert(other) : cache->erase(other);
        }
        markUpdated(*object);
    };
    update(*relationship.source, owner, relationship, member);
    if (relationship.inverse) {
        update(*relationship.destination, member, *relationship.inverse, owner);
    }
}

// Insertion and deletion

std::shared_ptr<ManagedObject> ManagedObjectContext::insertNewObject(std::string_view entityName) {
    auto guard = lock();
    const EntityDescription* entity = model().entityNamed(entityName);
    if (!entity) {
        reportMisuse("the data model has no entity named '" + std::string(entityName) + "'");
        return nullptr;
    }
    if (!coordinator_->hasStore()) {
        reportMisuse("cannot insert a " + std::string(entityName) + ": the coordinator has no store");
        return nullptr;
    }
    // The key is drawn now and not at the save, so relationships and parent contexts can refer to
    // the new object by a key that no longer changes.
    auto object = newObject(*entity, coordinator_->nextPrimaryKey(*entity));
    // Written straight to the slots, because setAttribute would call markUpdated and list the
    // object in updated_ before it counts as inserted.
    for (const auto& attribute : entity->attributes()) {
        object->values_[attribute.slot] = attribute.options.defaultValue;
    }
    // A new object has no members yet; an empty set says so and spares a query on first access.
    for (auto& members : object->toMany_) {
        members.emplace();
    }
    object->inserted_ = true;
    inserted_.emplace(object->id_, object);
    registerObject(object);
    pending_ = true;
    return object;
}

void ManagedObjectContext::deleteObject(const std::shared_ptr<ManagedObject>& object) {
    auto guard = lock();
    if (!object || !owns(*object)) {
        reportMisuse("cannot delete an object of another context");
        return;
    }
    deleteLocked(object);
}

// The one kind that needs no read is a to-one relationship with no inverse and the Nullify rule:
// no other side to correct, no cascade to follow, nothing to check at the save.
bool ManagedObjectContext::readsOnDelete(const RelationshipDescription& relationship) {
    // A to-many set is read even then: a deleted object still shows it until the save.
    return relationship.toMany || relationship.inverse || relationship.deleteRule != DeleteRule::Nullify;
}

// Loads in bulk what deleteLocked would otherwise read object by object, and marks nothing as
// deleted itself. Each round covers one level of cascades: if A cascades to B and B to C, it takes
// three. The caller must keep the returned list until the deletions are done, since the registry
// would not keep the objects alive. An entity that cannot be read is logged and passed over.
ManagedObjectContext::ObjectList ManagedObjectContext::prepareDeletion(const std::vector<ManagedObjectID>& ids) {
    ObjectList kept;
    std::set<ManagedObjectID> seen;
    std::map<const EntityDescription*, std::vector<int64_t>> wave;
    const auto enqueue = [&](const ManagedObjectID& id) {
        // Lets an id into a wave only once, so cascades that lead back to an earlier object come
        // to an end.
        if (seen.insert(id).second) {
            wave[id.entity()].push_back(id.primaryKey());
        }
    };
    for (const auto& id : ids) {
        enqueue(id);
    }
    // Each round reads the objects a cascade of the round before takes along.
    while (!wave.empty()) {
        // Moved out first because enqueue adds to wave while this round is still running. A
        // moved-from map is not guaranteed to be empty, hence the clear.
        const auto current = std::move(wave);
        wave.clear();
        for (const auto& [entity, keys] : current) {
            auto objects = load(*entity, keys);
            if (!objects) {
                reportMisuse("reading " + entity->name() + " failed: " + objects.error().localizedDescription());
                continue;
            }
            // Objects already marked deleted are kept alive but not followed, since deleteLocked
            // returns at once for them.
            ObjectList owners;
            for (const auto& object : *objects) {
                if (!object->deleted_) {
                    owners.push_back(object);
                }
            }
            kept.insert(kept.end(), objects->begin(), objects->end());
            for (const auto& relationship : entity->relationships()) {
                if (!readsOnDelete(relationship)) {
                    continue;
                }
                ObjectList related;
                if (relationship.toMany) {
                    related = membersOfAll(relationship, owners);
                } else {
                    std::vector<int64_t> targets;
                    for (const auto& owner : owners) {
                        if (const int64_t target = owner->toOne_[relationship.slot]; target != 0) {
                            targets.push_back(target);
                        }
                    }
                    if (auto loaded = load(*relationship.destination, targets)) {
                        related = std::move(*loaded);
                    }
                }
                if (relationship.deleteRule == DeleteRule::Cascade) {
                    for (const auto& other : related) {
                        if (!other->deleted_) {
                            enqueue(other->id_);
                        }
                    }
                }
                kept.insert(kept.end(), related.begin(), related.end());
            }
        }
    }
    return kept;
}

// Marks the object deleted and then applies each relationship's delete rule to the objects it
// relates to. The mark has to come before the rules: a cascade that leads back here then stops at
// the first test, whereas two objects cascading to each other would otherwise recurse without end.
void ManagedObjectContext::deleteLocked(const std::shared_ptr<ManagedObject>& object) {
    if (object->deleted_) {
        return;
    }
    // Read the related objects while the object still counts as stored; reading them afterwards would find none.
    std::vector<std::pair<const RelationshipDescription*, ObjectList>> related;
    for (const auto& relationship : object->entity_->relationships()) {
        if (!readsOnDelete(relationship)) {
            continue;
        }
        ObjectList others;
        if (relationship.toMany) {
            others = members(*object, relationship);
        } else if (auto other = objectFor(*relationship.destination, object->toOne_[relationship.slot])) {
            others.push_back(std::move(other));
        }
        related.emplace_back(&relationship, std::move(others));
    }

    object->deleted_ = true;
    object->updated_ = false;
    // The object moves from the other maps into deleted_, but its own inserted_ flag stays as it
    // was. validate, absorb and rollback use that flag to recognise an object created and deleted
    // since the last save.
    inserted_.erase(object->id_);
    updated_.erase(object->id_);
    deleted_.emplace(object->id_, object);
    pending_ = true;

    const int64_t self = object->id_.primaryKey();
    for (auto& [relationship, others] : related) {
        if (relationship->deleteRule == DeleteRule::Deny) {
            continue; // checked when saving
        }
        // The others are deleted too, and each applies its own rules, so there is no inverse left
        // to clear on them here.
        if (relationship->deleteRule == DeleteRule::Cascade) {
            for (const auto& other : others) {
                deleteLocked(other);
            }
            continue;
        }
        const RelationshipDescription* inverse = relationship->inverse;
        if (!inverse) {
            continue; // the store drops links and references to the row with it
        }
        for (const auto& other : others) {
            if (other->deleted_) {
                continue;
            }
            if (!inverse->toMany) {
                if (other->toOne_[inverse->slot] == self) {
                    other->toOne_[inverse->slot] = 0;
                    markUpdated(*other);
                }
            } else if (coordinator_->schema().toMany(*inverse).join) {
                // The roles are swapped: seen from the inverse, the other object is the owner and
                // this one is the member to take out.
                link(*inverse, other->id_.primaryKey(), self, false);
            } else if (auto& cache = other->toMany_[inverse->slot]) {
                // Here the link is this object's own foreign key, which goes with its row, so only
                // a set that was already read has to be corrected.
                cache->erase(self);
                markUpdated(*other);
            }
        }
    }
}

// Saving

fnd::Status ManagedObjectContext::validate() {
    // Stops at the first problem, so a save reports one error at a time. A null is judged by
    // whether the attribute is optional, a transformable value by whether its transformer is
    // registered, and any other value by problemWith.
    const auto checkValues = [&](const ManagedObject& object) -> fnd::Status {
        for (const auto& attribute : object.entity_->attributes()) {
            const fnd::Value& value = object.values_[attribute.slot];
            if (value.isNull()) {
                if (!attribute.options.optional) {
                    return validationError(StoreErrorCode::MissingValue, object, attribute.name,
                                           "the attribute '" + attribute.name + "' needs a value");
                }
                continue;
            }
            if (attribute.type == AttributeType::Transformable) {
                if (!ValueTransformer::valueTransformerForName(attribute.options.valueTransformerName)) {
                    return validationError(StoreErrorCode::TransformerMissing, object, attribute.name,
                                           "no value transformer is registered as \"" +
                                               attribute.options.valueTransformerName + "\"");
                }
                continue;
            }
            if (auto problem = attribute.problemWith(value); !problem.empty()) {
                // A complaint about an integer in a numeric attribute is reported as out of range;
                // any other, such as one about a string there, is reported as a wrong type.
                const bool range = attribute.isNumeric() && value.isInteger();
                return validationError(range ? StoreErrorCode::NumberOutOfRange : StoreErrorCode::WrongType, object,
                                       attribute.name, problem);
            }
        }
        return {};
    };
    for (const auto* objects : {&inserted_, &updated_}) {
        for (const auto& [id, object] : *objects) {
            if (auto status = checkValues(*object); !status) {
                return status;
            }
        }
    }
    for (const auto& [id, object] : deleted_) {
        // Created and deleted since the last save, so there is no saved state for a Deny rule to
        // protect.
        if (object->inserted_) {
            continue;
        }
        for (const auto& relationship : object->entity_->relationships()) {
            if (relationship.deleteRule != DeleteRule::Deny) {
                continue;
            }
            // deleteLocked reads the to-many sets before it marks the object, so the cached keys
            // are used here and no query is made.
            std::vector<int64_t> keys;
            if (!relationship.toMany) {
                keys.push_back(object->toOne_[relationship.slot]);
            } else if (const auto& cache = object->toMany_[relationship.slot]) {
                keys = cache->keys();
            }
            for (int64_t key : keys) {
                // Key 0 is an empty to-one slot. Related objects that are being deleted as well do
                // not count: if 2 denies over {7, 8}, deleting 2, 7 and 8 together passes, while
                // deleting only 2 and 7 is refused because of 8.
                if (key != 0 && !deleted_.count(idFor(*relationship.destination, key))) {
                    return validationError(StoreErrorCode::DeleteDenied, *object, relationship.name,
                                           "it cannot be deleted while '" + relationship.name +
                                               "' still holds objects");
                }
            }
        }
    }
    return {};
}

// Moves the changes up one level. A child hands them to its parent, where they stay pending until
// the parent saves; a root context writes them to the store in one transaction. Every failure
// returns before didSave, so the changes are kept and the caller can correct them and save again,
// or roll back.
fnd::Status ManagedObjectContext::save() {
    auto guard = lock();
    if (!hasPendingWrites()) {
        return {};
    }
    if (auto status = validate(); !status) {
        return status;
    }
    if (parent_) {
        // The parent works on its own queue and under its own lock while this context stays
        // locked, so its maps cannot change while they are read from there. This keeps the order
        // from child to parent that withStore follows.
        parent_->performBlockAndWait([&] { parent_->absorb(*this); });
        didSave();
        return {};
    }
    auto storeLock = coordinator_->lock();
    SqliteDatabase* db = coordinator_->database();
    if (!db) {
        return noStore();
    }
    if (coordinator_->damaged_) {
        return coordinator_->damagedError();
    }
    // IMMEDIATE claims SQLite's write lock at the start, so a competing writer shows up here and
    // not halfway through the changes.
    fnd::Status status = db->exec("BEGIN IMMEDIATE");
    if (!status) {
        return status;
    }
    status = StoreWriter::write(*this, *db, StoreWriter::Purpose::Save);
    if (status) {
        status = db->exec("COMMIT");
    }
    if (!status) {
        // A failed commit may already have ended the transaction; the rollback then has nothing to do.
        (void)db->exec("ROLLBACK");
        return status;
    }
    didSave();
    return {};
}

// Repeats the child's changes as if they had been made in this context: new objects, then
// attributes and to-one relationships, then join links, then deletions. It runs under both locks.
// Going through setAttribute, assignToOne, link and deleteLocked keeps this context's own inverses
// and change maps in step.
void ManagedObjectContext::absorb(ManagedObjectContext& child) {
    // New objects first, so that relationships among them find each other.
    std::vector<std::pair<const ManagedObject*, std::shared_ptr<ManagedObject>>> created;
    for (const auto& [id, source] : child.inserted_) {
        auto object = newObject(*source->entity_, id.primaryKey());
        // Only the values are copied here; the to-one slots stay 0 until the next loop. Copied
        // along, they would already equal their targets, and assignToOne would return early
        // without updating the inverse sides.
        object->values_ = source->values_;
        for (auto& members : object->toMany_) {
            members.emplace();
        }
        object->inserted_ = true;
        inserted_.emplace(id, object);
        registerObject(object);
        created.emplace_back(source.get(), object);
        pending_ = true;
    }
    for (const auto& [source, object] : created) {
        for (const auto* relationship : source->entity_->toOneRelationships()) {
            assignToOne(*object, *relationship, source->toOne_[relationship->slot]);
        }
    }
    // Every read from the store replays this context's pending changes, so the objects are read in one query per
    // entity up front, not one by one as the changes grow.
    std::map<const EntityDescription*, std::vector<int64_t>> changedKeys;
    for (const auto& [id, source] : child.updated_) {
        changedKeys[source->entity_].push_back(id.primaryKey());
    }
    ObjectList changed;
    for (const auto& [entity, keys] : changedKeys) {
        if (auto loaded = load(*entity, keys)) {
            changed.insert(changed.end(), loaded->begin(), loaded->end());
        }
    }
    for (const auto& [id, source] : child.updated_) {
        // Normally found in the registry, because changed keeps the loaded objects alive. One that
        // is no longer in this context's view is skipped.
        auto object = objectFor(*source->entity_, id.primaryKey());
        if (!object) {
            continue;
        }
        for (const auto& attribute : source->entity_->attributes()) {
            // Only attributes the child really changed are taken over. If the child edited one
            // attribute and this context has meanwhile edited another of the same object, both
            // edits survive.
            if (!(source->values_[attribute.slot] == source->savedValues_[attribute.slot])) {
                setAttribute(*object, attribute, source->values_[attribute.slot]);
            }
        }
        // To-many relationships need no loop of their own: their changes arrive through the
        // member's to-one slot or through the links below.
        for (const auto* relationship : source->entity_->toOneRelationships()) {
            if (source->toOne_[relationship->slot] != source->savedToOne_[relationship->slot]) {
                assignToOne(*object, *relationship, source->toOne_[relationship->slot]);
            }
        }
    }
    for (const auto& [key, add] : child.links_) {
        // The first key in the entry belongs to the source side, which is the owner from the point
        // of view of the relationship kept with the join table.
        const auto& [joinIndex, owner, member] = key;
        link(*coordinator_->schema().joinTables()[joinIndex].relationship, owner, member, add);
    }
    std::vector<ManagedObjectID> doomed;
    for (const auto& [id, source] : child.deleted_) {
        // An object created and deleted within the child was never passed on, so there is nothing
        // to delete here.
        if (!source->inserted_) {
            doomed.push_back(id);
        }
    }
    // Read after the links above, so the sets read are the ones the child saw.
    const ObjectList prepared = prepareDeletion(doomed);
    // prepared must outlive this loop, or the weak registry entries would be dead before their
    // turn. An object already taken along by an earlier cascade is passed over by deleteLocked.
    for (const auto& id : doomed) {
        // One the preparation did not find is gone from this context's view too.
        if (auto object = registered(id)) {
            deleteLocked(object);
        }
    }
}

// Makes the current values the new baseline and empties the change maps, so it may run only once
// the parent has absorbed the changes or the commit has succeeded. Deleted objects leave the
// registry and lose their context here; a caller still holding one can read its attributes but no
// longer change it.
void ManagedObjectContext::didSave() {
    for (const auto* objects : {&inserted_, &updated_}) {
        for (const auto& [id, object] : *objects) {
            object->inserted_ = false;
            object->updated_ = false;
            object->savedValues_ = object->values_;
            object->savedToOne_ = object->toOne_;
        }
    }
    for (const auto& [id, object] : deleted_) {
        registry_.erase(id);
        object->context_ = nullptr;
    }
    inserted_.clear();
    updated_.clear();
    deleted_.clear();
    links_.clear();
    pending_ = false;
}

// Returns to the state of the last save or load. New objects are detached, while changed and
// deleted ones get their saved values back and stay registered. The maps are cleared only after
// the loops, since their strong references may be all that keeps these objects alive.
void ManagedObjectContext::rollback() {
    auto guard = lock();
    const auto discard = [&](ManagedObject& object) {
        registry_.erase(object.id_);
        object.context_ = nullptr;
    };
    const auto restore = [](ManagedObject& object) {
        object.values_ = object.savedValues_;
        object.toOne_ = object.savedToOne_;
        object.updated_ = false;
        object.deleted_ = false;
    };
    for (const auto& [id, object] : inserted_) {
        discard(*object);
    }
    for (const auto& [id, object] : deleted_) {
        // An object updated and then deleted is listed only in deleted_, so restore resets its
        // values along with both flags.
        object->inserted_ ? discard(*object) : restore(*object);
    }
    for (const auto& [id, object] : updated_) {
        restore(*object);
    }
    inserted_.clear();
    updated_.clear();
    deleted_.clear();
    links_.clear();
    pending_ = false;
    // Relationship sets read before may hold links that never reached the store; read them again when asked.
    for (const auto& [id, weak] : registry_) {
        if (auto object = weak.lock()) {
            for (auto& members : object->toMany_) {
                members.reset();
            }
        }
    }
}

// Drops unsaved changes and rereads the objects that callers still hold, with one query per
// entity. An object whose row is gone is detached. Rolling back first means that no change map
// lists an object whose values are about to be replaced. Without a store the rollback is all that
// happens.
void ManagedObjectContext::refreshAllObjects() {
    auto guard = lock();
    rollback();
    if (!coordinator_->hasStore()) {
        return;
    }
    // Strong references keep the objects alive until their rows are written back. Looping over
    // this copy also allows entries to be erased from registry_ along the way.
    std::map<const EntityDescription*, ObjectList> held;
    for (const auto& [id, weak] : registry_) {
        if (auto object = weak.lock()) {
            held[id.entity()].push_back(std::move(object));
        }
    }
    const StoreSchema& schema = coordinator_->schema();
    for (const auto& [heldEntity, objects] : held) {
        // A lambda may not capture a structured binding in every compiler this builds with (clang 14), so a copy.
        const auto entity = heldEntity;
        std::vector<int64_t> keys;
        for (const auto& object : objects) {
            keys.push_back(object->id_.primaryKey());
        }
        struct Row {
            std::vector<fnd::Value> values;
            std::vector<int64_t> toOne;
        };
        // Rows are collected first and applied only after the whole read has succeeded, so a read
        // that breaks off leaves no object of this entity changed.
        std::map<int64_t, Row> rows;
        // This context has no changes left after the rollback; those pending in its parents are
        // still part of the view.
        auto status = withStore(false, [&](SqliteDatabase& db) -> fnd::Status {
            auto select =
                db.cached("SELECT " + schema.selectList(*entity, "t0") + " FROM " + schema.table(*entity).name +
                          " AS t0 WHERE t0." + StoreSchema::kPrimaryKey + " IN (SELECT value FROM json_each(?1))");
            if (!select) {
                return select.error();
            }
            select->bind(1, fnd::Value(keyList(keys)));
            for (;;) {
                auto row = select->step();
                if (!row) {
                    return row.error();
                }
                if (!*row) {
                    return {};
                }
                Row& read = rows[select->integer(0)];
                RowReader::read(*entity, *select, read.values, read.toOne);
            }
        });
        if (!status) {
            // Left as the rollback made them: what this context last read or saved.
            reportMisuse("rereading " + entity->name() + " failed: " + status.error().localizedDescription());
            continue;
        }
        for (const auto& object : objects) {
            auto row = rows.find(object->id_.primaryKey());
            if (row == rows.end()) {
                registry_.erase(object->id_);
                object->context_ = nullptr;
                continue;
            }
            // The inner assignment moves the row into the saved copy and the outer one copies it
            // to the current values. Both must change together, or the difference would later pass
            // for an unsaved edit.
            object->values_ = object->savedValues_ = std::move(row->second.values);
            object->toOne_ = object->savedToOne_ = std::move(row->second.toOne);
        }
    }
}

// Rereads one row. With mergeChanges, edited fields keep their edits: saved 3, current 5 and
// stored 4 leaves 5 over a new baseline of 4. Without it the edits are dropped and the object
// leaves updated_. A new object is skipped, and a failed read or a missing row changes nothing.
void ManagedObjectContext::refreshObject(const std::shared_ptr<ManagedObject>& object, bool mergeChanges) {
    auto guard = lock();
    if (!object || !owns(*object) || object->inserted_) {
        return;
    }
    const EntityDescription& entity = *object->entity_;
    const StoreSchema& schema = coordinator_->schema();
    std::vector<fnd::Value> values;
    std::vector<int64_t> toOne;
    bool found = false;
    // Own changes are left out of the view. Replayed, they would be read back as stored values,
    // and the edits would become their own baseline.
    auto status = withStore(false, [&](SqliteDatabase& db) -> fnd::Status {
        auto select = db.cached("SELECT " + schema.selectList(entity, "t0") + " FROM " + schema.table(entity).name +
                                " AS t0 WHERE t0." + StoreSchema::kPrimaryKey + " = ?1");
        if (!select) {
            return select.error();
        }
        select->bindInteger(1, object->id_.primaryKey());
        auto row = select->step();
        if (!row) {
            return row.error();
        }
        if (*row) {
            RowReader::read(entity, *select, values, toOne);
            found = true;
        }
        return {};
    });
    if (!status || !found) {
        return;
    }
    if (mergeChanges) {
        for (size_t i = 0; i < values.size(); ++i) {
            // A value equal to its saved copy counts as unedited. The comparison therefore has to
            // run before the saved copies are replaced below.
            if (object->values_[i] == object->savedValues_[i]) {
                object->values_[i] = values[i];
            }
        }
        for (size_t j = 0; j < toOne.size(); ++j) {
            if (object->toOne_[j] == object->savedToOne_[j]) {
                object->toOne_[j] = toOne[j];
            }
        }
    } else {
        object->values_ = values;
        object->toOne_ = toOne;
        if (object->updated_) {
            object->updated_ = false;
            updated_.erase(object->id_);
            // Other objects or links may still be waiting, so the flag is worked out again and not
            // simply lowered.
            pending_ = hasPendingWrites();
        }
    }
    object->savedValues_ = std::move(values);
    object->savedToOne_ = std::move(toOne);
    // The sets count as unread again, and the next access queries the members afresh, pending
    // links included.
    for (auto& members : object->toMany_) {
        members.reset();
    }
}

} // namespace store
