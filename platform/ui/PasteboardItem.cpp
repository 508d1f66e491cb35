/*
 * Holds one item's content as a list of type and value pairs. The setters all go through set,
 * which keeps each type unique; the readers look the type up with find and convert according to
 * the kind of value stored, not the type's name.
 */
#include "platform/ui/PasteboardItem.h"

#include "platform/foundation/PropertyList.h"

#include <algorithm>

namespace ui {

std::vector<std::string> PasteboardItem::types() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const Entry& e : entries_) {
        out.push_back(e.type);
    }
    return out;
}

bool PasteboardItem::hasType(std::string_view type) const {
    return find(type) != nullptr;
}

std::optional<std::string> PasteboardItem::availableTypeFromArray(const std::vector<std::string>& types) const {
    for (const std::string& type : types) {
        if (hasType(type)) {
            return type;
        }
    }
    return std::nullopt;
}

// The pointer is into entries_, so it is good only until the next set, which may grow the vector.
const PasteboardItem::Entry* PasteboardItem::find(std::string_view type) const {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.type == type; });
    return it == entries_.end() ? nullptr : &*it;
}

void PasteboardItem::set(std::string type, fnd::Value value) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.type == type; });
    if (it != entries_.end()) {
        // Replaces in place, so the type keeps its position in types().
        it->value = std::move(value);
    } else {
        entries_.push_back({std::move(type), std::move(value)});
    }
}

void PasteboardItem::setData(fnd::Data data, std::string type) {
    set(std::move(type), fnd::Value(std::move(data)));
}

void PasteboardItem::setString(std::string string, std::string type) {
    set(std::move(type), fnd::Value(std::move(string)));
}

void PasteboardItem::setPropertyList(fnd::Value propertyList, std::string type) {
    set(std::move(type), std::move(propertyList));
}

std::optional<fnd::Data> PasteboardItem::dataForType(std::string_view type) const {
    const Entry* e = find(type);
    if (!e) {
        return std::nullopt;
    }
    if (const fnd::Data* data = e->value.asData()) {
        return *data;
    }
    // A string gives its raw bytes, "hi" two of them; only the remaining kinds are encoded as XML.
    if (const std::string* s = e->value.asString()) {
        return fnd::Data(s->begin(), s->end());
    }
    auto encoded = fnd::PropertyList::encode(e->value, fnd::PropertyList::Format::Xml);
    if (!encoded) {
        return std::nullopt;
    }
    return *encoded;
}

std::optional<std::string> PasteboardItem::stringForType(std::string_view type) const {
    const Entry* e = find(type);
    if (!e) {
        return std::nullopt;
    }
    if (const std::string* s = e->value.asString()) {
        return *s;
    }
    if (const fnd::Data* data = e->value.asData()) {
        return std::string(data->begin(), data->end());
    }
    // A value such as an array has no string form, so the answer is empty although hasType is
    // true.
    return std::nullopt;
}

fnd::Value PasteboardItem::propertyListForType(std::string_view type) const {
    const Entry* e = find(type);
    if (!e) {
        return {};
    }
    if (const fnd::Data* data = e->value.asData()) {
        auto decoded = fnd::PropertyList::decode(*data);
        // Bytes that do not decode give a null value, the same answer as a missing type.
        return decoded ? *decoded : fnd::Value();
    }
    // Anything not stored as data comes back as it is; a string is not parsed.
    return e->value;
}

} // namespace ui
