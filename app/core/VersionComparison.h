#pragma once

#include <string>
#include <string_view>
#include <vector>

// Comparison of version texts such as "1.10b2", part by part: runs of digits are numbers, every "." is a separator
// of its own, and runs of anything else are strings.
enum class VersionPartType { Number = 0, String = 1, Separator = 2 };

VersionPartType versionPartType(std::string_view text);
std::vector<std::string> splitVersionString(std::string_view version);
// +1 when b is the later version, -1 when a is, 0 when they are equal; -1 or 0 means "a is at least b".
int compareVersionStrings(std::string_view a, std::string_view b);
