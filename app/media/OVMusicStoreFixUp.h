#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

#include <cstdint>

namespace store {
class ManagedObject;
}

// The start-up repair of stored tracks: once per program version, tracks get the creation date and a known
// source kind they may lack. It never touches a value that is already sound, so a track from the Music library
// stays one.
class OVMusicStoreFixUp {
public:
    static constexpr const char* kDoneKey = "DatabaseMigration";

    // Whether the repair is due, given the stored "DatabaseMigration" value (null when none) and the launch type
    // (2: the program's version changed since the last run).
    static bool isDue(const fnd::Value& doneFlag, int64_t launchType);
    // Repairs one stored track; whether anything changed.
    static bool repair(store::ManagedObject& media, fnd::Date now);
};
