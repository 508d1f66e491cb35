/*
 * Turns a model into the names and SQL text of its SQLite store, without running any statement.
 * The constructor makes two passes over the entities: the first fills the tables and collects the
 * join tables, the second records for each to-many relationship whether its links lie in a join
 * table or in the inverse's foreign key. After that the object is read-only, and the other methods
 * build their strings from these tables and the model. The model is held by reference, so it must
 * outlive the schema. Insert statement and select list share one column order.
 */
#include "platform/store/StoreSchema.h"

namespace store {

namespace {

const char* columnType(AttributeType type) {
    switch (type) {
    case AttributeType::String:
        return "TEXT";
    // SQLite sizes each stored integer by its value, up to 64 bits, so the widths need no column
    // types of their own.
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
    case AttributeType::Boolean:
        return "INTEGER";
    case AttributeType::Double:
    case AttributeType::Date:
        return "REAL";
    case AttributeType::Binary:
    case AttributeType::Transformable:
        return "BLOB";
    }
    return "BLOB";
}

std::string qualifiedName(const RelationshipDescription& relationship) {
    return relationship.source->name() + "." + relationship.name;
}

// The side of a to-many pair that names the shared join table: the one whose qualified name sorts first.
const RelationshipDescription& joinOwner(const RelationshipDescription& relationship) {
    // Both sides of a pair must reach the same answer, since it names their one table. With
    // Playlist.songs and Song.playlists either call returns Playlist.songs, which sorts first.
    // Without an inverse the relationship is its own owner.
    const RelationshipDescription* inverse = relationship.inverse;
    if (inverse && qualifiedName(*inverse) < qualifiedName(relationship)) {
        return *inverse;
    }
    return relationship;
}

// Takes the column unquoted, because prefix, entity and column are quoted together as one
// identifier. createIndexes and dropSupersededIndexes must both use this form to mean the same
// index.
std::string indexName(const EntityDescription& entity, const std::string& column) {
    return StoreSchema::quote("Z_INDEX:" + entity.name() + "." + column);
}

} // namespace

std::string StoreSchema::quote(const std::string& name) {
    return "\"" + name + "\"";
}

StoreSchema::StoreSchema(const ManagedObjectModel& model) : model_(model) {
    tables_.resize(model.entityCount());
    std::unordered_map<const RelationshipDescription*, size_t> joinIndex;
    for (size_t i = 0; i < model.entityCount(); ++i) {
        const EntityDescription& entity = model.entityAt(i);
        // Position i has to match the entity's index, by which table() looks it up.
        Table& table = tables_[i];
        table.name = quote(entity.name());
        for (const auto& attribute : entity.attributes()) {
            table.columns.push_back(quote(attribute.name));
        }
        for (const auto* relationship : entity.toOneRelationships()) {
            table.columns.push_back(quote(relationship->name));
        }
        // The key takes the first placeholder and the columns follow in order, so two columns give
        // VALUES (?, ?, ?). Whoever binds the values has to keep that order.
        std::string names = kPrimaryKey;
        std::string marks = "?";
        for (const auto& column : table.columns) {
            names += ", " + column;
            marks += ", ?";
        }
        table.insertSql = "INSERT INTO " + table.name + " (" + names + ") VALUES (" + marks + ")";

        for (const auto* relationship : entity.toManyRelationships()) {
            // With a to-one inverse the link is already the foreign key in the destination's row,
            // so no join table is made.
            if (relationship->inverse && !relationship->inverse->toMany) {
                continue;
            }
            const RelationshipDescription& owner = joinOwner(*relationship);
            if (!joinIndex.count(&owner)) {
                joinIndex[&owner] = joins_.size();
                joins_.push_back({quote("Z_JOIN:" + qualifiedName(owner)), owner.source, owner.destination, &owner});
            }
        }
    }
    // This needs a pass of its own: pointers into joins_ hold only once the vector has stopped
    // growing, since a push_back may move its elements.
    for (size_t i = 0; i < model.entityCount(); ++i) {
        for (const auto* relationship : model.entityAt(i).toManyRelationships()) {
            ToMany storage;
            if (relationship->inverse && !relationship->inverse->toMany) {
                storage.foreignKey = quote(relationship->inverse->name);
            } else {
                const RelationshipDescription& owner = joinOwner(*relationship);
                storage.join = &joins_[joinIndex.at(&owner)];
                // A pair reads one table from opposite ends: for Playlist.songs the owner column
                // is Z_SOURCE and the member column Z_TARGET, for Song.playlists the other way
                // round.
                const bool isOwner = &owner == relationship;
                storage.ownerColumn = isOwner ? kSourceColumn : kTargetColumn;
                storage.memberColumn = isOwner ? kTargetColumn : kSourceColumn;
            }
            toMany_[relationship] = storage;
        }
    }
}

const StoreSchema::ToMany& StoreSchema::toMany(const RelationshipDescription& relationship) const {
    // Entries are found by address, so the argument must be a to-many relationship of this very
    // model; at() throws std::out_of_range for anything else.
    return toMany_.at(&relationship);
}

std::string StoreSchema::selectList(const EntityDescription& entity, const std::string& alias) const {
    std::string list = alias + "." + kPrimaryKey;
    for (const auto& column : table(entity).columns) {
        list += ", " + alias + "." + column;
    }
    return list;
}

std::string StoreSchema::columnDefinition(const AttributeDescription& attribute) const {
    return quote(attribute.name) + " " + columnType(attribute.type);
}

// The deferred check lets a row point at one inserted later in the same transaction. The column
// stays nullable, which SET NULL needs and which lets addColumn use the same text on a table that
// already has rows.
std::string StoreSchema::columnDefinition(const RelationshipDescription& relationship) const {
    return quote(relationship.name) + " INTEGER REFERENCES " + quote(relationship.destination->name()) + "(" +
           kPrimaryKey + ") ON DELETE SET NULL DEFERRABLE INITIALLY DEFERRED";
}

std::string StoreSchema::createTable(const EntityDescription& entity) const {
    std::string sql = "CREATE TABLE " + table(entity).name + " (" + kPrimaryKey + " INTEGER PRIMARY KEY";
    for (const auto& attribute : entity.attributes()) {
        sql += ", " + columnDefinition(attribute);
    }
    for (const auto* relationship : entity.toOneRelationships()) {
        sql += ", " + columnDefinition(*relationship);
    }
    return sql + ")";
}

std::vector<std::string> StoreSchema::createIndexes(const EntityDescription& entity) const {
    std::vector<std::string> indexes;
    const auto index = [&](const std::string& column) {
        indexes.push_back("CREATE INDEX IF NOT EXISTS " + indexName(entity, column) + " ON " + table(entity).name +
                          " (" + quote(column) + ")");
    };
    for (const auto& attribute : entity.attributes()) {
        // A unique attribute gets just the unique index, even when it is also marked as indexed.
        // SQLite treats nulls as distinct, so many rows may lack the value.
        if (attribute.options.unique) {
            indexes.push_back("CREATE UNIQUE INDEX IF NOT EXISTS " +
                              quote(uniqueIndexName(entity.name(), attribute.name)) + " ON " + table(entity).name +
                              " (" + quote(attribute.name) + ")");
        } else if (attribute.options.indexed) {
            index(attribute.name);
        }
    }
    // Foreign keys are indexed unasked: the to-many side of the pair is looked up through this
    // column, and SQLite searches it when a referenced row is deleted.
    for (const auto* relationship : entity.toOneRelationships()) {
        index(relationship->name);
    }
    return indexes;
}

std::vector<std::string> StoreSchema::dropSupersededIndexes(const EntityDescription& entity) const {
    std::vector<std::string> drops;
    for (const auto& attribute : entity.attributes()) {
        if (attribute.options.unique) {
            drops.push_back("DROP INDEX IF EXISTS " + indexName(entity, attribute.name));
        }
    }
    return drops;
}

std::string StoreSchema::uniqueIndexName(const std::string& entity, const std::string& attribute) {
    return kUniqueIndexPrefix + entity + "." + attribute;
}

std::vector<std::string> StoreSchema::createJoinTable(const JoinTable& join) const {
    const auto reference = [](const EntityDescription& entity) {
        return " INTEGER NOT NULL REFERENCES " + quote(entity.name()) + "(" + kPrimaryKey +
               ") ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED";
    };
    // The primary key finds members by source and bars a repeated pair; the index, with the
    // columns reversed, serves lookups by target. Its name strips the outer quotes of the join's
    // name before quoting again, so "Z_JOIN:A.b" gives "Z_INDEX:Z_JOIN:A.b".
    return {
        "CREATE TABLE IF NOT EXISTS " + join.name + " (" + kSourceColumn + reference(*join.source) + ", " +
            kTargetColumn + reference(*join.target) + ", PRIMARY KEY (" + kSourceColumn + ", " + kTargetColumn +
            ")) WITHOUT ROWID",
        "CREATE INDEX IF NOT EXISTS " + quote("Z_INDEX:" + join.name.substr(1, join.name.size() - 2)) + " ON " +
            join.name + " (" + kTargetColumn + ", " + kSourceColumn + ")",
    };
}

std::string StoreSchema::addColumn(const AttributeDescription& attribute, const EntityDescription& entity) const {
    return "ALTER TABLE " + table(entity).name + " ADD COLUMN " + columnDefinition(attribute);
}

std::string StoreSchema::addColumn(const RelationshipDescription& relationship) const {
    return "ALTER TABLE " + table(*relationship.source).name + " ADD COLUMN " + columnDefinition(relationship);
}

// An attribute's type is recorded as its enumerator's number, so renumbering AttributeType would
// make an unchanged model differ from rows recorded earlier.
std::vector<StoreSchema::ModelRow> StoreSchema::modelRows() const {
    std::vector<ModelRow> rows;
    for (size_t i = 0; i < model_.entityCount(); ++i) {
        const EntityDescription& entity = model_.entityAt(i);
        rows.push_back({entity.name(), "", "entity", 0, "", "", false});
        for (const auto& attribute : entity.attributes()) {
            rows.push_back(
                {entity.name(), attribute.name, "attribute", static_cast<int64_t>(attribute.type), "", "", false});
        }
        for (const auto& relationship : entity.relationships()) {
            rows.push_back({entity.name(), relationship.name, "relationship", 0, relationship.destinationName,
                            relationship.inverseName, relationship.toMany});
        }
    }
    return rows;
}

} // namespace store
