/*
 * Keeps a list of parameters and finds them by address for reading, setting and formatting.
 * Lookups go through parameterWithAddress, a linear search in which the first of any duplicate
 * addresses wins.
 */
#include "platform/audio/units/ParameterTree.h"

namespace au {

std::shared_ptr<ParameterTree> ParameterTree::createTreeWithChildren(std::vector<Parameter> children) {
    auto tree = std::make_shared<ParameterTree>();
    tree->parameters_ = std::move(children);
    return tree;
}

const ParameterTree::Parameter* ParameterTree::parameterWithAddress(uint64_t address) const {
    for (const Parameter& p : parameters_) {
        if (p.address == address) {
            return &p;
        }
    }
    return nullptr;
}

float ParameterTree::valueOf(uint64_t address, float fallback) const {
    const Parameter* p = parameterWithAddress(address);
    return p ? p->value : fallback;
}

bool ParameterTree::setValue(uint64_t address, float value) {
    auto* p = const_cast<Parameter*>(parameterWithAddress(address));
    if (!p) {
        return false;
    }
    // The stored value may differ from the one given: with a range of 0 to 1, setting 3 stores 1.
    const std::optional<float> accepted = acceptedParameterValue(value, p->minValue, p->maxValue);
    if (!accepted) {
        return false;
    }
    p->value = *accepted;
    // Called after the store, so an observer that reads the tree sees the new value.
    if (observer_) {
        observer_(*p, *accepted);
    }
    return true;
}

std::string ParameterTree::stringFromValue(uint64_t address, const float* value) const {
    const Parameter* p = parameterWithAddress(address);
    return p && toString_ ? toString_(*p, value) : std::string();
}

} // namespace au
