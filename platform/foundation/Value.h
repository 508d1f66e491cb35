#pragma once

#include "platform/foundation/ValueFwd.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fnd {

// A property-list value: null, bool, integer, real, string, data, date, array or dictionary. Copies are cheap:
// containers and data are shared until one copy is changed, so a Value behaves like a plain value everywhere.
class Value {
public:
    enum class Type { Null, Bool, Integer, Real, String, Data, Date, Array, Dictionary };

    Value() noexcept = default;
    Value(std::nullptr_t) noexcept {}
    Value(bool b) noexcept : type_(Type::Bool) { scalar_.b = b; }
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    Value(T i) noexcept : type_(Type::Integer) {
        scalar_.i = static_cast<int64_t>(i);
    }
    Value(double d) noexcept : type_(Type::Real) { scalar_.d = d; }
    Value(float f) noexcept : Value(static_cast<double>(f)) {}
    Value(const char* s);
    Value(std::string_view s);
    Value(std::string s);
    // Out of line, with dateValue, so that Value.h need not carry Date.h to the many files that never see a date.
    Value(Date d) noexcept;
    Value(fnd::Data data);
    Value(fnd::Array array);
    Value(fnd::Dictionary dictionary);
    // {{"key", value}, ...} builds a dictionary.
    Value(std::initializer_list<std::pair<const std::string, Value>> entries);

    static Value array() { return Value(fnd::Array{}); }
    static Value dictionary() { return Value(fnd::Dictionary{}); }
    static Value data(const void* bytes, size_t size);

    Type type() const { return type_; }
    bool isNull() const { return type_ == Type::Null; }
    bool isBool() const { return type_ == Type::Bool; }
    bool isInteger() const { return type_ == Type::Integer; }
    bool isReal() const { return type_ == Type::Real; }
    bool isNumber() const { return type_ == Type::Integer || type_ == Type::Real || type_ == Type::Bool; }
    bool isString() const { return type_ == Type::String; }
    bool isData() const { return type_ == Type::Data; }
    bool isDate() const { return type_ == Type::Date; }
    bool isArray() const { return type_ == Type::Array; }
    bool isDictionary() const { return type_ == Type::Dictionary; }

    // Lenient readings, as user defaults give them: numbers convert among themselves, and strings such as "YES",
    // "true" or "42" read as numbers. Anything else yields the fallback.
    bool boolValue(bool fallback = false) const;
    int64_t intValue(int64_t fallback = 0) const;
    double doubleValue(double fallback = 0.0) const;
    // A string, or the description of a number; anything else yields the fallback.
    std::string stringValue(std::string_view fallback = {}) const;
    Date dateValue() const;
    Date dateValue(Date fallback) const;

    // Strict readings: a pointer to the stored value when the type matches, else nullptr. The non-const forms
    // make the container this copy's own before handing it out.
    const std::string* asString() const;
    const fnd::Data* asData() const;
    const fnd::Array* asArray() const;
    fnd::Array* asArray();
    const fnd::Dictionary* asDictionary() const;
    fnd::Dictionary* asDictionary();

    // Dictionary access. Reading a missing key (or reading from a non-dictionary) gives a null value.
    const Value& operator[](std::string_view key) const;
    const Value* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // Sets a key; a null value becomes an empty dictionary first.
    void set(std::string_view key, Value value);
    bool erase(std::string_view key);

    // Array access. An index out of range gives a null value.
    const Value& operator[](size_t index) const;
    const Value& operator[](int index) const { return (*this)[static_cast<size_t>(index)]; }
    // Appends; a null value becomes an empty array first.
    void push_back(Value value);
    // Elements of an array or entries of a dictionary; 0 for anything else.
    size_t size() const;

    bool operator==(const Value& other) const;

    // A readable rendering for logs and test failures, in the old-style property-list notation.
    std::string description() const;

    static const Value& null();

private:
    void describe(std::string& out, int indent) const;

    Type type_ = Type::Null;
    union {
        bool b;
        int64_t i;
        double d;
    } scalar_{};
    // String, data and containers live behind a shared pointer and are copied when a shared one is changed.
    std::shared_ptr<const void> heap_;
};

std::string_view typeName(Value::Type type);

} // namespace fnd
