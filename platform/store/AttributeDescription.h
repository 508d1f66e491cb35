#pragma once

#include "platform/foundation/Value.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace store {

// Store files record these numbers to recognise the model that wrote them: never renumber them.
enum class AttributeType {
    String = 1,
    Integer16 = 2,
    Integer32 = 3,
    Integer64 = 4,
    Double = 5,
    Boolean = 6,
    Date = 7,
    Binary = 8,
    // Any value, stored as the data that the named value transformer makes of it.
    Transformable = 9,
};

std::string_view attributeTypeName(AttributeType type);

// How an attribute is declared, apart from its name and type.
struct AttributeOptions {
    bool optional = true;
    // Given to every new object.
    fnd::Value defaultValue{};
    // The registered transformer of a transformable attribute.
    std::string valueTransformerName{};
    // Lookups by this attribute use an index.
    bool indexed = false;
    // No two objects of the entity hold the same value (objects without one are not counted). A unique index keeps
    // it, which also serves lookups: a save that would break it fails whole, and a store whose rows already break it
    // cannot be opened with the model.
    bool unique = false;
};

struct AttributeDescription {
    std::string name;
    AttributeType type = AttributeType::String;
    AttributeOptions options;
    // Position among the entity's attributes, and so in a managed object's values.
    size_t slot = 0;

    bool isNumeric() const;
    // The value as this attribute keeps it: numbers are converted to the attribute's kind of number. A value that
    // does not fit stays as it is and fails validation when saved.
    fnd::Value normalized(fnd::Value value) const;
    // Empty when the (normalized, non-null) value suits the attribute, else why it does not.
    std::string problemWith(const fnd::Value& value) const;
};

} // namespace store
