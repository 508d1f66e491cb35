#pragma once

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fnd {

// Keyed archives: object graphs stored as a binary property list with "$archiver", "$version", "$objects" and
// "$top", objects referring to each other by index. Archives written on the product's original platform read back
// here, and archives written here read there.
//
// Plain values map onto the platform's own classes: strings, numbers and data stand in "$objects" as they are;
// dates, arrays, dictionaries and nulls (inside containers) are objects of NSDate, NSArray, NSDictionary and NSNull.
// Other classes are C++ classes registered by name with a decode function, written through Codable.
//
// Reading is always checked: plain value classes are accepted, registered classes only when the call names them,
// and anything else is an error, as are references out of range, cycles and graphs nested too deeply.
class KeyedArchive {
public:
    class Encoder;
    class Decoder;

    // An object that can be archived under a registered class name.
    class Codable {
    public:
        virtual ~Codable() = default;
        virtual std::string archiveClassName() const = 0;
        virtual void encode(Encoder& coder) const = 0;
    };

    // Gives the decoded object, or nullptr when the fields do not make one (which fails the whole read).
    using DecodeFunction = std::function<std::shared_ptr<Codable>(Decoder& decoder)>;

    static constexpr const char* kErrorDomain = "NSCocoaErrorDomain";
    static constexpr int64_t kReadCorruptError = 4864;
    static constexpr int64_t kValueNotFoundError = 4865;
    static constexpr int64_t kInvalidValueError = 4866;
    static constexpr int kMaximumDepth = 512;

    // Registers (or replaces) the decode function of a class name; until then its objects neither write nor read.
    static void registerClass(std::string className, DecodeFunction decode);
    // For a class T with `static std::shared_ptr<T> decode(Decoder&)`.
    template <typename T> static void registerClass(std::string className) {
        registerClass(std::move(className),
                      [](Decoder& decoder) -> std::shared_ptr<Codable> { return T::decode(decoder); });
    }

    static Expected<Data> archivedData(const Value& root);
    static Expected<Data> archivedData(const Codable& root);

    // Reads an archive of plain values; a null root reads as a null value.
    static Expected<Value> unarchivedValue(const Data& data);
    // Reads an archive whose root is an object of one of the allowed registered classes, as are the objects inside.
    static Expected<std::shared_ptr<Codable>> unarchivedObject(const Data& data,
                                                               const std::vector<std::string>& allowedClasses);
    template <typename T>
    static Expected<std::shared_ptr<T>> unarchivedObject(const Data& data,
                                                         const std::vector<std::string>& allowedClasses) {
        Expected<std::shared_ptr<Codable>> root = unarchivedObject(data, allowedClasses);
        if (!root) {
            return root.error();
        }
        if (auto object = std::dynamic_pointer_cast<T>(*root)) {
            return object;
        }
        return unexpectedRootError();
    }

    // Writes the fields of one object.
    class Encoder {
    public:
        Encoder(const Encoder&) = delete;
        Encoder& operator=(const Encoder&) = delete;

        // Values are stored by reference; a null value is stored as the null reference.
        void encodeObject(std::string_view key, const Value& value);
        // The object's class must be registered. The same object written twice is stored once.
        void encodeObject(std::string_view key, const Codable* object);
        void encodeInt(std::string_view key, int64_t value);
        void encodeDouble(std::string_view key, double value);
        void encodeBool(std::string_view key, bool value);

    private:
        friend class KeyedArchive;
        struct Writer;
        Encoder(Writer& writer, int depth);
        Writer& writer_;
        Value fields_;
        int depth_;
    };

    // Reads the fields of one object. A field of the wrong kind fails the whole read; a missing one gives null,
    // zero or false, and containsValue tells the two apart.
    class Decoder {
    public:
        Decoder(const Decoder&) = delete;
        Decoder& operator=(const Decoder&) = delete;

        bool containsValue(std::string_view key) const;
        Value decodeObject(std::string_view key);
        // The object must be of a class allowed for this read and of type T.
        template <typename T> std::shared_ptr<T> decodeObjectOfClass(std::string_view key) {
            std::shared_ptr<Codable> object = decodeCodable(key);
            auto typed = std::dynamic_pointer_cast<T>(object);
            if (object && !typed) {
                failWithError(unexpectedClassError(key));
            }
            return typed;
        }
        int64_t decodeInt(std::string_view key) const;
        double decodeDouble(std::string_view key) const;
        bool decodeBool(std::string_view key) const;
        // Fails the whole read with this error (the first one reported wins).
        void failWithError(Error error);

    private:
        friend class KeyedArchive;
        struct Reader;
        Decoder(Reader& reader, const Value& fields, int depth);
        std::shared_ptr<Codable> decodeCodable(std::string_view key);
        const Value* field(std::string_view key) const;
        Reader& reader_;
        const Value& fields_;
        int depth_;
    };

private:
    static Error unexpectedRootError();
    static Error unexpectedClassError(std::string_view key);
};

} // namespace fnd
