/*
 * Converts between JSON text and Value trees, leaving tokenising and printing to nlohmann::json.
 * Reading uses the parser's event interface: ValueBuilder assembles Values on a stack as events
 * arrive, so no json tree is built in between. Writing takes two steps: toJson turns the Value
 * into a json tree, refusing what JSON can't express, and dump then prints that tree. Library
 * exceptions are caught in both directions and come back as Errors carrying the read or the write
 * code.
 */
#include "platform/foundation/Json.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <exception>
#include <utility>
#include <vector>

namespace fnd {

namespace {

using nlohmann::json;

Error readError(std::string description) {
    return Error::make(Json::kErrorDomain, Json::kReadCorruptError,
                       "The data couldn't be read because it isn't in the correct format. (" + description + ")");
}

Error writeError(std::string description) {
    return Error::make(Json::kErrorDomain, Json::kWriteInvalidError,
                       "The value couldn't be written as JSON. (" + description + ")");
}

// nlohmann's messages begin with "[json.exception.kind.id] "; the rest reads well on its own.
std::string withoutExceptionTag(const char* what) {
    std::string message(what);
    if (!message.empty() && message.front() == '[') {
        const size_t end = message.find("] ");
        if (end != std::string::npos) {
            message.erase(0, end + 2);
        }
    }
    return message;
}

// Builds values straight from the parser's events, so that nesting is limited before it is built and numbers keep
// the kind the text gave them.
class ValueBuilder : public nlohmann::json_sax<json> {
public:
    bool null() override { return add(Value()); }
    bool boolean(bool value) override { return add(Value(value)); }
    bool number_integer(number_integer_t value) override { return add(Value(static_cast<int64_t>(value))); }
    bool number_unsigned(number_unsigned_t value) override {
        // The parser reports non-negative integers here and negative ones to number_integer. One
        // above INT64_MAX would turn negative in the cast, so it becomes a real:
        // 18446744073709551615 is kept as the nearest double, 2^64.
        if (value > static_cast<number_unsigned_t>(INT64_MAX)) {
            return add(Value(static_cast<double>(value)));
        }
        return add(Value(static_cast<int64_t>(value)));
    }
    bool number_float(number_float_t value, const string_t&) override { return add(Value(value)); }
    bool string(string_t& value) override { return add(Value(std::move(value))); }
    bool binary(binary_t&) override { return fail("binary values are not JSON text"); }
    bool start_object(std::size_t) override { return open(Value::dictionary()); }
    bool key(string_t& key) override {
        // The key arrives before its value, so it waits in the slot of the innermost open object
        // until add() uses it.
        keys_.back() = std::move(key);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Value::array()); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
        return fail(withoutExceptionTag(error.what()));
    }

    Value& root() { return root_; }
    const std::string& problem() const { return problem_; }

private:
    // Keeps the first problem, which is the one parse() reports. Returning false tells the parser
    // to stop.
    bool fail(std::string problem) {
        if (problem_.empty()) {
            problem_ = std::move(problem);
        }
        return false;
    }

    // Puts a finished value where it belongs: at the root when nothing is open, at the end of the
    // innermost array, or under the pending key of the innermost object. A repeated key replaces
    // the earlier member, so {"a":1,"a":2} yields 2.
    bool add(Value value) {
        if (stack_.empty()) {
            root_ = std::move(value);
        } else if (Array* array = stack_.back().asArray()) {
            array->push_back(std::move(value));
        } else {
            stack_.back().asDictionary()->insert_or_assign(keys_.back(), std::move(value));
        }
        return true;
    }

    bool open(Value container) {
        // Checked before the push: with 512 containers open, the 513th is refused.
        if (static_cast<int>(stack_.size()) >= Json::kMaximumDepth) {
            return fail("containers nested too deeply");
        }
        stack_.push_back(std::move(container));
        // Arrays get a key slot too, though they don't use it, so that both stacks stay the same
        // height and back() refers to the same container in each.
        keys_.emplace_back();
        return true;
    }

    bool close() {
        // The container must leave both stacks before add() runs, so that back() is its parent. In
        // {"a":[1]} the closing bracket pops the array, and add() then finds the object with its
        // pending key "a".
        Value done = std::move(stack_.back());
        stack_.pop_back();
        keys_.pop_back();
        return add(std::move(done));
    }

    std::vector<Value> stack_;
    std::vector<std::string> keys_;
    Value root_;
    std::string problem_;
};

// Recurses through the containers, with depth counting from 0 at the root. The first element that
// can't be converted ends the whole conversion, and its error is passed up unchanged.
Expected<json> toJson(const Value& value, int depth) {
    if (depth > Json::kMaximumDepth) {
        return writeError("containers nested too deeply");
    }
    switch (value.type()) {
    case Value::Type::Null:
        return json(nullptr);
    case Value::Type::Bool:
        return json(value.boolValue());
    case Value::Type::Integer:
        return json(value.intValue());
    case Value::Type::Real: {
        const double d = value.doubleValue();
        // Without this check dump would print NaN and infinities as null, and the value would be
        // lost without an error.
        if (!std::isfinite(d)) {
            return writeError("a real number is not finite");
        }
        return json(d);
    }
    case Value::Type::String:
        return json(*value.asString());
    case Value::Type::Data:
        return writeError("data has no JSON form");
    case Value::Type::Date:
        return writeError("a date has no JSON form");
    case Value::Type::Array: {
        json array = json::array();
        for (const Value& item : *value.asArray()) {
            Expected<json> element = toJson(item, depth + 1);
            if (!element) {
                return element;
            }
            array.push_back(std::move(element).value());
        }
        return array;
    }
    case Value::Type::Dictionary: {
        json object = json::object();
        for (const auto& [key, item] : *value.asDictionary()) {
            Expected<json> member = toJson(item, depth + 1);
            if (!member) {
                return member;
            }
            object[key] = std::move(member).value();
        }
        return object;
    }
    }
    return writeError("unknown value type");
}

} // namespace

Expected<Value> Json::parse(std::string_view text) {
    if (text.empty()) {
        return readError("no data");
    }
    ValueBuilder builder;
    try {
        // The parser is strict by default, so text after the first complete value is an error as
        // well.
        if (!json::sax_parse(text.begin(), text.end(), &builder)) {
            return readError(builder.problem().empty() ? "malformed JSON" : builder.problem());
        }
    } catch (const std::exception& error) {
        return readError(withoutExceptionTag(error.what()));
    }
    return std::move(builder.root());
}

Expected<std::string> Json::stringify(const Value& value, bool pretty) {
    Expected<json> document = toJson(value, 0);
    if (!document) {
        return document.error();
    }
    try {
        // An indent of -1 selects the compact form on one line. dump throws when a string isn't
        // valid UTF-8, which toJson doesn't check, so that error surfaces here.
        return document->dump(pretty ? 2 : -1);
    } catch (const std::exception& error) {
        return writeError(withoutExceptionTag(error.what()));
    }
}

} // namespace fnd
