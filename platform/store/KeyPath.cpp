/*
 * Walks a dotted key path from a root entity, one key at a time, and records the attributes and
 * relationships it names. Each relationship moves the walk on to its destination entity, and
 * to-one hops are filed by whether they come before or after the to-many hop. The walk ends at the
 * first key it cannot accept, with an error that quotes the whole path.
 */
#include "platform/store/KeyPath.h"

#include "platform/store/StoreError.h"

namespace store {

namespace {

fnd::Error unknownKey(const EntityDescription& entity, std::string_view key, std::string_view path) {
    fnd::Value info = fnd::Value::dictionary();
    info.set(kEntityKey, fnd::Value(entity.name()));
    info.set(kKeyKey, fnd::Value(std::string(path)));
    return makeStoreError(StoreErrorCode::UnknownKey,
                          "The entity " + entity.name() + " has no key '" + std::string(key) + "' (in the key path '" +
                              std::string(path) + "').",
                          std::move(info));
}

fnd::Error badPath(std::string_view path, const std::string& why) {
    return makeStoreError(StoreErrorCode::UnknownKey, "The key path '" + std::string(path) + "' " + why + ".");
}

} // namespace

fnd::Expected<KeyPath> KeyPath::resolve(const EntityDescription& root, std::string_view text) {
    KeyPath path;
    path.text = std::string(text);
    const EntityDescription* entity = &root;
    size_t start = 0;
    for (;;) {
        const size_t dot = text.find('.', start);
        // Without a further dot the count is npos, which substr cuts to the rest of the text:
        // "a.b" gives "a" from start 0 and "b" from start 2.
        const std::string_view key = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
        const bool last = dot == std::string_view::npos;
        // An empty text, a leading or doubled dot and a trailing dot all end here. For "a." start
        // equals the length, which substr still accepts.
        if (key.empty()) {
            return badPath(text, "has an empty key");
        }
        // An attribute is recorded even when more keys follow; the next round then refuses the
        // path here.
        if (path.attribute || path.toOneEnd) {
            return badPath(text, "continues after an attribute");
        }
        if (const AttributeDescription* attribute = entity->attributeNamed(key)) {
            path.attribute = attribute;
        } else if (const RelationshipDescription* relationship = entity->relationshipNamed(key)) {
            if (!relationship->destination) {
                return badPath(text, "belongs to a model that is not validated");
            }
            if (relationship->toMany) {
                if (path.toMany) {
                    return badPath(text, "goes through more than one to-many relationship");
                }
                if (last) {
                    return badPath(text, "ends at a to-many relationship");
                }
                path.toMany = relationship;
            } else if (last) {
                path.toOneEnd = relationship;
            } else {
                // Tested before the push, so 63 hops pass and the 64th is refused. A to-one
                // relationship in last place goes to toOneEnd and is not counted.
                if (path.before.size() + path.after.size() >= kMaximumToOneHops) {
                    return badPath(text, "goes through more than " + std::to_string(kMaximumToOneHops) +
                                             " to-one relationships");
                }
                (path.toMany ? path.after : path.before).push_back(relationship);
            }
            entity = relationship->destination;
        } else {
            return unknownKey(*entity, key, text);
        }
        if (last) {
            return path;
        }
        start = dot + 1;
    }
}

} // namespace store
