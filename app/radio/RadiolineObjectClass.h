#pragma once

#include "app/radio/RadiolineObject.h"

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace fnd {
class Value;
}

// A record class as a request names it: what builds a record of that class from an answer. A default-made one
// names no record class, and an answer read for it gives no record.
class RadiolineObjectClass {
public:
    using Factory = std::function<std::shared_ptr<RadiolineObject>(const fnd::Value&)>;

    RadiolineObjectClass() = default;
    explicit RadiolineObjectClass(Factory factory) : factory_(std::move(factory)) {}

    template <typename Record> static RadiolineObjectClass of() {
        static_assert(std::is_base_of_v<RadiolineObject, Record>, "a record class derives from RadiolineObject");
        return RadiolineObjectClass(
            [](const fnd::Value& json) -> std::shared_ptr<RadiolineObject> { return Record::make(json); });
    }

    bool isRecordClass() const { return static_cast<bool>(factory_); }
    // Null when this names no record class.
    std::shared_ptr<RadiolineObject> make(const fnd::Value& json) const;

private:
    Factory factory_;
};
