#pragma once

#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace store {

// Turns the values of transformable attributes into the data that is stored, and back. Transformers are registered
// by name, process-wide, before the first transformable value is read or written; attributes name theirs.
class ValueTransformer {
public:
    // No data (nullopt) stores nothing for the attribute.
    using Forward = std::function<std::optional<fnd::Data>(const fnd::Value&)>;
    using Reverse = std::function<fnd::Value(const fnd::Data&)>;

    ValueTransformer(Forward forward, Reverse reverse);

    std::optional<fnd::Data> transformedValue(const fnd::Value& value) const { return forward_(value); }
    fnd::Value reverseTransformedValue(const fnd::Data& data) const { return reverse_(data); }

    // Registers (or, with nullptr, removes) the transformer under the name; a later registration replaces it.
    static void setValueTransformer(std::shared_ptr<const ValueTransformer> transformer, std::string name);
    static std::shared_ptr<const ValueTransformer> valueTransformerForName(std::string_view name);

private:
    Forward forward_;
    Reverse reverse_;
};

} // namespace store
