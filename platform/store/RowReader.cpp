/*
 * Turns the current row of a statement into an entity's attribute values and to-one keys. Both
 * output vectors are resized and overwritten in the order the entity lists its attributes and
 * relationships, so a caller can reuse them from row to row. NULL is settled before a typed read,
 * and the statement itself is not advanced.
 */
#include "platform/store/RowReader.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/Log.h"
#include "platform/store/ValueTransformer.h"

#include <mutex>
#include <set>
#include <string>

namespace store {

namespace {

// A missing transformer would otherwise be reported once per row.
void reportMissingTransformer(const std::string& name) {
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::lock_guard lock(mutex);
    // insert().second is true only the first time a name is seen, so each name is logged once per
    // process, whichever thread meets it.
    if (reported.insert(name).second) {
        fnd::Log::error("store", "no value transformer is registered as \"" + name + "\"; its values read as nil");
    }
}

} // namespace

void RowReader::read(const EntityDescription& entity, const SqliteStatement& row, std::vector<fnd::Value>& values,
                     std::vector<int64_t>& toOne) {
    const auto& attributes = entity.attributes();
    values.resize(attributes.size());
    for (size_t i = 0; i < attributes.size(); ++i) {
        values[i] = attribute(attributes[i], row, static_cast<int>(i + 1));
    }
    // Column 0 is the primary key, so 3 attributes fill columns 1 to 3 and the to-one keys start
    // at column 4.
    const size_t first = attributes.size() + 1;
    toOne.resize(entity.toOneRelationships().size());
    for (size_t j = 0; j < toOne.size(); ++j) {
        const int column = static_cast<int>(first + j);
        // Key 0 stands for a relationship without an object.
        toOne[j] = row.isNull(column) ? 0 : row.integer(column);
    }
}

fnd::Value RowReader::attribute(const AttributeDescription& attribute, const SqliteStatement& row, int column) {
    // Without this test a NULL integer would read as 0 and a NULL text as empty instead of nil.
    if (row.isNull(column)) {
        return {};
    }
    switch (attribute.type) {
    case AttributeType::String:
        return fnd::Value(row.text(column));
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
        return fnd::Value(row.integer(column));
    case AttributeType::Double:
        return fnd::Value(row.real(column));
    case AttributeType::Boolean:
        return fnd::Value(row.integer(column) != 0);
    case AttributeType::Date:
        return fnd::Value(fnd::Date(row.real(column)));
    case AttributeType::Binary:
        return fnd::Value(row.blob(column));
    case AttributeType::Transformable: {
        auto transformer = ValueTransformer::valueTransformerForName(attribute.options.valueTransformerName);
        if (!transformer) {
            reportMissingTransformer(attribute.options.valueTransformerName);
            return {};
        }
        return transformer->reverseTransformedValue(row.blob(column));
    }
    }
    return {};
}

} // namespace store
