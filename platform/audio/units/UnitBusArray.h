#pragma once

#include "platform/audio/units/UnitBus.h"

#include <memory>
#include <vector>

namespace au {

// The input or the output buses of an ExtensionAudioUnit, in bus order.
class UnitBusArray {
public:
    enum class Type { Input, Output };

    UnitBusArray(Type type, std::vector<std::shared_ptr<UnitBus>> buses) : type_(type), buses_(std::move(buses)) {}

    Type busType() const { return type_; }
    size_t count() const { return buses_.size(); }
    UnitBus* bus(size_t index) const { return index < buses_.size() ? buses_[index].get() : nullptr; }

private:
    Type type_;
    std::vector<std::shared_ptr<UnitBus>> buses_;
};

} // namespace au
