#pragma once

#include "platform/foundation/Value.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/SqliteStatement.h"

#include <cstdint>
#include <vector>

namespace store {

// Reads an entity's row as StoreSchema lays it out: the primary key in column 0, then the attributes and the
// to-one keys. Transformable attributes come back through their registered transformer.
class RowReader {
public:
    static void read(const EntityDescription& entity, const SqliteStatement& row, std::vector<fnd::Value>& values,
                     std::vector<int64_t>& toOne);
    static fnd::Value attribute(const AttributeDescription& attribute, const SqliteStatement& row, int column);
};

} // namespace store
