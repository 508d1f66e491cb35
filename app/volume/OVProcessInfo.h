#pragma once

#include <cstdint>
#include <string>

// The top of a client's process tree as the generator found it: the parent's id of the process looked up last and
// that process's own command name.
struct OVProcessInfo {
    std::string cmd;
    int32_t processId = 0;
};
