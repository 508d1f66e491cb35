/*
 * Replays a context's pending changes as SQL in a fixed order: deletions, clearing of unique
 * values, updates, inserts, then join table links. Column names and positions come from the
 * coordinator's schema. Attribute values pass through storedForm, and updated and inserted rows go
 * through one helper that treats unique clashes according to the purpose. The first error not
 * absorbed there ends the write and is returned. Nothing here commits or rolls back, so statements
 * already run stay in the caller's transaction.
 */
#include "platform/store/StoreWriter.h"

#include "platform/store/ManagedObjectContext.h"
#include "platform/store/SqliteDatabase.h"
#include "platform/store/StoreSchema.h"
#include "platform/store/ValueTransformer.h"

#include <sqlite3.h>
#include <string>
#include <vector>

namespace store {

namespace {

fnd::Expected<fnd::Value> storedForm(const AttributeDescription& attribute, const fnd::Value& value,
                                     StoreWriter::Purpose purpose) {
    // Null needs no conversion, so an empty transformable attribute can be written even when its
    // transformer is not registered.
    if (value.isNull() || attribute.type != AttributeType::Transformable) {
        return value;
    }
    auto transformer = ValueTransformer::valueTransformerForName(attribute.options.valueTransformerName);
    if (!transformer) {
        if (purpose == StoreWriter::Purpose::View) {
            return fnd::Value();
        }
        return makeStoreError(StoreErrorCode::TransformerMissing, "No value transformer is registered as \"" +
                                                                      attribute.options.valueTransformerName + "\".");
    }
    auto data = transformer->transformedValue(value);
    return data ? fnd::Value(std::move(*data)) : fnd::Value();
}

// Compares SQLite's extended result code, so other constraint failures, such as one over a foreign
// key or the primary key, are not taken for a clash between unique attributes.
bool isUniqueClash(const fnd::Error& error) {
    const fnd::Value* code = error.userInfo().find(kSQLiteCodeKey);
    return code && code->intValue() == SQLITE_CONSTRAINT_UNIQUE;
}

// Runs one statement with its parameters, numbered from 1.
fnd::Status runWith(SqliteDatabase& db, const std::string& sql, const std::vector<fnd::Value>& parameters) {
    auto statement = db.cached(sql);
    if (!statement) {
        return statement.error();
    }
    for (size_t i = 0; i < parameters.size(); ++i) {
        statement->bind(static_cast<int>(i + 1), parameters[i]);
    }
    return statement->run();
}

// The error for a row that clashed with another over a unique attribute: the attribute and the value are found by
// asking which of the object's unique values another row of the table holds.
fnd::Error uniqueError(SqliteDatabase& db, const StoreSchema& schema, const EntityDescription& entity,
                       const std::vector<fnd::Value>& values, int64_t key, const fnd::Error& clash) {
    const StoreSchema::Table& table = schema.table(entity);
    for (const auto& attribute : entity.attributes()) {
        const fnd::Value& value = values[attribute.slot];
        // Nulls do not clash in a SQLite unique index, so an attribute without a value cannot be
        // the cause.
        if (!attribute.options.unique || value.isNull()) {
            continue;
        }
        // The column holds the stored form, so the search has to use it too, while the error built
        // below carries the object's own value.
        auto stored = storedForm(attribute, value, StoreWriter::Purpose::Save);
        if (!stored) {
            continue;
        }
        // The key test leaves out the object's own row, which is already in the table when an
        // update clashed.
        auto other = db.prepare("SELECT 1 FROM " + table.name + " WHERE " + table.columns[attribute.slot] +
                                " = ?1 AND " + StoreSchema::kPrimaryKey + " <> ?2 LIMIT 1");
        if (!other) {
            return other.error();
        }
        other->bind(1, *stored);
        other->bindInteger(2, key);
        auto found = other->step(StoreErrorCode::SaveFailed);
        if (!found) {
            return found.error();
        }
        if (!*found) {
            continue;
        }
        fnd::Value info = fnd::Value::dictionary();
        info.set(kEntityKey, fnd::Value(entity.name()));
        info.set(kKeyKey, fnd::Value(attribute.name));
        info.set(kConflictingValueKey, value);
        return makeStoreError(StoreErrorCode::UniqueConflict,
                              "The " + entity.name() + " could not be saved: another " + entity.name() + " has " +
                                  describeValue(value) + " as its " + attribute.name + ", which must be unique.",
                              std::move(info));
    }
    // No other row was found to hold one of the values, so the caller gets the error of the failed
    // statement itself.
    return clash;
}

} // namespace

fnd::Status StoreWriter::write(const ManagedObjectContext& context, SqliteDatabase& db, Purpose purpose) {
    const StoreSchema& schema = context.coordinator_->schema();
    // Keys of objects this context deleted: links and references to them are not written.
    const auto gone = [&](const EntityDescription& entity, int64_t key) {
        return context.deleted_.count(context.idFor(entity, key)) > 0;
    };
    const auto toOneValue = [&](const RelationshipDescription& relationship, int64_t key) {
        // Key 0 stands for an empty relationship and becomes null. A destination deleted in this
        // context does too, since its row will not be there to refer to.
        return key == 0 || gone(*relationship.destination, key) ? fnd::Value() : fnd::Value(key);
    };
    // A row that clashes with another over a unique attribute fails the save, naming the value. A fetch's view
    // writes that row without its unique values instead, as it writes a value it cannot store, so that a clash
    // the save will report never makes the context unreadable.
    const auto writeRow = [&](const ManagedObject& object, int64_t key, const std::string& sql,
                              std::vector<fnd::Value> parameters,
                              const std::vector<size_t>& uniqueParameters) -> fnd::Status {
        // The parameters are taken by value because the retry changes them. A constraint failure
        // undoes just the failed statement and leaves the transaction open, which both the search
        // in uniqueError and the second run depend on.
        fnd::Status status = runWith(db, sql, parameters);
        if (status || !isUniqueClash(status.error())) {
            return status;
        }
        if (purpose == Purpose::Save) {
            return uniqueError(db, schema, *object.entity_, object.values_, key, status.error());
        }
        // Every unique value being written is dropped, not just the one that clashed. Inserting a
        // title and a unique isbn binds key, title, isbn; the list holds 2, so the retry writes
        // the row with a null isbn.
        for (size_t index : uniqueParameters) {
            parameters[index] = fnd::Value();
        }
        return runWith(db, sql, parameters);
    };

    // Deletions go first, so that a unique value a deleted object held is free for another object of this save.
    for (const auto& [id, object] : context.deleted_) {
        if (object->inserted_) {
            continue; // never reached the store
        }
        // The schema's foreign key actions do the rest where the connection enforces them: to-one
        // columns that point at the row become null and its join table rows go.
        const std::string sql =
            "DELETE FROM " + schema.table(*object->entity_).name + " WHERE " + StoreSchema::kPrimaryKey + " = ?1";
        if (auto status = runWith(db, sql, {fnd::Value(id.primaryKey())}); !status) {
            return status;
        }
    }

    // Unique values that stored objects give up are cleared before any is written, so that two objects may trade
    // values, or one take up the value another leaves, in one save.
    for (const auto& [id, object] : context.updated_) {
        const EntityDescription& entity = *object->entity_;
        for (const auto& attribute : entity.attributes()) {
            // A unique index is checked as each statement runs, not at commit. If A holds x, B
            // holds y and they swap, writing y to A would fail while B still has it; with both
            // cleared first, either order works. The update loop makes the same comparison with
            // the saved value, so it picks up each column cleared here and writes its new value.
            if (!attribute.options.unique || object->savedValues_[attribute.slot].isNull() ||
                object->values_[attribute.slot] == object->savedValues_[attribute.slot]) {
                continue;
            }
            const StoreSchema::Table& table = schema.table(entity);
            const std::string sql = "UPDATE " + table.name + " SET " + table.columns[attribute.slot] +
                                    " = NULL WHERE " + StoreSchema::kPrimaryKey + " = ?1";
            if (auto status = runWith(db, sql, {fnd::Value(id.primaryKey())}); !status) {
                return status;
            }
        }
    }

    for (const auto& [id, object] : context.updated_) {
        // Just the columns that differ from their saved values are set: a changed title and author
        // give SET "title" = ?1, "author" = ?2 WHERE "Z_PK" = ?3. A reference may point at a row
        // that the insert loop has yet to add, which the deferred foreign keys allow.
        const EntityDescription& entity = *object->entity_;
        const StoreSchema::Table& table = schema.table(entity);
        std::string assignments;
        std::vector<fnd::Value> values;
        std::vector<size_t> unique;
        for (const auto& attribute : entity.attributes()) {
            if (object->values_[attribute.slot] == object->savedValues_[attribute.slot]) {
                continue;
            }
            auto value = storedForm(attribute, object->values_[attribute.slot], purpose);
            if (!value) {
                return value.error();
            }
            // Noted before the push, so that it is the zero-based position of the value, as
            // writeRow expects.
            if (attribute.options.unique) {
                unique.push_back(values.size());
            }
            values.push_back(std::move(*value));
            assignments += (assignments.empty() ? "" : ", ") + table.columns[attribute.slot] + " = ?" +
                           std::to_string(values.size());
        }
        for (const auto* relationship : entity.toOneRelationships()) {
            const int64_t key = object->toOne_[relationship->slot];
            if (key == object->savedToOne_[relationship->slot]) {
                continue;
            }
            // To-one columns come after all attributes in the table: with three attributes, slot 0
            // is columns[3].
            values.push_back(toOneValue(*relationship, key));
            assignments += (assignments.empty() ? "" : ", ") +
                           table.columns[entity.attributes().size() + relationship->slot] + " = ?" +
                           std::to_string(values.size());
        }
        // When all columns equal their saved values there is nothing to set, and an UPDATE with an
        // empty SET list is not valid SQL.
        if (values.empty()) {
            continue;
        }
        // The key's placeholder number is worked out before the key is added: after two
        // assignments it is ?3, the place the push below gives it.
        const std::string sql = "UPDATE " + table.name + " SET " + assignments + " WHERE " + StoreSchema::kPrimaryKey +
                                " = ?" + std::to_string(values.size() + 1);
        values.push_back(fnd::Value(id.primaryKey()));
        if (auto status = writeRow(*object, id.primaryKey(), sql, std::move(values), unique); !status) {
            return status;
        }
    }

    for (const auto& [id, object] : context.inserted_) {
        const EntityDescription& entity = *object->entity_;
        // The insert statement names all columns, so nulls are bound as well, in its order: key,
        // attributes by slot, to-one relationships by slot. One value left out would shift those
        // after it into the wrong columns.
        std::vector<fnd::Value> values{fnd::Value(id.primaryKey())};
        std::vector<size_t> unique;
        for (const auto& attribute : entity.attributes()) {
            auto value = storedForm(attribute, object->values_[attribute.slot], purpose);
            if (!value) {
                return value.error();
            }
            if (attribute.options.unique) {
                unique.push_back(values.size());
            }
            values.push_back(std::move(*value));
        }
        for (const auto* relationship : entity.toOneRelationships()) {
            values.push_back(toOneValue(*relationship, object->toOne_[relationship->slot]));
        }
        if (auto status = writeRow(*object, id.primaryKey(), schema.table(entity).insertSql, std::move(values), unique);
            !status) {
            return status;
        }
    }

    for (const auto& [key, add] : context.links_) {
        // An entry holds the wanted end state of one link, so it does no harm if the store is
        // there already: OR IGNORE passes over an existing pair, and the DELETE may match no row.
        // The index counts into joinTables(), so it must come from the same schema.
        const auto& [joinIndex, source, target] = key;
        const StoreSchema::JoinTable& join = schema.joinTables()[joinIndex];
        // An added link to a deleted row would fail the deferred foreign key check at commit, and
        // a removed one goes with the row through the cascade.
        if (gone(*join.source, source) || gone(*join.target, target)) {
            continue;
        }
        const std::string sql = add ? "INSERT OR IGNORE INTO " + join.name + " (" + StoreSchema::kSourceColumn + ", " +
                                          StoreSchema::kTargetColumn + ") VALUES (?1, ?2)"
                                    : "DELETE FROM " + join.name + " WHERE " + StoreSchema::kSourceColumn +
                                          " = ?1 AND " + StoreSchema::kTargetColumn + " = ?2";
        if (auto status = runWith(db, sql, {fnd::Value(source), fnd::Value(target)}); !status) {
            return status;
        }
    }
    return {};
}

} // namespace store
