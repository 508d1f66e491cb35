#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The property-list value's names without its definition, for headers that only pass values by reference or hold
// them behind a pointer: Value.h reaches most of the tree, so a header that can do with this one keeps a change to it
// from rebuilding its users.
namespace fnd {

class Value;
using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value, std::less<>>;
using Data = std::vector<uint8_t>;

} // namespace fnd
