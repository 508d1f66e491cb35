#include "platform/store/StoreWriter.h"

#include "platform/store/ManagedObjectContext.h"
#include "platform/store/SqliteDatabase.h"
#include "platform/store/StoreSchema.h"
#include "platform/store/ValueTransformer.h"

#include <string>

namespace store {

namespace {

fnd::Expected<fnd::Value> storedForm(const AttributeDescription& attribute, const fnd::Value& value,
                                     StoreWriter::Purpose purpose) {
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

} // namespace

fnd::Status StoreWriter::write(const ManagedObjectContext& context, SqliteDatabase& db, Purpose purpose) {
    const StoreSchema& schema = context.coordinator_->schema();
    // Keys of objects this context deleted: links and references to them are not written.
    const auto gone = [&](const EntityDescription& entity, int64_t key) {
        return context.deleted_.count(context.idFor(entity, key)) > 0;
    };
    const auto bindToOne = [&](SqliteStatement& statement, int index, const RelationshipDescription& relationship,
                               int64_t key) {
        if (key == 0 || gone(*relationship.destination, key)) {
            statement.bindNull(index);
        } else {
            statement.bindInteger(index, key);
        }
    };

    for (const auto& [id, object] : context.inserted_) {
        const EntityDescription& entity = *object->entity_;
        auto insert = db.cached(schema.table(entity).insertSql);
        if (!insert) {
            return insert.error();
        }
        insert->bindInteger(1, id.primaryKey());
        int index = 2;
        for (const auto& attribute : entity.attributes()) {
            auto value = storedForm(attribute, object->values_[attribute.slot], purpose);
            if (!value) {
                return value.error();
            }
            insert->bind(index++, *value);
        }
        for (const auto* relationship : entity.toOneRelationships()) {
            bindToOne(*insert, index++, *relationship, object->toOne_[relationship->slot]);
        }
        if (auto status = insert->run(); !status) {
            return status;
        }
    }

    for (const auto& [id, object] : context.updated_) {
        const EntityDescription& entity = *object->entity_;
        const StoreSchema::Table& table = schema.table(entity);
        std::string assignments;
        std::vector<fnd::Value> values;
        for (const auto& attribute : entity.attributes()) {
            if (object->values_[attribute.slot] == object->savedValues_[attribute.slot]) {
                continue;
            }
            auto value = storedForm(attribute, object->values_[attribute.slot], purpose);
            if (!value) {
                return value.error();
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
            values.push_back(key == 0 || gone(*relationship->destination, key) ? fnd::Value() : fnd::Value(key));
            assignments += (assignments.empty() ? "" : ", ") +
                           table.columns[entity.attributes().size() + relationship->slot] + " = ?" +
                           std::to_string(values.size());
        }
        if (values.empty()) {
            continue;
        }
        auto update = db.cached("UPDATE " + table.name + " SET " + assignments + " WHERE " + StoreSchema::kPrimaryKey +
                                " = ?" + std::to_string(values.size() + 1));
        if (!update) {
            return update.error();
        }
        for (size_t i = 0; i < values.size(); ++i) {
            update->bind(static_cast<int>(i + 1), values[i]);
        }
        update->bindInteger(static_cast<int>(values.size() + 1), id.primaryKey());
        if (auto status = update->run(); !status) {
            return status;
        }
    }

    for (const auto& [key, add] : context.links_) {
        const auto& [joinIndex, source, target] = key;
        const StoreSchema::JoinTable& join = schema.joinTables()[joinIndex];
        if (gone(*join.source, source) || gone(*join.target, target)) {
            continue;
        }
        auto statement = db.cached(add ? "INSERT OR IGNORE INTO " + join.name + " (" + StoreSchema::kSourceColumn +
                                             ", " + StoreSchema::kTargetColumn + ") VALUES (?1, ?2)"
                                       : "DELETE FROM " + join.name + " WHERE " + StoreSchema::kSourceColumn +
                                             " = ?1 AND " + StoreSchema::kTargetColumn + " = ?2");
        if (!statement) {
            return statement.error();
        }
        statement->bindInteger(1, source);
        statement->bindInteger(2, target);
        if (auto status = statement->run(); !status) {
            return status;
        }
    }

    for (const auto& [id, object] : context.deleted_) {
        if (object->inserted_) {
            continue; // never reached the store
        }
        auto remove = db.cached("DELETE FROM " + schema.table(*object->entity_).name + " WHERE " +
                                StoreSchema::kPrimaryKey + " = ?1");
        if (!remove) {
            return remove.error();
        }
        remove->bindInteger(1, id.primaryKey());
        if (auto status = remove->run(); !status) {
            return status;
        }
    }
    return {};
}

} // namespace store
