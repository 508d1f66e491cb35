#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The property-list value's names (and the date it may hold) without their definitions, for headers that only pass
// values by reference, hold them behind a pointer or declare functions that take or return them: Value.h reaches most
// of the tree, so a header that can do with this one keeps a change to it from rebuilding its users.
namespace fnd {

class Date;
class Value;
using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value, std::less<>>;
using Data = std::vector<uint8_t>;

} // namespace fnd
