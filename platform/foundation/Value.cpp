/*
 * Implements a property-list value whose type tag selects either an inline scalar or a shared heap
 * object; the heap casts rely on that tag matching what the constructor stored. Copies share the
 * heap object, and set, erase and push_back reach it through the non-const asArray and
 * asDictionary, which clone it first while another value still holds it. The lenient readers
 * convert between types or give the caller's fallback, and lookups that miss give one shared null
 * value. Rendering recurses through containers and appends to a single string.
 */
#include "platform/foundation/Value.h"

#include "platform/foundation/Date.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace fnd {

namespace {

template <typename T>
const T* heapAs(const std::shared_ptr<const void>& heap) {
    // Nothing checks this cast, so the caller must have tested type_ first.
    return static_cast<const T*>(heap.get());
}

// Makes the shared storage this value's own, copying it when another value still refers to it.
template <typename T>
T* ownHeap(std::shared_ptr<const void>& heap) {
    // The copy is one level deep: elements of a cloned container still share their own heap
    // objects with the original, and are cloned in turn when they are changed.
    if (heap.use_count() > 1) {
        heap = std::make_shared<T>(*heapAs<T>(heap));
    }
    // Casting const away is allowed because the object was created non-const by make_shared. Use
    // the pointer before copying the value again, since a later copy shares the same storage.
    return const_cast<T*>(heapAs<T>(heap));
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // The size test comes first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative arguments, which a plain char can hold, hence
               // the casts.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) {
        s.remove_prefix(1);
    }
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) {
        s.remove_suffix(1);
    }
    return s;
}

// Accepts the text only if all of it is a number after trimming: " 1.5 " gives 1.5, while "12abc"
// stops early at 'a' and fails. from_chars ignores the locale and does not skip leading spaces
// itself.
bool parseDouble(std::string_view s, double& out) {
    s = trimmed(s);
    if (s.empty()) {
        return false;
    }
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

std::string formatReal(double d) {
    if (std::isnan(d)) {
        return "nan";
    }
    if (std::isinf(d)) {
        return d > 0 ? "+infinity" : "-infinity";
    }
    char buffer[32];
    // Writes the shortest text that reads back as the same double, so 2.75 gives "2.75" and 1.0
    // gives just "1". That form always fits in 32 characters.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
    return std::string(buffer, ec == std::errc() ? end : buffer);
}

// An empty string is quoted so that it stays visible in the output; otherwise one character
// outside the plain set is enough, such as the space in "a b".
bool needsQuotes(std::string_view s) {
    if (s.empty()) {
        return true;
    }
    return std::any_of(s.begin(), s.end(), [](char c) {
        return !(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '/' || c == '-');
    });
}

void appendQuoted(std::string& out, std::string_view s) {
    if (!needsQuotes(s)) {
        out += s;
        return;
    }
    out += '"';
    for (char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    out += '"';
}

} // namespace

// A null pointer gives an empty String value, not a Null one.
Value::Value(const char* s) : Value(std::string(s ? s : "")) {}
Value::Value(std::string_view s) : Value(std::string(s)) {}
Value::Value(std::string s) : type_(Type::String), heap_(std::make_shared<std::string>(std::move(s))) {}
Value::Value(fnd::Data data) : type_(Type::Data), heap_(std::make_shared<fnd::Data>(std::move(data))) {}
Value::Value(fnd::Array array) : type_(Type::Array), heap_(std::make_shared<fnd::Array>(std::move(array))) {}
Value::Value(fnd::Dictionary dictionary)
    : type_(Type::Dictionary), heap_(std::make_shared<fnd::Dictionary>(std::move(dictionary))) {}

// When a key is repeated, the first entry wins, because the map's range constructor skips keys it
// already has.
Value::Value(std::initializer_list<std::pair<const std::string, Value>> entries)
    : Value(fnd::Dictionary(entries.begin(), entries.end())) {}

Value Value::data(const void* bytes, size_t size) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    return Value(fnd::Data(p, p + size));
}

const Value& Value::null() {
    // Lives until the program ends, so references to it stay valid and lookups can be chained
    // through missing keys.
    static const Value kNull;
    return kNull;
}

bool Value::boolValue(bool fallback) const {
    switch (type_) {
    case Type::Bool: return scalar_.b;
    case Type::Integer: return scalar_.i != 0;
    case Type::Real: return scalar_.d != 0.0;
    case Type::String: {
        std::string_view s = trimmed(*heapAs<std::string>(heap_));
        // Words are tried before numbers. Other text counts by its numeric value, so "0.5" is true
        // and "0" is false, and text that is neither gives the fallback.
        if (equalsIgnoringCase(s, "yes") || equalsIgnoringCase(s, "true")) {
            return true;
        }
        if (equalsIgnoringCase(s, "no") || equalsIgnoringCase(s, "false")) {
            return false;
        }
        double d = 0;
        return parseDouble(s, d) ? d != 0.0 : fallback;
    }
    default: return fallback;
    }
}

int64_t Value::intValue(int64_t fallback) const {
    switch (type_) {
    case Type::Bool: return scalar_.b ? 1 : 0;
    case Type::Integer: return scalar_.i;
    case Type::Real: {
        const double d = scalar_.d;
        if (std::isnan(d)) {
            return fallback;
        }
        // The constant is 2^63 as a double, one above INT64_MAX, which a double cannot hold
        // exactly. Converting a double outside the int64_t range is undefined, so such values are
        // clamped before the cast.
        if (d >= 9.2233720368547758e18) {
            return INT64_MAX;
        }
        if (d <= -9.2233720368547758e18) {
            return INT64_MIN;
        }
        // Truncates toward zero: 2.75 gives 2 and -2.75 gives -2.
        return static_cast<int64_t>(d);
    }
    case Type::String: {
        std::string_view s = trimmed(*heapAs<std::string>(heap_));
        int64_t i = 0;
        // Tried before the double path so that large integers keep every digit; a double is exact
        // only up to 2^53.
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), i);
        if (ec == std::errc() && end == s.data() + s.size()) {
            return i;
        }
        if (equalsIgnoringCase(s, "yes") || equalsIgnoringCase(s, "true")) {
            return 1;
        }
        double d = 0;
        // Reuses the Real case for truncation and clamping: "1.5" gives 1, and
        // "99999999999999999999", too large for the integer parse, gives INT64_MAX.
        return parseDouble(s, d) ? Value(d).intValue(fallback) : fallback;
    }
    default: return fallback;
    }
}

double Value::doubleValue(double fallback) const {
    switch (type_) {
    case Type::Bool: return scalar_.b ? 1.0 : 0.0;
    case Type::Integer: return static_cast<double>(scalar_.i);
    case Type::Real: return scalar_.d;
    case Type::String: {
        double d = 0;
        // Only numeric text converts here; "YES" gives the fallback, although intValue reads it as
        // 1.
        return parseDouble(*heapAs<std::string>(heap_), d) ? d : fallback;
    }
    default: return fallback;
    }
}

std::string Value::stringValue(std::string_view fallback) const {
    switch (type_) {
    case Type::String: return *heapAs<std::string>(heap_);
    case Type::Integer: return std::to_string(scalar_.i);
    case Type::Real: return formatReal(scalar_.d);
    // Bool lands here too, so Value(true) gives the fallback and not "1".
    default: return std::string(fallback);
    }
}

Value::Value(Date d) noexcept : type_(Type::Date) {
    // A date occupies the same double slot as a Real, and only type_ tells the two apart.
    scalar_.d = d.timeIntervalSinceReferenceDate();
}

Date Value::dateValue() const {
    return dateValue(Date());
}

Date Value::dateValue(Date fallback) const {
    return type_ == Type::Date ? Date(scalar_.d) : fallback;
}

const std::string* Value::asString() const {
    return type_ == Type::String ? heapAs<std::string>(heap_) : nullptr;
}

const fnd::Data* Value::asData() const {
    return type_ == Type::Data ? heapAs<fnd::Data>(heap_) : nullptr;
}

const fnd::Array* Value::asArray() const {
    return type_ == Type::Array ? heapAs<fnd::Array>(heap_) : nullptr;
}

fnd::Array* Value::asArray() {
    // Clones a shared array even if the caller only reads it, so plain reads belong on a const
    // Value.
    return type_ == Type::Array ? ownHeap<fnd::Array>(heap_) : nullptr;
}

const fnd::Dictionary* Value::asDictionary() const {
    return type_ == Type::Dictionary ? heapAs<fnd::Dictionary>(heap_) : nullptr;
}

fnd::Dictionary* Value::asDictionary() {
    return type_ == Type::Dictionary ? ownHeap<fnd::Dictionary>(heap_) : nullptr;
}

const Value* Value::find(std::string_view key) const {
    const fnd::Dictionary* dict = asDictionary();
    if (dict == nullptr) {
        return nullptr;
    }
    // The map's transparent comparison lets a string_view be looked up without building a
    // std::string.
    auto it = dict->find(key);
    return it == dict->end() ? nullptr : &it->second;
}

const Value& Value::operator[](std::string_view key) const {
    const Value* found = find(key);
    return found ? *found : null();
}

void Value::set(std::string_view key, Value value) {
    // The conversion must come first, since asDictionary gives nullptr for a null value. On other
    // non-dictionary types the call does nothing.
    if (type_ == Type::Null) {
        *this = dictionary();
    }
    if (fnd::Dictionary* dict = asDictionary()) {
        auto it = dict->find(key);
        if (it != dict->end()) {
            // The value parameter is its own copy, so v.set("self", v) stores the old contents:
            // the extra reference makes asDictionary clone before the change.
            it->second = std::move(value);
        } else {
            dict->emplace(std::string(key), std::move(value));
        }
    }
}

bool Value::erase(std::string_view key) {
    // Checked through const access first, so that erasing a missing key does not clone a shared
    // dictionary.
    if (!contains(key)) {
        return false;
    }
    fnd::Dictionary* dict = asDictionary();
    // The key is looked up again because the iterator must belong to the storage asDictionary
    // returned, which may be a fresh clone.
    dict->erase(dict->find(key));
    return true;
}

const Value& Value::operator[](size_t index) const {
    const fnd::Array* array = asArray();
    // A negative int index arrives here as a huge size_t and fails the bound test as well.
    return array && index < array->size() ? (*array)[index] : null();
}

void Value::push_back(Value value) {
    if (type_ == Type::Null) {
        *this = array();
    }
    if (fnd::Array* a = asArray()) {
        a->push_back(std::move(value));
    }
}

size_t Value::size() const {
    if (const fnd::Array* a = asArray()) {
        return a->size();
    }
    if (const fnd::Dictionary* d = asDictionary()) {
        return d->size();
    }
    return 0;
}

bool Value::operator==(const Value& other) const {
    if (type_ != other.type_) {
        return false;
    }
    switch (type_) {
    case Type::Null: return true;
    case Type::Bool: return scalar_.b == other.scalar_.b;
    case Type::Integer: return scalar_.i == other.scalar_.i;
    case Type::Real:
    case Type::Date: return scalar_.d == other.scalar_.d;
    default: break;
    }
    // Copies that neither side has changed still share storage, which settles equality without
    // walking the contents.
    if (heap_ == other.heap_) {
        return true;
    }
    switch (type_) {
    case Type::String: return *heapAs<std::string>(heap_) == *heapAs<std::string>(other.heap_);
    case Type::Data: return *heapAs<fnd::Data>(heap_) == *heapAs<fnd::Data>(other.heap_);
    // Elements are compared with this same operator, so the type rule holds at each depth: an
    // array holding 1 differs from one holding 1.0.
    case Type::Array: return *heapAs<fnd::Array>(heap_) == *heapAs<fnd::Array>(other.heap_);
    case Type::Dictionary: return *heapAs<fnd::Dictionary>(heap_) == *heapAs<fnd::Dictionary>(other.heap_);
    default: return false;
    }
}

std::string Value::description() const {
    std::string out;
    describe(out, 0);
    return out;
}

void Value::describe(std::string& out, int indent) const {
    // Children are indented one step deeper than the closing bracket: at indent 1, pad is 8 spaces
    // and closePad is 4. The opening bracket gets no padding, since the caller has already written
    // the start of that line.
    const std::string pad(static_cast<size_t>(indent + 1) * 4, ' ');
    const std::string closePad(static_cast<size_t>(indent) * 4, ' ');
    switch (type_) {
    case Type::Null: out += "<null>"; break;
    case Type::Bool: out += scalar_.b ? "1" : "0"; break;
    case Type::Integer: out += std::to_string(scalar_.i); break;
    case Type::Real: out += formatReal(scalar_.d); break;
    case Type::String: appendQuoted(out, *heapAs<std::string>(heap_)); break;
    case Type::Date: {
        out += "<date ";
        out += formatReal(scalar_.d);
        out += '>';
        break;
    }
    case Type::Data: {
        static const char* kHex = "0123456789abcdef";
        const fnd::Data& data = *heapAs<fnd::Data>(heap_);
        out += '<';
        for (size_t i = 0; i < data.size(); ++i) {
            // Groups the hex digits by four bytes, so the bytes 1 to 5 print as <01020304 05>.
            if (i > 0 && i % 4 == 0) {
                out += ' ';
            }
            out += kHex[data[i] >> 4];
            out += kHex[data[i] & 0xf];
        }
        out += '>';
        break;
    }
    case Type::Array: {
        const fnd::Array& array = *heapAs<fnd::Array>(heap_);
        if (array.empty()) {
            out += "()";
            break;
        }
        out += "(\n";
        for (size_t i = 0; i < array.size(); ++i) {
            out += pad;
            array[i].describe(out, indent + 1);
            out += i + 1 < array.size() ? ",\n" : "\n";
        }
        out += closePad + ")";
        break;
    }
    case Type::Dictionary: {
        const fnd::Dictionary& dict = *heapAs<fnd::Dictionary>(heap_);
        if (dict.empty()) {
            out += "{}";
            break;
        }
        out += "{\n";
        // The map iterates in key order, so equal dictionaries render alike whatever order their
        // keys were added in.
        for (const auto& [key, value] : dict) {
            out += pad;
            appendQuoted(out, key);
            out += " = ";
            value.describe(out, indent + 1);
            out += ";\n";
        }
        out += closePad + "}";
        break;
    }
    }
}

std::string_view typeName(Value::Type type) {
    switch (type) {
    case Value::Type::Null: return "null";
    case Value::Type::Bool: return "boolean";
    case Value::Type::Integer: return "integer";
    case Value::Type::Real: return "real";
    case Value::Type::String: return "string";
    case Value::Type::Data: return "data";
    case Value::Type::Date: return "date";
    case Value::Type::Array: return "array";
    case Value::Type::Dictionary: return "dictionary";
    }
    // Reached only if the argument holds none of the enumerators.
    return "unknown";
}

} // namespace fnd
