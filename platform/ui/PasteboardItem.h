#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// One item on a pasteboard: the same thing in one or more types. Data, strings and property lists are stored as
// given and converted on reading: a property list read as data is its XML form, and data read as a property list
// is decoded (when it is one).
class PasteboardItem {
public:
    PasteboardItem() = default;

    // The types in the order they were set.
    std::vector<std::string> types() const;
    bool hasType(std::string_view type) const;
    // The first of `types` this item has.
    std::optional<std::string> availableTypeFromArray(const std::vector<std::string>& types) const;

    void setData(fnd::Data data, std::string type);
    void setString(std::string string, std::string type);
    void setPropertyList(fnd::Value propertyList, std::string type);

    std::optional<fnd::Data> dataForType(std::string_view type) const;
    std::optional<std::string> stringForType(std::string_view type) const;
    // A null value when the type is missing or its data is no property list.
    fnd::Value propertyListForType(std::string_view type) const;

private:
    struct Entry {
        std::string type;
        fnd::Value value;
    };
    const Entry* find(std::string_view type) const;
    void set(std::string type, fnd::Value value);

    std::vector<Entry> entries_;
};

} // namespace ui
