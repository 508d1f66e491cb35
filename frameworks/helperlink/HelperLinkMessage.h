#pragma once

#include "platform/ipc/Connection.h"

#include <string_view>
#include <vector>

// One message of a helper link as it crosses the connection: its selector, the types its arguments must have
// (anything else is refused before a handler runs) and whether it is one-way (nothing answers it).
struct HelperLinkMessage {
    std::string_view selector;
    std::vector<ipc::Connection::ArgumentType> argumentTypes;
    bool oneWay = false;
};
