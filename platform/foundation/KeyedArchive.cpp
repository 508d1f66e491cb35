/*
 * Writes and reads keyed archives: property lists holding a flat "$objects" array whose entries
 * refer to each other by index, with "$top" naming the root. On writing, a Writer gives each value
 * or Codable an index, and an Encoder collects the fields of one Codable. On reading, openArchive
 * checks the outer layout, then a Reader follows references from the root, and a Decoder gives a
 * class's decode function access to its fields. Writer and Reader both keep the first error and
 * let the public functions return it. A Codable's class must be registered before it is written or
 * read.
 */
#include "platform/foundation/KeyedArchive.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/PropertyList.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace fnd {

namespace {

constexpr const char* kArchiverKey = "$archiver";
constexpr const char* kArchiverName = "NSKeyedArchiver";
constexpr const char* kVersionKey = "$version";
// Written to new archives; openArchive checks that the version is an integer but doesn't compare
// it with this number.
constexpr int64_t kVersion = 100000;
constexpr const char* kObjectsKey = "$objects";
constexpr const char* kTopKey = "$top";
constexpr const char* kRootKey = "root";
// Fills index 0 of the objects, which makes a reference to 0 mean "no object".
constexpr const char* kNullObject = "$null";
constexpr const char* kClassKey = "$class";
constexpr const char* kClassNameKey = "$classname";
constexpr const char* kClassesKey = "$classes";
constexpr const char* kObjectsField = "NS.objects";
constexpr const char* kKeysField = "NS.keys";
constexpr const char* kTimeField = "NS.time";
constexpr const char* kStringField = "NS.string";
constexpr const char* kDataField = "NS.data";

struct Registry {
    std::mutex mutex;
    // std::less<> lets a string_view be looked up without building a std::string first.
    std::map<std::string, KeyedArchive::DecodeFunction, std::less<>> classes;
};

Registry& registry() {
    // Created on first use, so registerClass can be called while other globals are still being
    // initialised.
    static Registry instance;
    return instance;
}

// Returns a copy of the function so that the lock is released before it runs. A decode function
// that reads a nested object comes back here, and std::mutex can't be locked twice by one thread.
std::optional<KeyedArchive::DecodeFunction> registeredDecoder(std::string_view className) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.classes.find(className);
    if (it == r.classes.end()) {
        return std::nullopt;
    }
    return it->second;
}

Error corrupt(const std::string& description) {
    return Error::make(KeyedArchive::kErrorDomain, KeyedArchive::kReadCorruptError,
                       "The data couldn't be read because it isn't in the correct format. (" + description + ")");
}

Error notAllowed(std::string_view className) {
    return Error::make(KeyedArchive::kErrorDomain, KeyedArchive::kReadCorruptError,
                       "The data couldn't be read because it contains an object of class '" + std::string(className) +
                           "', which is not allowed.");
}

// Index 5 becomes a dictionary with the single entry kUidKey: 5, the form in which this code
// passes a property list UID. referenceIndex takes it apart again.
Value reference(int64_t index) {
    return Value{{PropertyList::kUidKey, Value(index)}};
}

// Accepts exactly the shape that reference() builds; a second entry, another key or a non-integer
// yields nullopt. The index isn't range-checked here, which is left to Reader::enter and
// className.
std::optional<int64_t> referenceIndex(const Value& value) {
    const Dictionary* entries = value.asDictionary();
    if (entries == nullptr || entries->size() != 1 || entries->begin()->first != PropertyList::kUidKey ||
        !entries->begin()->second.isInteger()) {
        return std::nullopt;
    }
    return entries->begin()->second.intValue();
}

// Keys of the archive's own begin with "$"; an object's key that does too is written with one more.
std::string escapedKey(std::string_view key) {
    std::string escaped;
    if (!key.empty() && key.front() == '$') {
        escaped += '$';
    }
    escaped += key;
    return escaped;
}

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

// Holds the state of one archive being written: the growing object array and three tables that map
// what was already stored to its index. After a failure the methods still return an index, often
// 0, and finish() turns the kept error into the result.
struct KeyedArchive::Encoder::Writer {
    Array objects{Value(kNullObject)};
    std::unordered_map<std::string, int64_t> scalars;
    std::map<std::string, int64_t, std::less<>> classes;
    // Keyed by address, so sharing is preserved but two equal objects are stored apart. An object
    // must stay alive until the archive is finished, or another one at the same address would be
    // taken for it.
    std::unordered_map<const Codable*, int64_t> codables;
    std::optional<Error> error;

    // Claims an index before the contents are known, so that a container precedes its elements.
    // Callers keep the index and not a reference, because storing the elements can reallocate the
    // vector.
    int64_t reserve() {
        objects.emplace_back();
        return static_cast<int64_t>(objects.size()) - 1;
    }

    void fail(Error e) {
        if (!error) {
            error = std::move(e);
        }
    }

    // Stores the class description once for each name and reuses its index. "NSArray" gives
    // $classname "NSArray" and $classes ["NSArray", "NSObject"]. The superclasses count on the
    // first call for a name; later calls get the stored entry.
    int64_t classReference(const std::string& name, std::initializer_list<const char*> superclasses) {
        auto it = classes.find(name);
        if (it != classes.end()) {
            return it->second;
        }
        Array chain{Value(name)};
        for (const char* superclass : superclasses) {
            chain.emplace_back(superclass);
        }
        chain.emplace_back("NSObject");
        const int64_t index = reserve();
        objects[static_cast<size_t>(index)] = Value{{kClassNameKey, Value(name)}, {kClassesKey, Value(chain)}};
        classes.emplace(name, index);
        return index;
    }

    // Equal scalars are stored once, as the platform's archiver does for its shared strings and numbers.
    int64_t scalarReference(const Value& value) {
        // The leading type character keeps values of different types apart: the integer 1 and the
        // string "1" would otherwise share a key and one of them would come back as the other.
        std::string key(1, static_cast<char>('0' + static_cast<int>(value.type())));
        switch (value.type()) {
        case Value::Type::Bool:
            key += value.boolValue() ? '1' : '0';
            break;
        case Value::Type::Integer:
            key += std::to_string(value.intValue());
            break;
        case Value::Type::Real: {
            const double d = value.doubleValue();
            // Real numbers are compared by their bits, so 0.0 and -0.0 stay distinct and no
            // precision is lost through text.
            char bits[sizeof d];
            std::memcpy(bits, &d, sizeof d);
            key.append(bits, sizeof bits);
            break;
        }
        case Value::Type::String:
            key += *value.asString();
            break;
        case Value::Type::Data:
            key.append(value.asData()->begin(), value.asData()->end());
            break;
        default:
            break;
        }
        // One lookup both finds and inserts. The 0 is a placeholder, replaced as soon as an index
        // has been reserved.
        auto [it, inserted] = scalars.try_emplace(std::move(key), 0);
        if (inserted) {
            it->second = reserve();
            objects[static_cast<size_t>(it->second)] = value;
        }
        return it->second;
    }

    // Stores a value with everything beneath it and returns its index. For {"a": 1} as the root,
    // the dictionary takes index 1, the key "a" 2, the integer 3 and the class description 4.
    // NS.keys then refers to 2 and NS.objects to 3.
    int64_t valueReference(const Value& value, int depth, bool insideContainer) {
        if (depth > kMaximumDepth) {
            fail(Error::make(kErrorDomain, kInvalidValueError, "The value is nested too deeply to archive."));
            return 0;
        }
        switch (value.type()) {
        case Value::Type::Null: {
            // As a field or root, null is simply reference 0. Inside a container it is stored as
            // an NSNull object, so that it takes up an element of its own.
            if (!insideContainer) {
                return 0;
            }
            const int64_t index = reserve();
            objects[static_cast<size_t>(index)] = Value{{kClassKey, reference(classReference("NSNull", {}))}};
            return index;
        }
        case Value::Type::Date: {
            const int64_t index = reserve();
            objects[static_cast<size_t>(index)] =
                Value{{kClassKey, reference(classReference("NSDate", {}))},
                      {kTimeField, Value(value.dateValue().timeIntervalSinceReferenceDate())}};
            return index;
        }
        case Value::Type::Array: {
            const int64_t index = reserve();
            Array items;
            for (const Value& item : *value.asArray()) {
                items.push_back(reference(valueReference(item, depth + 1, true)));
            }
            // The right side is evaluated before objects[index] under C++17 rules, so the
            // subscript is taken after classReference may have grown the vector.
            objects[static_cast<size_t>(index)] =
                Value{{kClassKey, reference(classReference("NSArray", {}))}, {kObjectsField, Value(std::move(items))}};
            return index;
        }
        case Value::Type::Dictionary: {
            const int64_t index = reserve();
            Array keys;
            Array items;
            for (const auto& [key, item] : *value.asDictionary()) {
                // Keys go through scalarReference, so a key used by many dictionaries is stored
                // once. Keys and items are appended in step, since the reader pairs them by
                // position.
                keys.push_back(reference(scalarReference(Value(key))));
                items.push_back(reference(valueReference(item, depth + 1, true)));
            }
            objects[static_cast<size_t>(index)] = Value{{kClassKey, reference(classReference("NSDictionary", {}))},
                                                        {kKeysField, Value(std::move(keys))},
                                                        {kObjectsField, Value(std::move(items))}};
            return index;
        }
        default:
            return scalarReference(value);
        }
    }

    // Stores a Codable and returns its index; a null pointer becomes reference 0. An object
    // already met returns its earlier index, without being encoded again.
    int64_t objectReference(const Codable* object, int depth) {
        if (object == nullptr) {
            return 0;
        }
        if (auto it = codables.find(object); it != codables.end()) {
            return it->second;
        }
        const std::string name = object->archiveClassName();
        // Refused on writing, because the reader looks in the same registry and couldn't decode
        // the class either.
        if (!registeredDecoder(name)) {
            fail(Error::make(kErrorDomain, kInvalidValueError,
                             "The object couldn't be archived because class '" + name + "' is not registered."));
            return 0;
        }
        if (depth > kMaximumDepth) {
            fail(Error::make(kErrorDomain, kInvalidValueError, "The object is nested too deeply to archive."));
            return 0;
        }
        const int64_t index = reserve();
        // Entered before encode() runs, so an object that leads back to itself gets this index
        // instead of recursing without end.
        codables.emplace(object, index);
        Encoder encoder(*this, depth + 1);
        object->encode(encoder);
        // Set after encode(). The object's own keys can't collide with it, because escapedKey
        // turns "$class" into "$$class".
        encoder.fields_.set(kClassKey, reference(classReference(name, {})));
        objects[static_cast<size_t>(index)] = std::move(encoder.fields_);
        return index;
    }

    // Builds the outer dictionary and encodes it as a binary property list. It moves the objects
    // out, so a Writer can be finished once.
    Expected<Data> finish(int64_t root) {
        if (error) {
            return *error;
        }
        const Value archive{{kArchiverKey, Value(kArchiverName)},
                            {kVersionKey, Value(kVersion)},
                            {kObjectsKey, Value(std::move(objects))},
                            {kTopKey, Value{{kRootKey, reference(root)}}}};
        return PropertyList::encode(archive, PropertyList::Format::Binary);
    }
};

// Decodes objects by index, on demand from the root, and remembers results so that a shared object
// is decoded once. Plain values go through value() and registered classes through codable(). Once
// an error is kept, both return empty at once, so callers needn't test after each call but must
// check error before using the result.
struct KeyedArchive::Decoder::Reader {
    // An object is Open while its contents are being decoded. Meeting an Open object again means
    // that it contains itself.
    enum State : uint8_t { Unseen, Open, Done };

    // The archive may unfold into 64 values for each byte it takes, and never more than about a million: sharing
    // that real archives use stays far below that, while a few hundred bytes cannot make a reader walk for seconds.
    Reader(const Array& objects, std::vector<std::string> allowed, size_t inputBytes)
        : objects(objects), allowed(std::move(allowed)), state(objects.size(), Unseen), values(objects.size()),
          sizes(objects.size(), 1), codables(objects.size()),
          sizeLimit(std::min<uint64_t>(uint64_t{1} << 20,
                                       std::max<uint64_t>(4096, uint64_t{64} * std::max<size_t>(inputBytes, objects.size())))) {}

    // Refers to the caller's array, which must outlive the Reader; pointers returned by enter()
    // point into it.
    const Array& objects;
    std::vector<std::string> allowed;
    std::vector<uint8_t> state;
    std::vector<Value> values;
    // How many values each decoded object unfolds into: shared objects are decoded once, but a small archive that
    // refers to them many times over would still unfold into more than any reader can walk.
    std::vector<uint64_t> sizes;
    std::vector<std::shared_ptr<Codable>> codables;
    // There is a floor of 4096 and a ceiling of 2^20. 100 bytes with 5 objects allow 6400 values,
    // 10 bytes allow 4096, and 20000 bytes would give 1280000 but are held to 1048576.
    uint64_t sizeLimit;
    std::optional<Error> error;

    void fail(Error e) {
        if (!error) {
            error = std::move(e);
        }
    }

    bool isAllowed(std::string_view name) const {
        return std::find(allowed.begin(), allowed.end(), name) != allowed.end();
    }

    // The object at an index, or nullptr after reporting why it cannot be read at this point.
    const Value* enter(int64_t index, int depth) {
        if (index <= 0 || static_cast<size_t>(index) >= objects.size()) {
            fail(corrupt("a reference points outside the archive"));
            return nullptr;
        }
        if (depth > kMaximumDepth) {
            fail(corrupt("objects nested too deeply"));
            return nullptr;
        }
        // Without this check a cycle would recurse until the depth limit and be reported as deep
        // nesting.
        if (state[static_cast<size_t>(index)] == Open) {
            fail(corrupt("an object contains itself"));
            return nullptr;
        }
        return &objects[static_cast<size_t>(index)];
    }

    // Follows "$class" to the class description and returns its "$classname". The "$classes" chain
    // isn't consulted, so a subclass isn't recognised through its superclass.
    std::optional<std::string> className(const Value& object) {
        const std::optional<int64_t> classIndex = referenceIndex(object[kClassKey]);
        if (classIndex && *classIndex > 0 && static_cast<size_t>(*classIndex) < objects.size()) {
            if (const std::string* name = objects[static_cast<size_t>(*classIndex)][kClassNameKey].asString()) {
                return *name;
            }
        }
        fail(corrupt("an object has no class description"));
        return std::nullopt;
    }

    // Decodes the references listed in a field and adds what they unfold into to size. After a
    // failure the result may be incomplete, so it counts only if error is unset.
    Array references(const Value& object, const char* field, int depth, uint64_t& size) {
        Array out;
        const Array* refs = object[field].asArray();
        if (refs == nullptr) {
            fail(corrupt(std::string("a collection has no ") + field));
            return out;
        }
        out.reserve(refs->size());
        for (const Value& ref : *refs) {
            const std::optional<int64_t> index = referenceIndex(ref);
            if (!index) {
                fail(corrupt("a collection holds something other than references"));
                return out;
            }
            out.push_back(value(*index, depth + 1));
            // Read after value() has returned, when the child's size is final. Scalars and null
            // references count as 1.
            size += *index > 0 && static_cast<size_t>(*index) < sizes.size() ? sizes[static_cast<size_t>(*index)] : 1;
            // With a limit of 4096, take arrays of ten references, each level pointing ten times
            // at the one below. They unfold into 11, 111 and 1111 values; the next level reaches 1
            // + 4 * 1111 = 4445 at its fourth reference and is refused.
            if (size > sizeLimit) {
                fail(corrupt("the archive unfolds into too many values"));
            }
            if (error) {
                break;
            }
        }
        return out;
    }

    // Builds a value from one of the built-in classes, matched by exact name, which is why the
    // mutable variants are listed. Other classes are refused here even if they are registered,
    // since a Value can't hold a Codable.
    Value plainObject(const Value& object, const std::string& name, int depth, uint64_t& size) {
        if (isOneOf(name, {"NSArray", "NSMutableArray"})) {
            return Value(references(object, kObjectsField, depth, size));
        }
        if (isOneOf(name, {"NSDictionary", "NSMutableDictionary"})) {
            Array keys = references(object, kKeysField, depth, size);
            Array items = references(object, kObjectsField, depth, size);
            if (error) {
                return {};
            }
            if (keys.size() != items.size()) {
                fail(corrupt("a dictionary has as many keys as values"));
                return {};
            }
            Dictionary entries;
            for (size_t i = 0; i < keys.size(); ++i) {
                const std::string* key = keys[i].asString();
                if (key == nullptr) {
                    fail(corrupt("a dictionary key is not a string"));
                    return {};
                }
                // If a key occurs twice, the later entry wins.
                entries.insert_or_assign(*key, std::move(items[i]));
            }
            return Value(std::move(entries));
        }
        if (isOneOf(name, {"NSString", "NSMutableString"}) && object[kStringField].isString()) {
            return object[kStringField];
        }
        if (isOneOf(name, {"NSData", "NSMutableData"}) && object[kDataField].isData()) {
            return object[kDataField];
        }
        if (name == "NSDate" && object[kTimeField].isNumber()) {
            return Value(Date(object[kTimeField].doubleValue()));
        }
        if (name == "NSNull") {
            return {};
        }
        // A known class that gets this far had no usable contents, which makes the archive
        // corrupt; an unknown class is reported as not allowed.
        if (isOneOf(name, {"NSString", "NSMutableString", "NSData", "NSMutableData", "NSDate"})) {
            fail(corrupt("an object of class '" + name + "' lacks its contents"));
        } else {
            fail(notAllowed(name));
        }
        return {};
    }

    // Gives the plain value at an index, or null for reference 0 and after an error.
    Value value(int64_t index, int depth) {
        if (index == 0 || error) {
            return {};
        }
        const Value* object = enter(index, depth);
        if (object == nullptr) {
            return {};
        }
        const auto slot = static_cast<size_t>(index);
        if (state[slot] == Done) {
            // This slot was already decoded as a Codable. The first visit through value() would
            // have refused its class in plainObject, so the outcome doesn't depend on which came
            // first.
            if (codables[slot]) {
                fail(notAllowed(codables[slot]->archiveClassName()));
            }
            return values[slot];
        }
        // Strings, numbers and other scalars stand directly among the objects without a class.
        // They need no state and keep the size of 1 set at construction.
        if (!object->isDictionary()) {
            if (object->isArray()) {
                fail(corrupt("a bare array among the objects"));
                return {};
            }
            return *object;
        }
        const std::optional<std::string> name = className(*object);
        if (!name) {
            return {};
        }
        // Must be set before plainObject, which recurses into the contents and relies on it to
        // notice a cycle.
        state[slot] = Open;
        uint64_t size = 1;
        values[slot] = plainObject(*object, *name, depth, size);
        sizes[slot] = size;
        state[slot] = Done;
        return values[slot];
    }

    // Gives the Codable at an index, or nullptr for reference 0 and after an error. Repeated
    // references get the same shared_ptr, so sharing survives the round trip.
    std::shared_ptr<Codable> codable(int64_t index, int depth) {
        if (index == 0 || error) {
            return nullptr;
        }
        const Value* object = enter(index, depth);
        if (object == nullptr) {
            return nullptr;
        }
        const auto slot = static_cast<size_t>(index);
        if (state[slot] == Done && codables[slot]) {
            return codables[slot];
        }
        // A bare scalar has no class description. It counts as "NSObject" and is refused unless
        // that name is both allowed and registered.
        const std::optional<std::string> name =
            object->isDictionary() ? className(*object) : std::optional<std::string>("NSObject");
        if (!name) {
            return nullptr;
        }
        std::optional<DecodeFunction> decode = registeredDecoder(*name);
        // Applies to nested objects as well as the root, so the caller's list must name each
        // Codable class that the archive may contain.
        if (!isAllowed(*name) || !decode) {
            fail(notAllowed(*name));
            return nullptr;
        }
        state[slot] = Open;
        Decoder decoder(*this, *object, depth + 1);
        std::shared_ptr<Codable> result = (*decode)(decoder);
        if (!result) {
            fail(corrupt("an object of class '" + *name + "' could not be decoded"));
        }
        state[slot] = Done;
        // A decode function may return an object although something inside it failed; in that case
        // the object is dropped.
        codables[slot] = error ? nullptr : result;
        return codables[slot];
    }
};

namespace {

// Checks the archive's outer structure and gives its objects and the root's index.
Expected<std::pair<Value, int64_t>> openArchive(const Data& data) {
    Expected<Value> plist = PropertyList::decode(data);
    if (!plist) {
        // The decoder's own error is replaced, so that callers see this archive's domain and code.
        return corrupt("not a property list");
    }
    const Value& archive = *plist;
    if (archive[kArchiverKey] != Value(kArchiverName) || !archive[kVersionKey].isInteger()) {
        return corrupt("not a keyed archive");
    }
    const Value& objects = archive[kObjectsKey];
    if (!objects.isArray() || objects.size() == 0) {
        return corrupt("the archive has no objects");
    }
    const std::optional<int64_t> root = referenceIndex(archive[kTopKey][kRootKey]);
    // A missing root has a code of its own, kValueNotFoundError, which tells it apart from a
    // damaged archive.
    if (!root) {
        return Error::make(KeyedArchive::kErrorDomain, KeyedArchive::kValueNotFoundError,
                           "The data couldn't be read because it is missing its root object.");
    }
    // The pair holds a Value of its own, because plist ends with this function while the Reader
    // needs the objects for longer.
    return std::pair<Value, int64_t>(objects, *root);
}

} // namespace

// Registering a name again replaces its decode function.
void KeyedArchive::registerClass(std::string className, DecodeFunction decode) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.classes.insert_or_assign(std::move(className), std::move(decode));
}

Expected<Data> KeyedArchive::archivedData(const Value& root) {
    Encoder::Writer writer;
    const int64_t index = writer.valueReference(root, 0, false);
    return writer.finish(index);
}

Expected<Data> KeyedArchive::archivedData(const Codable& root) {
    Encoder::Writer writer;
    const int64_t index = writer.objectReference(&root, 0);
    return writer.finish(index);
}

Expected<Value> KeyedArchive::unarchivedValue(const Data& data) {
    Expected<std::pair<Value, int64_t>> archive = openArchive(data);
    if (!archive) {
        return archive.error();
    }
    // The list of allowed classes is empty, as value() doesn't consult it: plain classes are built
    // in and others are refused.
    Decoder::Reader reader(*archive->first.asArray(), {}, data.size());
    Value root = reader.value(archive->second, 0);
    if (reader.error) {
        return *reader.error;
    }
    return root;
}

Expected<std::shared_ptr<KeyedArchive::Codable>>
KeyedArchive::unarchivedObject(const Data& data, const std::vector<std::string>& allowedClasses) {
    Expected<std::pair<Value, int64_t>> archive = openArchive(data);
    if (!archive) {
        return archive.error();
    }
    Decoder::Reader reader(*archive->first.asArray(), allowedClasses, data.size());
    std::shared_ptr<Codable> root = reader.codable(archive->second, 0);
    if (reader.error) {
        return *reader.error;
    }
    // Reached when the root is reference 0, which codable() returns as nullptr without recording
    // an error.
    if (!root) {
        return unexpectedRootError();
    }
    return root;
}

Error KeyedArchive::unexpectedRootError() {
    return Error::make(kErrorDomain, kReadCorruptError,
                       "The data couldn't be read because its root object is not of the expected class.");
}

Error KeyedArchive::unexpectedClassError(std::string_view key) {
    return Error::make(kErrorDomain, kReadCorruptError,
                       "The data couldn't be read because the value for key '" + std::string(key) +
                           "' is not of the expected class.");
}

KeyedArchive::Encoder::Encoder(Writer& writer, int depth)
    : writer_(writer), fields_(Value::dictionary()), depth_(depth) {}

void KeyedArchive::Encoder::encodeObject(std::string_view key, const Value& value) {
    // Objects are stored in the shared array and the field holds a reference. Numbers and
    // booleans, in the methods below, are written into the field itself. Encoding a key twice
    // keeps one field if set() replaces it.
    fields_.set(escapedKey(key), reference(writer_.valueReference(value, depth_, false)));
}

void KeyedArchive::Encoder::encodeObject(std::string_view key, const Codable* object) {
    fields_.set(escapedKey(key), reference(writer_.objectReference(object, depth_)));
}

void KeyedArchive::Encoder::encodeInt(std::string_view key, int64_t value) {
    fields_.set(escapedKey(key), Value(value));
}

void KeyedArchive::Encoder::encodeDouble(std::string_view key, double value) {
    fields_.set(escapedKey(key), Value(value));
}

void KeyedArchive::Encoder::encodeBool(std::string_view key, bool value) {
    fields_.set(escapedKey(key), Value(value));
}

KeyedArchive::Decoder::Decoder(Reader& reader, const Value& fields, int depth)
    : reader_(reader), fields_(fields), depth_(depth) {}

// Escapes the key just as the encoder did, so a class finds its fields under the names it wrote
// and can't reach the archive's own "$" entries.
const Value* KeyedArchive::Decoder::field(std::string_view key) const {
    return fields_.find(escapedKey(key));
}

bool KeyedArchive::Decoder::containsValue(std::string_view key) const {
    return field(key) != nullptr;
}

// An absent key gives null without an error, as does reference 0. A field that is present but
// isn't a reference makes the whole archive fail.
Value KeyedArchive::Decoder::decodeObject(std::string_view key) {
    const Value* value = field(key);
    if (value == nullptr) {
        return {};
    }
    const std::optional<int64_t> index = referenceIndex(*value);
    if (!index) {
        failWithError(corrupt("the value for key '" + std::string(key) + "' is not an object"));
        return {};
    }
    return reader_.value(*index, depth_);
}

std::shared_ptr<KeyedArchive::Codable> KeyedArchive::Decoder::decodeCodable(std::string_view key) {
    const Value* value = field(key);
    if (value == nullptr) {
        return nullptr;
    }
    const std::optional<int64_t> index = referenceIndex(*value);
    if (!index) {
        failWithError(corrupt("the value for key '" + std::string(key) + "' is not an object"));
        return nullptr;
    }
    // depth_ is already one more than the depth of the object being decoded, so nesting through
    // decode functions counts towards the same limit as nested containers.
    return reader_.codable(*index, depth_);
}

// A missing field and one that isn't a number both give 0 without an error, here and in the two
// methods below with their own zero value. containsValue tells an absent field from a stored 0.
int64_t KeyedArchive::Decoder::decodeInt(std::string_view key) const {
    const Value* value = field(key);
    return value && value->isNumber() ? value->intValue() : 0;
}

double KeyedArchive::Decoder::decodeDouble(std::string_view key) const {
    const Value* value = field(key);
    return value && value->isNumber() ? value->doubleValue() : 0.0;
}

bool KeyedArchive::Decoder::decodeBool(std::string_view key) const {
    const Value* value = field(key);
    return value && value->isNumber() ? value->boolValue() : false;
}

// Lets a decode function reject its input. The first error is the one kept, and once it is set the
// object being decoded is discarded, whatever the function returns.
void KeyedArchive::Decoder::failWithError(Error error) {
    reader_.fail(std::move(error));
}

} // namespace fnd
