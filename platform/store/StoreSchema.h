#pragma once

#include "platform/store/ManagedObjectModel.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace store {

// How a validated model lies in SQLite: one table per entity keyed by "Z_PK", a column per attribute and per
// to-one relationship (a foreign key), and a join table per to-many relationship that has no to-one inverse, shared
// by a to-many pair. Names are the model's own, always quoted, so they never collide with SQL words.
class StoreSchema {
public:
    static constexpr const char* kPrimaryKey = "\"Z_PK\"";
    static constexpr const char* kSourceColumn = "\"Z_SOURCE\"";
    static constexpr const char* kTargetColumn = "\"Z_TARGET\"";

    struct Table {
        std::string name;
        // Attributes by slot, then to-one relationships by slot.
        std::vector<std::string> columns;
        std::string insertSql;
    };

    struct JoinTable {
        std::string name;
        const EntityDescription* source = nullptr;
        const EntityDescription* target = nullptr;
        // The relationship whose owner is the source row.
        const RelationshipDescription* relationship = nullptr;
    };

    struct ToMany {
        // Stored in a join table, or as the foreign key of the to-one inverse in the destination's table.
        const JoinTable* join = nullptr;
        const char* ownerColumn = nullptr;
        const char* memberColumn = nullptr;
        std::string foreignKey;
    };

    // One line of the model as a store records it, to tell later which model wrote it.
    struct ModelRow {
        std::string entity;
        std::string property; // empty for the entity itself
        std::string kind;     // "entity", "attribute" or "relationship"
        int64_t type = 0;
        std::string destination;
        std::string inverse;
        bool toMany = false;
        bool operator==(const ModelRow&) const = default;
    };

    explicit StoreSchema(const ManagedObjectModel& model);
    StoreSchema(const StoreSchema&) = delete;
    StoreSchema& operator=(const StoreSchema&) = delete;

    static std::string quote(const std::string& name);

    const Table& table(const EntityDescription& entity) const { return tables_[entity.index()]; }
    const ToMany& toMany(const RelationshipDescription& relationship) const;
    const std::vector<JoinTable>& joinTables() const { return joins_; }
    // "t0"."Z_PK", "t0"."a", ... in column order, for reading whole rows.
    std::string selectList(const EntityDescription& entity, const std::string& alias) const;

    std::string createTable(const EntityDescription& entity) const;
    // The indexes of the entity's indexed and unique attributes and foreign keys; each is made only when missing.
    std::vector<std::string> createIndexes(const EntityDescription& entity) const;
    // Removes the plain index of each unique attribute, whose unique index now serves its lookups.
    std::vector<std::string> dropSupersededIndexes(const EntityDescription& entity) const;
    // The name (unquoted) of the index that keeps the attribute unique; every such name starts with the prefix.
    static constexpr const char* kUniqueIndexPrefix = "Z_UNIQUE:";
    static std::string uniqueIndexName(const std::string& entity, const std::string& attribute);
    std::vector<std::string> createJoinTable(const JoinTable& join) const;
    std::string addColumn(const AttributeDescription& attribute, const EntityDescription& entity) const;
    std::string addColumn(const RelationshipDescription& toOne) const;

    std::vector<ModelRow> modelRows() const;

private:
    std::string columnDefinition(const AttributeDescription& attribute) const;
    std::string columnDefinition(const RelationshipDescription& relationship) const;

    const ManagedObjectModel& model_;
    std::vector<Table> tables_;
    std::vector<JoinTable> joins_;
    std::unordered_map<const RelationshipDescription*, ToMany> toMany_;
};

} // namespace store
